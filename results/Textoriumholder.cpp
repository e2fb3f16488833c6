// The holder base: creation and release, settings, registered lists,
// file-handling summary, merging and script progress. See Textoriumholder.h.
#include "results/Textoriumholder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "texts/ChosenTextsList.h"
#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "engine/UserNotice.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "setstore7.h"

namespace qs {

// ---- texts ------------------------------------------------------------------------

std::u16string QSFormat(std::u16string_view format, std::initializer_list<std::u16string> args) {
  // Replaces %s, %d and %.2d in turn with the given texts, whatever the letter: "%d of %s" with
  // "3" and "x" gives "3 of x". No number formatting happens here, so padding has to be done
  // beforehand, for instance with QSNum.
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign that ends the format has nothing after it and is copied as it stands.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    const std::u16string_view rest = format.substr(i + 1);
    size_t len = 0;
    if (rest[0] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    if (rest[0] == u's' || rest[0] == u'd') len = 1;
    else if (rest.substr(0, 3) == u".2d") len = 3;
    if (len == 0) {
      // An unknown code is kept: for "%x" the percent sign is copied here and the x on the next
      // turn.
      out.push_back(format[i]);
      continue;
    }
    // With too few arguments the placeholder disappears and nothing takes its place; surplus
    // arguments are ignored.
    if (next != args.end()) out += *next++;
    // len counts the characters after the percent sign; the loop's own step accounts for the sign
    // itself.
    i += len;
  }
  return out;
}

// The width counts digits and leaves out the sign, since the minus goes on after the zeros: -5
// with width 3 gives "-005". Longer numbers are not cut.
std::u16string QSNum(long long value, int width) {
  std::u16string s = IntToU16(value < 0 ? -value : value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  if (value < 0) s.insert(s.begin(), u'-');
  return s;
}

// Local time, with digits and punctuation only, so each byte can be widened directly to one UTF-16
// unit. The text takes 19 characters of the 32.
std::u16string QSNowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::u16string(buf, buf + std::strlen(buf));
}

std::u16string QSUserName() {
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[1024];
  // The name points into the local buffer and is converted before that goes out of scope. A failed
  // lookup or a user without an entry gives an empty string.
  if (getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
    return rt::Utf8ToUtf16(result->pw_name);
  return u"";
}

// ---- process-wide state -------------------------------------------------------------

bool& GlobalBusyDontShowData() {
  // A function-local static is initialised on first use, so the flag is ready whichever source
  // file asks first. The reference lets callers both read and set it.
  static bool busy = false;
  return busy;
}

namespace {
std::u16string& PreviewText() {
  static std::u16string text;
  return text;
}
int32_t& PreviewCount() {
  static int32_t n = 0;
  return n;
}

std::u16string TextOf(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

// Judges by the last four characters alone and folds just A to Z, so "Texts.ZIP" counts as an
// archive whatever the locale.
bool IsZipName(const std::u16string& name) {
  if (name.size() < 4) return false;
  std::u16string ext = name.substr(name.size() - 4);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return ext == u".zip";
}

// Entries of an archive that are files; 0 when it cannot be opened.
int32_t FilesInArchive(const std::u16string& path) {
  rt::ZipArchive zip;
  if (!zip.Open(path, rt::ZipArchive::Mode::kRead)) return 0;
  int32_t n = 0;
  const int64_t count = zip.EntryCount();
  for (int64_t i = 0; i < count; ++i) {
    rt::ZipEntryDetails d;
    // Folders are left out, and so are entries whose details cannot be read.
    if (zip.EntryDetails(i, &d) && !d.is_folder) ++n;
  }
  return n;
}

// The description of a selection entry: text A, then " ... " and text C when
// C is set.
std::u16string SelectEntryToString(const settings::TSelectTextFile_RecW& rec) {
  // Stops at the first zero or at the field's end, so a text that fills all its characters without
  // a terminator is not read past.
  auto text = [](const char16_t* p, size_t n) {
    size_t k = 0;
    while (k < n && p[k]) ++k;
    return std::u16string(p, k);
  };
  char16_t a[81], c[81];
  // The texts are taken by byte offset, 162 bytes each (81 UTF-16 units), and copied out so that
  // alignment within the record does not matter.
  std::memcpy(a, reinterpret_cast<const uint8_t*>(&rec) + 0, sizeof a);
  std::memcpy(c, reinterpret_cast<const uint8_t*>(&rec) + 324, sizeof c);
  std::u16string s = text(a, 81);
  const std::u16string after = text(c, 81);
  if (!after.empty()) s += u" ... " + after;
  return s;
}


}  // namespace

void SetLatestHitPreview(const std::u16string& text, int32_t count) {
  PreviewText() = text;
  PreviewCount() = count;
}
const std::u16string& LatestHitPreview() { return PreviewText(); }
int32_t LatestHitPreviewCount() { return PreviewCount(); }

void AddDudFile(std::vector<std::u16string>& list, const std::u16string& name) {
  // Linear search with an exact, case-sensitive comparison, which keeps the names in the order
  // they first failed.
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// ---- the registry -------------------------------------------------------------------

int32_t TQSBaseListList::Add(TQSBaseLemmaMatchCapableList* list, const TGetCentreOfMainFormEvent& event) {
  // A null list is refused with -1 and takes no index. Only the pointer is stored, so a list must
  // outlive its registration or the registry must be cleared first.
  if (!list) return -1;
  list->OnGetCentreOfMainForm = event;
  items_.push_back(list);
  return Count() - 1;
}

TQSBaseLemmaMatchCapableList* TQSBaseListList::Items(int32_t i) const {
  return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)] : nullptr;
}

// ---- creation and release ------------------------------------------------------------

TTextoriumholder::TTextoriumholder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                   TOnMainListEntriesKnown AOnMainEntriesKnown, TOnFileInformation AOnDudFile,
                                   const settings::TTextsett_rec32& ATextSettings, bool AUsingStoplist,
                                   bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                                   TTagsToTranslateList* aTextTranslateTagHandler)
    : fOnDudFile(std::move(AOnDudFile)),
      fOnMainListEntriesKnown(std::move(AOnMainEntriesKnown)),
      fOnGetCentreOfMainForm(std::move(AOnCentreOfMainForm)) {
  // The destructor leaves this flag set, so each new holder has to clear it before grids will show
  // data again.
  GlobalBusyDontShowData() = false;
  settings::TTagPreferencesRec prefs{};
  GetTagPreferences(&prefs);
  ReplaceTagsWithDescriptions = prefs.first_option != 0;
  GetPlotSettings(&plot_settings);
  NewTabsheetMade = false;
  // Clears a stop request left from an earlier run, which would otherwise still stand when this
  // computation starts.
  rt::SetStopState(0);
  Using_Stoplist = AUsingStoplist;
  Using_Lemmalist = AUsingLemmaList;
  ftextsettings = ATextSettings;
  // Locale and code page are read from the holder's own copy of the settings, so that copy has to
  // be made first.
  SetLCID(static_cast<uint32_t>(ftextsettings.lang.lcid));
  SetCodePage(ftextsettings.lang.win_codepage);
  TextTagHandler = ATextTagHandler;
  TextTranslateTagHandler = aTextTranslateTagHandler;
}

TTextoriumholder::~TTextoriumholder() {
  // Set before anything is released, so a grid that asks for a cell meanwhile gets an empty record
  // from AStatsFilenameDataRec. It stays set until another holder is created.
  GlobalBusyDontShowData() = true;
  dud_source_Files.clear();
  dud_compute_files.clear();
  if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(texts::kClosingNotesAndLists, true);
  fNotes.clear();
  // Drops the pointers without deleting the lists.
  fQSBaseLists.Clear();
}

// ---- settings --------------------------------------------------------------------------

void TTextoriumholder::SetTextSettings(const settings::TTextsett_rec32& rec) {
  ftextsettings = rec;
  // Zero or a negative limit means no limit and becomes the largest Int32, so later code can
  // compare with MaxTexts directly.
  if (ftextsettings.MaxTexts <= 0) ftextsettings.MaxTexts = 2147483647;
}

void TTextoriumholder::SetTextSettings_Language(const settings::Tfixed_lang_details32& lang) {
  // Replaces only the language part; the locale and code page derived from it must be set again at
  // once or they would still follow the old language.
  ftextsettings.lang = lang;
  SetQSBaseListsLCIDToTextSettingsLCID();
}

void TTextoriumholder::SetQSBaseListsLCIDToTextSettingsLCID() {
  SetCodePage(ftextsettings.lang.win_codepage);
  SetLCID(static_cast<uint32_t>(ftextsettings.lang.lcid));
}

void TTextoriumholder::UpdateSettingsFromTextbuf(int32_t aTag) {
  // Logging is brought up to date first, and the log's name is taken over only while a log is
  // kept.
  rt::RuntimeLog().SetKeeping(GetLogging() != 0);
  if (rt::RuntimeLog().Keeping()) rt::RuntimeLog().SetLogFilename(TextOf(GetTheLogFilename()));
  GetPlotSettings(&plot_settings);
  settings::TTextsett_rec32 shared{};
  GetTextSettings(&shared);
  // Goes through SetTextSettings, so the rule for MaxTexts holds for the shared settings as well.
  SetTextSettings(shared);
  if (aTag == kTagSettingsCommand) {
    // Only the tag settings command reloads the tag lists; other commands leave them alone.
    tags_checked = false;
    ReCheckTags();
  }
}

void TTextoriumholder::UpdateSettingsFromTextbuf(int32_t aTag, TQSBaseDataClass* aList, TTextoriumList aListType) {
  // The shared settings are taken over first for every command; the column defaults follow only
  // for the tag command, and never for headings marked fixed.
  UpdateSettingsFromTextbuf(aTag);
  if (aTag == kTagSettingsCommand && aList && !aList->GridHeadings().fixed)
    SetDefaultColumnsVisible(aList->GridHeadings(), aListType);
}

void TTextoriumholder::ReCheckTags() {
  settings::TTagPreferencesRec prefs{};
  GetTagPreferences(&prefs);
  // Refreshed even when the holder has no tag handlers; only the tag lists below need both of
  // them.
  ReplaceTagsWithDescriptions = prefs.first_option != 0;
  if (!TextTagHandler || !TextTranslateTagHandler) return;
  const TTagHandlerSettings st = ReadTagHandlerSettings();
  // The markers are reloaded on each call, while the three lists that follow are touched only when
  // their own modified flag is set.
  TextTagHandler->LoadCurrentTextMarkersFrom(st);
  if (st.tags_exclude_modified) {
    // The same choice is made for all three lists: with wanted at 0 the list is emptied and
    // prepared anew, otherwise it is loaded from its swap file.
    if (st.tags_exclude_wanted == 0) {
      TextTagHandler->ExcludeTagList().Clear();
      TextTagHandler->PrepareExcludeTags();
    } else {
      TextTagHandler->LoadExcludeTagListFromSwapFile();
    }
  }
  if (st.tag_modified) {
    // The vedivarance form converts its keep tags after every load.
    if (st.tags_wanted == 0) {
      TextTagHandler->Clear();
      TextTagHandler->PrepareKeepTags();
    } else {
      TextTagHandler->LoadFromSwapFile();
    }
  }
  if (st.tag_translate_modified) {
    if (st.tags_translate_wanted == 0) {
      TextTranslateTagHandler->Clear();
      // The keep-tag handler does the work, but the result goes into the separate translation
      // list, which is why both handlers are required above.
      TextTagHandler->PrepareTranslationTags(*TextTranslateTagHandler);
    } else {
      TextTagHandler->LoadTranslationTagsFromSwapFile(*TextTranslateTagHandler);
    }
  }
}

void TTextoriumholder::UpdateQShell(int32_t aTag) { SetSettingsAlteredByTool(rt::CurrentTool(), 1); }

int32_t TTextoriumholder::GetRelativeEntropyBasis() const {
  return TextoriumExtraStuff.data.Saved_RelativeEntropyBasis;
}

void TTextoriumholder::SetUnicode(bool Value) {
  TQSBaseHolder::SetUnicode(Value);
  // Conversion goes one way: switching Unicode off changes the flag but leaves the entries in the
  // lists as they are.
  if (!Value || !convert_lists_on_unicode) return;
  for (int32_t i = 0; i < fQSBaseLists.Count(); ++i) {
    TQSBaseLemmaMatchCapableList* l = fQSBaseLists.Items(i);
    // Lists already in UTF-16 must not be converted a second time.
    if (l && !l->text_format_unicode) l->ConvertEntriesToUnicode(CodePage());
  }
}

// ---- lists and headings -------------------------------------------------------------------

void TTextoriumholder::ResetListsModified(bool remember, int32_t a) {
  if (remember && !OpenedFilename.empty()) {
    // An argument from 0 to 17 names the tool whose last file is remembered; any other value, such
    // as the default -1, means the current tool.
    const uint8_t tool = (a >= 0 && a < 18) ? static_cast<uint8_t>(a) : rt::CurrentTool();
    SetLastMainToolFileName(tool, OpenedFilename.c_str());
  }
  // Every registered list is marked unmodified, whether or not the file name was remembered.
  for (int32_t i = 0; i < fQSBaseLists.Count(); ++i)
    if (TQSBaseLemmaMatchCapableList* l = fQSBaseLists.Items(i)) l->SetModified(0);
}

void TTextoriumholder::RefreshListHeadings() {
  const uint8_t tool = rt::CurrentTool();
  for (int32_t i = 0; i < fQSBaseLists.Count(); ++i) {
    TQSBaseLemmaMatchCapableList* l = fQSBaseLists.Items(i);
    if (!l) continue;
    // The headings are rebuilt from the base headings, so the list's own fixed mark is saved here
    // and put back on the copy; otherwise it would be lost.
    const bool fixed = l->GridHeadings().fixed;
    TGridHeaderList copy = l->CopyOfBaseHeadings();
    copy.fixed = fixed;
    if (GetOutputResultsCase(tool) == 1)
      for (TGridHeading& h : copy.Items()) h.output_case = 3;
    // Fixed headings keep the widths and visibility of the base copy; user defaults apply to the
    // others only.
    if (!fixed) {
      if (TGridHeading* h = copy.Get(1)) {
        const int16_t width = GetBaseHeadingsWidth(tool);
        // A width of 0 or less counts as not set and leaves the base width.
        if (width > 0) h->width = BaseHeadingsWidthInCharacters(width);
      }
      SetDefaultColumnsVisible(copy, l->ListType());
    }
    l->GridHeadings() = std::move(copy);
  }
}

void TTextoriumholder::SetDefaultColumnsVisible(TGridHeaderList& headings, TTextoriumList list_type) {
  // With 30 columns the last one treated is 20, with 5 it is 4. An empty list gives -1, so the
  // loop does not run and Get is not called with a bad index.
  const int32_t last = std::min(20, headings.Count() - 1);
  for (int32_t c = 2; c <= last; ++c)
    headings.Get(c)->visible = GetDefaultColumnVisible(list_type, c) != 0;
}

void TTextoriumholder::CheckMenuItemsAfterLoadFromFile() {
  // Sets all four items, not just the chosen one, so that the item checked before is cleared.
  for (int option = 0; option < 4; ++option)
    TryToSetAMenuItemChecked(kTagTreatmentMenuTags[option], ftextsettings.tag_treatment == option);
}

void TTextoriumholder::TryToSetAMenuItemChecked(int32_t n, bool Value) {
  // Numbers outside 0 to 224 are ignored without a message; the four tag treatment items lie
  // inside this range.
  if (n < 0 || n > 224) return;
  SetMenuItemChecked(n, Value ? 1 : 0);
}

// ---- file handling ---------------------------------------------------------------------------

void TTextoriumholder::UpdateAllFileHandledInfo(const TFileHandledRec& thisfile, bool first_file) {
  // The first file becomes the standard and clears the mark left by an earlier run, so it has to
  // be reported with first_file set before the others.
  if (first_file) {
    AllFileHandledInfo = thisfile;
    mixed_text_formats = false;
    return;
  }
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&AllFileHandledInfo);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&thisfile);
  // Compares the format flags by byte offset. Size and byte 11 (NotWanted) are left out, as they
  // say nothing about the format. One difference sets the mark, and later matching files do not
  // clear it.
  for (int k : {8, 9, 10, 12, 13})
    if (a[k] != b[k]) mixed_text_formats = true;
}

void TTextoriumholder::StartProcessUsingTextTagHandler() {
  if (TextTagHandler) TextTagHandler->ClearBeforeMulti_fileProcessing();
}

void TTextoriumholder::DudTextFile(const TChosenFileDetailsFullRec& D) {
  std::u16string name = D.folder;
  // Adds the slash only when the folder lacks one, so the same text always yields the same name
  // and AddDudFile can recognise a repeat.
  if (!name.empty() && name.back() != u'/') name.push_back(u'/');
  name += D.short_name;
  AddDudFile(dud_source_Files, name);
  // The user is told at each call, even when the name was already in the list.
  NoticeToUser(QSFormat(texts::kFailedToRead, {name}));
}

void TTextoriumholder::CheckAllFnamesForZippedEntries(const std::vector<std::u16string>& names) {
  for (const std::u16string& n : names) {
    if (!IsZipName(n)) continue;
    // The archive already counts as one file in the total, hence the minus 1: 10 files of which
    // one is a zip holding 5 give 14. The total must therefore be set before this call, and a
    // second call would count the contents again. An archive that cannot be opened lowers the
    // total by one.
    const int64_t total = int64_t{fTotalFilesToProcess} + FilesInArchive(n) - 1;
    // The sum is made in 64 bits and held at the Int32 maximum, so a huge archive cannot overflow
    // the count.
    fTotalFilesToProcess = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
  }
}

void TTextoriumholder::CheckAllFnamesForZippedEntries(const TSharedChosenFilesClass& files) {
  std::vector<std::u16string> names;
  names.reserve(static_cast<size_t>(files.FileCount()));
  for (int32_t i = 0; i < files.FileCount(); ++i) names.push_back(files.FullFilename(i));
  // Full paths are needed here because the archives are opened to count their files.
  CheckAllFnamesForZippedEntries(names);
}

bool TTextoriumholder::ToolParsesSourceText() {
  const uint8_t t = rt::CurrentTool();
  return t == 0 || t == 1 || t == 3 || t == 4;
}

// Describes the active text selection for display; with neither kind switched on the result is a
// single space.
std::u16string TTextoriumholder::SelectingOrCuttingTextFiles() const {
  std::u16string s = u" ";
  // Each entry is followed by a comma, and this turns the last one into a space: "a,b," becomes
  // "a,b ".
  auto finish = [&s]() {
    if (!s.empty() && s.back() == u',') s.back() = u' ';
  };
  if (GetTextSelectingAtAll()) {
    s += std::u16string(texts::kOnlyIf) + u": ";
    for (int16_t e = 1; e <= kSelectEntries; ++e) {
      settings::TSelectTextFile_RecW rec{};
      GetTextSelectAtAllString(e, &rec);
      s += SelectEntryToString(rec) + u",";
    }
    finish();
  }
  if (GetTextSelectingWithin()) {
    s += std::u16string(texts::kParts) + u": ";
    for (int16_t e = 1; e <= kSelectEntries; ++e) {
      settings::TSelectTextFile_RecW rec{};
      GetTextSelectWithinContext(e, &rec);
      s += SelectEntryToString(rec) + u",";
    }
    finish();
  }
  return s;
}

TIntegerAndBooleanRec TTextoriumholder::TryToGetClientHeightOrWidth(int32_t aScreenMax, bool is_height) const {
  TIntegerAndBooleanRec r;
  // Both stored sizes must be positive even though only one is asked for; otherwise valid stays
  // false and the caller has to use its own size.
  if (fCheck.height <= 0 || fCheck.width <= 0) return r;
  int64_t v = is_height ? fCheck.height : fCheck.width;
  // A negative pixels value holds the density with its sign turned: 1200 stored at -144 becomes
  // 1200 * 96 / 144 = 800. Other values leave the size unscaled.
  if (fCheck.pixels < 0 && fCheck.pixels != INT32_MIN) {
    // Stored at another density: scaled to the 96 pixels per inch of this
    // system's coordinates.
    v = v * 96 / (-int64_t{fCheck.pixels});
  }
  // Limits the window to about three quarters of the screen. The division comes first and drops
  // the remainder, so 1080 and 1081 both give 810.
  const int64_t cap = int64_t{aScreenMax} / 4 * 3;
  r.value = static_cast<int32_t>(std::min(v, cap));
  r.valid = true;
  return r;
}

// The flag tells how to read the untyped pointer and must match the buffer's real character width.
// The buffer is changed in place, so it must be writable and end with a zero; null gives 0.
int32_t TTextoriumholder::Capitalised(void* p, bool in_UNicode) const {
  if (!p) return 0;
  const uint32_t lcid = static_cast<uint32_t>(ftextsettings.lang.lcid);
  if (in_UNicode) {
    char16_t* w = static_cast<char16_t*>(p);
    const size_t n = WordLengthW(w);
    rt::UpperCaseInPlace(lcid, w, n);
    return static_cast<int32_t>(n);
  }
  char* a = static_cast<char*>(p);
  const size_t n = WordLengthA(a);
  // Byte text needs the code page as well as the locale, because the same byte stands for
  // different letters in different code pages.
  rt::UpperCaseAnsiInPlace(lcid, ftextsettings.lang.win_codepage, a, n);
  return static_cast<int32_t>(n);
}

// ---- merging and progress ----------------------------------------------------------------------

bool TTextoriumholder::MergeWith(TTextoriumholder& Another, const std::u16string& AnothersFilename) {
  SetUnicodeFrom(Another);
  // The merge note goes in before the other holder's notes, so it heads the notes that came with
  // the merge.
  fNotes.push_back(QSFormat(texts::kMergedWith, {AnothersFilename + u" " + QSNowText()}));
  // A holder merged with itself gets just the merge note: inserting a vector's own range into
  // itself is not allowed, as the insertion can invalidate the iterators it reads from.
  if (&Another != this) fNotes.insert(fNotes.end(), Another.fNotes.begin(), Another.fNotes.end());
  return true;
}

TGrid_data_rec TTextoriumholder::AStatsFilenameDataRec(TQSBaseLemmaMatchCapableList* aList, int32_t TheCol,
                                                      int32_t TheRow) {
  TGrid_data_rec c;
  // The cast gives null both for a null list and for a list of another kind, so one test below
  // covers the two.
  auto* stats = dynamic_cast<TQSStatsList*>(aList);
  if (GlobalBusyDontShowData() || !stats || TheRow < 0) return c;
  // Row 0 is the headings, so data rows start at 1 and row 1 shows entry 0.
  if (TheRow == 0) return stats->TopRowDataRec(TheCol);
  c.grid_col = TheCol;
  c.true_col = stats->GridHeadings().TrueColumn(TheCol);
  c.cell_kind = gdk_text;
  if (TheCol == 0) {
    const std::string n = std::to_string(TheRow);
    c.text.assign(n.begin(), n.end());
    return c;
  }
  const TStatsEntry* e = stats->Entry(TheRow - 1);
  // A new empty record is returned, since c already carries column details by now.
  if (!e) return TGrid_data_rec{};
  c.data_row = TheRow - 1;
  c.cell_in_data = true;
  c.is_main_column = TheCol == stats->MainWordColumn();
  c.text = e->DataFormatted().filename;
  c.date = e->TextualDate();
  // Depends on the file name placed in the cell just above, so the text has to be set first.
  c.file_status = StatsFileStatus(c.text);
  return c;
}

bool TTextoriumholder::SetProgressShowProc(TShowProgressNOutOfandMessageProc proc) {
  // The procedure and its context are stored together as given; passing an empty record removes
  // the callback.
  ShowProgressNOutOfandMessageProc = proc;
  return true;
}

void TTextoriumholder::HandleScriptProgress(int32_t n, int32_t out_of) {
  const int32_t pair[2] = {n, out_of};
  // The two counts are stored before the message is posted, because the message itself has room
  // only for the code and the tool.
  SetTemp2Longint(pair);
  const uint32_t own = rt::OwnWindow();
  // The low 16 bits hold the progress code and the bits above them the tool: for tool 1 this is
  // 5640 + 65536 = 71176.
  const uint32_t wparam = (kScriptProgressCode & 0xFFFF) | (uint32_t{rt::CurrentTool()} << 16);
  // Posting returns without waiting for the window to handle the message, so the computation is
  // not held up. If calls come quickly, a handler may find newer counts than those stored when its
  // message was posted.
  rt::PostMessage(own, rt::WM_USER + 1, wparam, own);
}

}  // namespace qs
