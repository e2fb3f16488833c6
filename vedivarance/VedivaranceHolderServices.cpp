// Services of the vedivarance holder to its lists and to the hosting
// program: saved tags, the view's menu toggles, the settings refresh, the
// report of the texts, the repair of file numbers from a good copy, copying
// texts and search words, the reference word list and lines for counting.
#include <algorithm>
#include <unordered_map>

#include "engine/Progress.h"
#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "reader/TagHandler.h"
#include "results/ResultNotes.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "texts/ChosenTextsFileIO.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

// Texts of the report of the texts.
constexpr char16_t kVedivarancingX[] = u"vedivarancing %s";
// Takes two values in order, the number of texts and then the quoted search words; the text for
// the unused texts below is filled the same way.
constexpr char16_t kNTextsContainX[] = u"%s texts contain %s";
constexpr char16_t kNTextsDoNotContainX[] = u"%s texts do not contain %s";
constexpr char16_t kNmanyWords[] = u"%s words";
// Chosen when a text has exactly one hit; a count of 0 takes the plural text and reads "0 hits".
constexpr char16_t k1Hit[] = u"1 hit";
constexpr char16_t kNHits[] = u"%s hits";
constexpr char16_t kStatisticsList[] = u"text file details";
// The repair of file numbers removes the first file entry of this name before it matches lines.
constexpr char16_t kLostFilename[] = u"lost_filename.txt";

// Menu tags of the view's options, by element; -1 where the view has no item.
constexpr int32_t kDisplayOptionTags[5] = {100, -1, -1, 101, 112};
// A tag's place in these tables is its bit number in the stored option set, so reordering a table
// would change the meaning of settings already saved.
constexpr int32_t kHideOptionTags[5] = {117, 118, 119, 120, 121};
constexpr int32_t kColouringOptionTags[3] = {138, 165, -1};
constexpr int32_t kPaddedSearchWordTag = 87;
constexpr int32_t kBlankingTag = 181;

// Flips one element of a set byte; whether it is now in the set.
bool ToggledElement(uint8_t& set, int element) {
  // Exclusive or flips just the one bit, and the new state is then read back from the set. With
  // set 9 (bits 0 and 3) and element 3, 9 xor 8 leaves 1 and the result is false; a second call
  // gives 9 and true.
  set = static_cast<uint8_t>(set ^ (1u << element));
  return (set >> element) & 1u;
}

// Turns a menu tag into its bit number: tag 101 in the display table is at place 3, so it stands
// for the value 8 in the set. A tag the table lacks gives -1, which the toggles test before they
// shift by it.
int ElementOfTag(const int32_t (&tags)[5], int32_t tag) {
  for (int i = 0; i < 5; ++i)
    if (tags[i] == tag) return i;
  return -1;
}

// A number as the report prints it.
std::u16string Num(int64_t n) { return QSNum(n); }

std::u16string DoubleQuotesAdded(const std::u16string& s) { return u"\"" + s + u"\""; }

// The text without anything between "<" and ">" (the brackets included).
std::u16string WithoutMarkup(std::u16string_view s) {
  // A ">" counts as markup only after a "<", so a lone one is kept: "a<b>c>d" becomes "ac>d". A
  // "<" that is never closed drops the rest of the text.
  std::u16string out;
  out.reserve(s.size());
  bool inside = false;
  for (char16_t c : s) {
    if (c == u'<') inside = true;
    else if (c == u'>' && inside) inside = false;
    else if (!inside) out.push_back(c);
  }
  return out;
}

// Looks up each UTF-16 unit by itself in the table of character kinds, so a character made of two
// units is judged by its halves. Empty text gives false.
bool ContainsAlphanumCharacter(std::u16string_view s) {
  const uint16_t* kinds = rt::CharKindTableW();
  return std::any_of(s.begin(), s.end(), [kinds](char16_t c) { return (kinds[c] & (rt::C1_ALPHA | rt::C1_DIGIT)) != 0; });
}

// An empty name is refused before the file system is asked.
bool DriveAndFileExist(const std::u16string& name) {
  rt::FoundFile f;
  return !name.empty() && rt::FileDetails(name, &f);
}

}  // namespace

// ---- saved tags ------------------------------------------------------------------------------

std::vector<TStoredTagRec> T_WholeHitlinerHolder::SavedTagsAsStoredArray() const {
  // Takes only the tag part of each saved record and keeps the order; the caller gets a vector of
  // its own.
  std::vector<TStoredTagRec> out;
  out.reserve(fArrayOfSavedTags.size());
  for (const TVisibleTagRec& t : fArrayOfSavedTags) out.push_back(t.tag);
  return out;
}

// Gives false, with the lines untouched, when there is no tag handler or its tag file holds no
// tags. Otherwise the lines are recoloured and the result is true, whichever source the colours
// came from.
bool T_WholeHitlinerHolder::TryToUpdateTags() {
  if (!TextTagHandler || TextTagHandler->ArrayOfTagfileTags().empty()) return false;
  // The result of the copy picks the source of the colours: the tag file's tags when it succeeded,
  // else the tags the holder has saved.
  const bool filled = CopyTagFileTagsToArrayOfSavedTagsDifferent();
  fVedivaranceList->ChangeTagColours(filled ? TextTagHandler->TagfileTagsAsStoredArray() : SavedTagsAsStoredArray());
  return true;
}

// ---- the view's toggles -----------------------------------------------------------------------

void T_WholeHitlinerHolder::ToggleConcDisplay(int32_t tag) {
  const int element = ElementOfTag(kDisplayOptionTags, tag);
  // A tag without a display option must stop here, since shifting by -1 is undefined.
  if (element < 0) return;
  const bool ticked = ToggledElement(fSettings.DisplayOptions, element);
  // The whole set is handed on, not just the flipped bit. UpdateSettingsFromTextbuf later replaces
  // fSettings with what GetConcSaveRec returns, so a change kept in fSettings alone could be
  // overwritten there.
  SetConcSaveRecDisplayOptions(fSettings.DisplayOptions);
  SetMenuItemChecked(tag, ticked ? 1 : 0);
  UpdateQShell(tag);
}

void T_WholeHitlinerHolder::ToggleHidetags(int32_t tag) {
  // Tag 100 belongs to the display set although it may arrive here; it is passed on and the hide
  // set stays as it was.
  if (tag == kDisplayOptionTags[0]) {
    ToggleConcDisplay(tag);
    return;
  }
  const int element = ElementOfTag(kHideOptionTags, tag);
  if (element < 0) return;
  const bool ticked = ToggledElement(fSettings.HideOptions, element);
  SetMenuItemChecked(tag, ticked ? 1 : 0);
  SetConcSaveRecHideOptions(fSettings.HideOptions);
  UpdateQShell(tag);
}

void T_WholeHitlinerHolder::ToggleConcColouringSetting(int32_t tag) {
  // There is no lookup here: 138 means element 0 and every other tag means element 1, so callers
  // must pass 138 or 165.
  const int element = tag == kColouringOptionTags[0] ? 0 : 1;
  const bool ticked = ToggledElement(fSettings.ColouringOptions, element);
  SetConcSaveRecColouringOptions(fSettings.ColouringOptions);
  SetMenuItemChecked(tag, ticked ? 1 : 0);
}

void T_WholeHitlinerHolder::CheckMenuItemsAfterLoadFromFile() {
  // Each loop pairs table entry i with bit i, the pairing the toggles use, so ticks and stored
  // options agree after a load. Entries of -1 are passed on as well.
  for (int i = 0; i < 3; ++i)
    TryToSetAMenuItemChecked(kColouringOptionTags[i], (fSettings.ColouringOptions >> i) & 1u);
  for (int i = 0; i < 5; ++i) TryToSetAMenuItemChecked(kDisplayOptionTags[i], (fSettings.DisplayOptions >> i) & 1u);
  for (int i = 0; i < 5; ++i) TryToSetAMenuItemChecked(kHideOptionTags[i], (fSettings.HideOptions >> i) & 1u);
  // Padding and blanking are plain flags in the settings, not elements of a set, so they are
  // ticked one by one.
  SetMenuItemChecked(kPaddedSearchWordTag, fSettings.SWPadded ? 1 : 0);
  SetMenuItemChecked(kBlankingTag, fSettings.Blanking ? 1 : 0);
  TTextoriumholder::CheckMenuItemsAfterLoadFromFile();
}

// ---- settings refresh ------------------------------------------------------------------------

void T_WholeHitlinerHolder::UpdateSettingsFromTextbuf(int32_t Atag, TQSBaseDataClass* aList,
                                                      TTextoriumList AListType) {
  TTextoriumholder::UpdateSettingsFromTextbuf(Atag, aList, AListType);
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  // Only the settings command replaces the holder's own settings record. The plot option and the
  // text language further down are refreshed for every Atag.
  if (Atag == kTagSettingsCommand) {
    fSettings = shared;
    // The collocate list's spans follow the collocate horizons just set.
    if (auto* colloc = dynamic_cast<TCollocateList*>(fCollocateList.get()))
      colloc->CollocateSettings.setting_of_spans = CollocSpan(fSettings.CollocHorizons[0], fSettings.CollocHorizons[1]);
    // Recolouring walks every line, so it is done only when the list is marked as holding tag file
    // data.
    if (fVedivaranceList->fHasTagFileData) TryToUpdateTags();
  }
  plot_options.plot_files_before_sws = shared.PlotFilesBeforeSWs != 0;
  settings::TTextsett_rec32 text{};
  GetTextSettings(&text);
  SetTextSettings_Language(text.lang);
}

// ---- the report of the texts -----------------------------------------------------------------

void T_WholeHitlinerHolder::CopyFilenameDetailsToNotepad(const std::u16string& AGoodConcFilename,
                                                         bool as_menu_choice) {
  // Asked for from the menu, the file lists are repaired and checked before anything is printed,
  // because the report reads its names and counts from them. Otherwise the lists are reported as
  // they stand.
  if (as_menu_choice) {
    if (DriveAndFileExist(AGoodConcFilename)) RepairFileNumbersFromGoodFile(AGoodConcFilename);
    CheckBothTextFileListsUptoDate();
  }
  // Made once, as the title and both headings quote the same search words.
  const std::u16string q = DoubleQuotesAdded(fSWs->AllTypedSearchWordsAsOne(true));
  THitlinerFilenamelist& files = *fTextFilesWithSearchWord;
  std::vector<std::u16string> lines;
  lines.push_back(QSFormat(kVedivarancingX, {q}));
  lines.push_back(QSFormat(kNTextsContainX, {Num(files.Count()), q}));
  const bool mapped = true;  // original order
  for (int32_t i = 0; i < files.Count(); ++i) {
    rt::MaybeYield();
    const THitlinerFilenameEntryRecPlus r = files.GetAnEntryRec(i, mapped);
    const int32_t hits = r.other_data.hits_this_file;
    // Numbers shown start at 1. For i = 2, a text of 250 words and one hit, the line reads "(3)",
    // the full name, a tab, "250 words", a tab and "1 hit".
    lines.push_back(u"(" + Num(i + 1) + u") " + r.base.full_filename + u"\t" +
                    QSFormat(kNmanyWords, {Num(r.base.words_in_source_file)}) + u"\t" +
                    (hits == 1 ? std::u16string(k1Hit) : QSFormat(kNHits, {Num(hits)})));
  }
  const TUnusedFileList& unused = *fTextFilesWithoutSearchWord;
  lines.push_back(QSFormat(kNTextsDoNotContainX, {Num(unused.Count()), q}));
  for (int32_t j = 0; j < unused.Count(); ++j) {
    const TUnusedFileRec& u = unused.Items()[static_cast<size_t>(j)];
    std::u16string line = u"(" + Num(j + 1) + u") " + u.filename;
    // Without a positive word count the line ends after the name, so readers of the report must
    // not expect a tab on every line.
    if (u.old.wordcount > 0) line += u"\t" + QSFormat(kNmanyWords, {Num(u.old.wordcount)});
    lines.push_back(std::move(line));
  }
  const std::u16string name = FileInfoFilename();
  // Its folder is made, as for every file a run saves.
  std::u16string folder_why;
  std::string why;
  rt::SafeFileOptions options;
  options.sync = false;
  // Cleared first, because the test after the write takes a non-empty text as a failure of this
  // report.
  file_details_report_failure.clear();
  // The write is tried only once the folder is there. In both failures the system's reason is
  // added after a colon only if one was given, so the message never ends in a bare colon.
  if (!rt::MadeFolderOf(name, &folder_why)) {
    file_details_report_failure = u"the report of the texts " + name +
                                  u" could not be written: could not make its folder" +
                                  (folder_why.empty() ? u"" : u": " + folder_why);
  } else if (!rt::WriteFileReplacing(rt::PathToUtf8(name), Utf16LinesWithBom(lines), options, &why)) {
    file_details_report_failure = u"the report of the texts " + name + u" could not be written" +
                                  (why.empty() ? u"" : u": " + rt::Utf8ToUtf16(why));
  }
  // A failed report is neither opened in the editor nor noted among the results.
  if (!file_details_report_failure.empty()) {
    rt::Fail(file_details_report_failure);
    return;
  }
  // The folder can be null, and a std::u16string must not be built from a null pointer, so an
  // empty one is passed instead.
  const char16_t* folder = GetDefaultFolder(rt::CurrentTool());
  TryToEdit(name, folder ? std::u16string(folder) : std::u16string());
  AddOneLaterNote(std::u16string(kStatisticsList) + u": " + name, {});
}

// ---- repair of file numbers ------------------------------------------------------------------

void T_WholeHitlinerHolder::RepairFileNumbersFromGoodFile(const std::u16string& AGoodConcFilename) {
  // This second holder lives only until the end of the call. RepairFileNumbersFrom therefore makes
  // new file entries that belong to this holder's list and keeps no pointer into the good one.
  T_WholeHitlinerHolder good(OnGetCentreOfMainForm(), nullptr, OnDudFile(), lt_vedivarance, rt::ListLoaded(2),
                             rt::ListLoaded(0), TextTagHandler, TextTranslateTagHandler);
  good.SetUnicode(Unicode());
  // A failed read leaves the good lists empty: nothing is repaired.
  good.ReadWholeFromFile(AGoodConcFilename, 1);
  RepairFileNumbersFrom(good);
}

// Pairs each line with the good line of the same word number, file number and byte position, then
// points its file number at the entry of this holder's list that has the good line's file name.
// Lines without a partner keep their number.
void T_WholeHitlinerHolder::RepairFileNumbersFrom(T_WholeHitlinerHolder& good) {
  TVedivaranceList& lines = *fVedivaranceList;
  TVedivaranceList& good_lines = *good.fVedivaranceList;
  THitlinerFilenamelist& files = *fTextFilesWithSearchWord;
  THitlinerFilenamelist& good_files = *good.fTextFilesWithSearchWord;
  // Sorts both lists by byte position (key 30), then word number (key 18). The order decides which
  // of several equal good lines is met first, and this holder's rows stay in it afterwards.
  for (TVedivaranceList* l : {&lines, &good_lines}) {
    l->Set2Sorts(30, 18);
    l->SetSortAscending(0, true);
    l->CompleteResort(-1);
  }
  for (int32_t n = 0; n < files.Count(); ++n) {
    if (SameFilename(files.GetAFullFilename(n, false), kLostFilename)) {
      // Removal changes the count and the places of later entries, so the loop ends at once; at
      // most one entry goes.
      files.Remove(n);
      break;
    }
  }
  // The good lines by what identifies a line; the first of equal ones wins.
  struct Key {
    int32_t word_num, file;
    uint32_t byte_position;
    bool operator==(const Key&) const = default;
  };
  // Each part is mixed in after a multiplication by a large odd number, so the same values in
  // other fields give other hashes. The casts to unsigned keep a negative number from spreading
  // its sign over the upper half, and the last shift brings high bits down to the low ones.
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = static_cast<uint32_t>(k.word_num);
      h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.file);
      h = h * 0x9E3779B97F4A7C15ull ^ k.byte_position;
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, int32_t, KeyHash> good_rows;
  for (int32_t r = 0; r < good_lines.Count(); ++r) {
    // Yields at rows 0, 256, 512 and so on, often enough for the host without a call for every
    // row.
    if ((r & 0xFF) == 0) rt::MaybeYield();
    if (const THitlinerEntryRec* g = good_lines.HitlinerData(r))
      good_rows.try_emplace(Key{g->base.word_num, g->base.filename_num_original, g->base.byte_position}, r);
  }
  for (int32_t row = 0; row < lines.Count(); ++row) {
    if ((row & 0xFF) == 0) rt::MaybeYield();
    THitlinerEntryRec* rec = lines.MutableHitlinerData(row);
    if (!rec) continue;
    // The key is read before the line's file number is rewritten below, so each line is looked up
    // by the number it came with.
    const auto found = good_rows.find(Key{rec->base.word_num, rec->base.filename_num_original, rec->base.byte_position});
    if (found == good_rows.end()) continue;
    const THitlinerEntryRec& g = *good_lines.HitlinerData(found->second);
    // File numbers in the lines start at 1 and places in the file list at 0: number 3 is place 2.
    const int32_t good_index = g.base.filename_num_original - 1;
    const std::u16string name = good_files.GetAFullFilename(good_index, false);
    // A good entry without a name is not searched for, so it cannot match a nameless entry here.
    const int32_t here = name.empty() ? -1 : files.IndexOfAFilename(name, false);
    if (here >= 0) {
      // A name found at place 4 gives the line number 5.
      rec->base.filename_num_original = here + 1;
    } else if (good_index >= 0 && good_index < good_files.Count()) {
      // The text is new to this list, so a copy of the good entry is appended. With 6 entries
      // before, the new one is at place 6 and its number is 7, which is the count after adding;
      // later lines of that named text can then find it by name.
      files.Add(std::make_unique<THitlinerFilenameEntry>(&files, good_files.GetAnEntryRec(good_index, false)));
      rec->base.filename_num_original = files.Count();
    }
    // Reached for every matched line, also when its number was left alone; the number is turned
    // back into a place first.
    files.SetOriginalFilenumber(rec->base.filename_num_original - 1);
  }
  lines.Dud_CNC_Filenames_found = false;
  // Comes last, since entries may have been removed or appended above.
  files.EnsureOrderTableAllocated();
}

// ---- texts and search words to other lists ---------------------------------------------------

bool T_WholeHitlinerHolder::CopyFilenamesToChosenTexts(TSharedChosenFilesClass& ChosenTexts) {
  // The earlier choice is dropped before anything is copied, so it is lost even when no text can
  // be added.
  ChosenTexts.ClearThem();
  THitlinerFilenamelist& files = *fTextFilesWithSearchWord;
  const bool mapped = true;  // original order
  int32_t added = 0;
  for (int32_t i = 0; i < files.Count(); ++i) {
    rt::MaybeYield();
    const std::u16string name = files.GetAnEntryRec(i, mapped).base.full_filename;
    // A text no longer on disk is passed over and does not count against the result.
    if (!DriveAndFileExist(name)) continue;
    if (ChosenTexts.ToolAddAFile(name)) ++added;
  }
  // True needs at least one text and as many held as were added here. With 5 texts, one of them
  // missing, 4 are added and 4 held, which gives true.
  return ChosenTexts.FileCount() > 0 && ChosenTexts.FileCount() == added;
}

void T_WholeHitlinerHolder::CopySearchWordHitsToSetColumn() { fVedivaranceList->CopySearchWordHitsToSetColumn(); }

// ---- the reference word list -----------------------------------------------------------------

bool T_WholeHitlinerHolder::LoadedAReferenceCorpusWordlist(const std::u16string& AFilename) {
  auto reference = std::make_unique<T_WholeWordlistHolder>(OnGetCentreOfMainForm(), nullptr, nullptr, lt_wordlist,
                                                           false, false, TextTagHandler, TextTranslateTagHandler);
  fReferenceCorpusWordlist.reset();
  // The list keeps a plain pointer to the word list just freed. Clearing it before the read means
  // a failed read leaves the list with no reference rather than one that points at freed memory.
  fVedivaranceList->reference_wordlist = nullptr;
  if (!reference->ReadWholeFromFile(AFilename, 0).first) return false;
  ReferenceCorpusWordlistFilename = AFilename;
  reference->WordList().DoAlphabeticalAscendingSort();
  // The word list is installed even when ranking fails, so a false result does not prove that no
  // reference list is loaded.
  const bool ranked = reference->ComputedRankOrdersOfWords();
  fReferenceCorpusWordlist = std::move(reference);
  fVedivaranceList->reference_wordlist = fReferenceCorpusWordlist.get();
  return ranked;
}

// ---- lines for counting ----------------------------------------------------------------------

std::u16string T_WholeHitlinerHolder::FoundSearchWordAsString(const THitlinerEntryRec& rec,
                                                              const TSearch_word_format_rec& sw) const {
  std::u16string text;
  // The line's own text is used only if the typed and second forms differ, the second form has a
  // letter or digit, no lemma list is in use and the line has text and a start above 0. In all
  // other cases the second form itself is taken.
  if (rec.base.sw_starts > 0 && !Using_Lemmalist && sw.typed != sw.second && ContainsAlphanumCharacter(sw.second) &&
      rec.conc_line) {
    // sw_starts and sw_finishes are read from the line: they are checked against its length.
    const size_t from = static_cast<size_t>(rec.base.sw_starts);
    // The end is cut to the line's length and a negative end counts as 0. In a line of 80 units, a
    // hit from 70 to 95 is read as 70 to 80; an end at or before the start gives empty text.
    const size_t to =
        std::min(WholeLineUnits(rec, Unicode()), static_cast<size_t>(std::max<int32_t>(rec.base.sw_finishes, 0)));
    std::u16string wide;
    const void* units = from < to ? LineUnitsAt(rec, from, to - from, Unicode(), wide) : nullptr;
    if (units && Unicode()) {
      text.assign(static_cast<const char16_t*>(units), to - from);
    } else if (units) {
      // The piece lies in the middle of the line with no zero after it; the copy supplies the
      // ending zero that a plain character pointer needs.
      const std::string bytes(static_cast<const char*>(units), to - from);
      text = DataPointerToString(bytes.c_str(), CodePage(), false);
    }
  } else {
    text = sw.second;
  }
  // Markup is taken out whichever way the text was found, so tagged and untagged forms count
  // alike.
  return WithoutMarkup(text);
}

}  // namespace qs
