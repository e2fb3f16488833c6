// The notes of a result and the file-information text; see ResultNotes.h.
#include "results/ResultNotes.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "texts/ChosenTextsFileIO.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/marker_codes.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

// Leads the lines that sit under a heading line, so the nesting of the notes is carried by leading
// tabs in the text itself.
constexpr char16_t kTab = u'\t';

// Turns a null pointer into an empty string, because building a std::u16string from null is
// undefined. Callers can then test for empty and need no null check of their own.
std::u16string TextOf(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

// Reads a fixed-size character field that may fill its whole width without a terminating zero. The
// bound is tested before p[n], so the unit after the field is not read. With a width of 6, "<"
// followed by zeros gives one character, and six non-zero units give all six. p must not be null.
std::u16string FixedText(const char16_t* p, size_t units) {
  size_t n = 0;
  while (n < units && p[n]) ++n;
  return std::u16string(p, n);
}

// Gives the wording from the texts tables, for the {…} arguments of QSFormat.
std::u16string TrueFalse(bool b) { return b ? texts::kTrue : texts::kFalse; }

using rt::EncodedCRLFTABToReadableStr;

// Joins the two 6-unit fields around "...", so start "<" and end ">" read "<...>".
std::u16string IgnoreTagTypeToString(const settings::TIgnore_tag_type& t) {
  return FixedText(t.start_symbol, 6) + u"..." + FixedText(t.end_symbol, 6);
}

// The name with its extension (if any) replaced by `suffix`.
std::u16string ChangedExtension(const std::u16string& name, const std::u16string& suffix) {
  // Both separators are accepted, and the extension is then looked for in the last path part
  // alone.
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  // The dot has to lie after the first character of the last part. In "a.b/list" the dot is at 1
  // and start is 4, so the suffix is appended to the whole name. A name such as ".abc" likewise
  // keeps its leading dot and text.
  if (dot != std::u16string::npos && dot > start) return name.substr(0, dot) + suffix;
  return name + suffix;
}

// True just for an existing regular file: an empty name, a failed stat and a folder all give
// false. The name is converted to UTF-8 because stat takes bytes.
bool FileExists(const std::u16string& name) {
  struct stat st {};
  return !name.empty() && ::stat(rt::PathToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Local hour and minute, two digits each, so five past nine gives "0905". Seconds are left out, so
// two calls within one minute give the same text and hence the same file-information name for the
// same base.
std::u16string CurrentHHNN() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own tm, whereas localtime shares one static buffer between
  // callers.
  localtime_r(&t, &tm);
  return QSNum(tm.tm_hour, 2) + QSNum(tm.tm_min, 2);
}

}  // namespace

// The array is created on the first call with every slot 0, and TimingNoteText turns 0 into no
// note, so a step that was not timed stays silent. The reference is writable and shared by the
// whole process, and access to the slots takes no lock.
std::array<double, kProcessTimeSlots>& GlobalProcessTimes() {
  static std::array<double, kProcessTimeSlots> times{};
  return times;
}

std::u16string TimingNoteText(double milliseconds) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative times,
  // before llround sees it.
  if (!(milliseconds > 0)) return {};
  // Rounding comes before the split, so 999.6 ms becomes 1000 and is reported as 1 second, not as
  // 1000 ms.
  const long long total = std::llround(milliseconds);
  const long long ms = total % 1000;
  const long long all_seconds = total / 1000;
  const long long seconds = all_seconds % 60;
  const long long minutes = (all_seconds / 60) % 60;
  const long long hours = all_seconds / 3600;
  // With no whole second, 200 ms gives an empty text and 201 ms gives a note in milliseconds.
  if (all_seconds == 0) return ms <= 200 ? std::u16string() : QSFormat(texts::kTookNMs, {QSNum(ms)});
  // Hours are folded into the minutes: 3,725,000 ms is 3725 s, split into 1 hour, 2 minutes and 5
  // seconds, and shown as 62:05.
  if (hours > 0 || minutes > 0)
    return QSFormat(texts::kTookX, {QSNum(hours * 60 + minutes, 2) + u":" + QSNum(seconds, 2)});
  // Reached for 1 to 59 whole seconds. The milliseconds are dropped, so 1999 ms counts as 1.
  return QSFormat(texts::kTookNSeconds, {QSNum(seconds)});
}

std::u16string LemmaMatchStopFileTypeStr(int kind, const std::u16string& file_name) {
  // The range check protects the index into kListFileTypes; any other kind gives the bare file
  // name.
  if (kind < 0 || kind > 3) return file_name;
  return std::u16string(texts::kListFileTypes[kind]) + u": " + file_name;
}

std::vector<std::u16string> FileInfoLines(const std::vector<std::pair<std::u16string, bool>>& text_files) {
  std::vector<std::u16string> found, missing;
  for (size_t i = 0; i < text_files.size(); ++i) {
    // The number is the place in the input, not in the group. For a (found), b (missing), c
    // (found), the first group shows 1 and 3 and the second shows 2.
    std::u16string line = QSNum(static_cast<long long>(i + 1)) + u"\t" + text_files[i].first;
    (text_files[i].second ? found : missing).push_back(std::move(line));
  }
  std::vector<std::u16string> out;
  // Both count lines are written even when a group is empty, so the result has two lines more than
  // the input.
  out.push_back(QSFormat(texts::kNFound, {QSNum(static_cast<long long>(found.size()))}));
  out.insert(out.end(), found.begin(), found.end());
  out.push_back(QSFormat(texts::kXNotFound, {QSNum(static_cast<long long>(missing.size()))}));
  out.insert(out.end(), missing.begin(), missing.end());
  return out;
}

// With base "x/list.lst" and "0905" the result is "x/list(0905)_FileInfo.txt".
std::u16string FileInfoNameFor(const std::u16string& base_name, const std::u16string& hhnn) {
  return ChangedExtension(base_name, u"(" + hhnn + u")_FileInfo.txt");
}

// ---- notes of the holder ---------------------------------------------------------

void TTextoriumholder::StartStandardNotes(int32_t aBatchNumber, TTextoriumList aListType,
                                          const std::u16string& aProcedure, const std::u16string& aMessage) {
  // The header lines replace everything, the procedure name included.
  fNotes.clear();
  fNotes.push_back(ListTypeName(aListType));
  // The batch number line comes second, directly under the list's name, and is left out outside
  // batch mode.
  if (rt::BatchMode()) fNotes.push_back(u"# " + QSNum(aBatchNumber));
  if (!aMessage.empty()) fNotes.push_back(aMessage);

  const std::u16string tab(1, kTab);
  // For mixed formats this single line stands in for the whole branch below: format flags,
  // document header, tag counts and text selection. The list files and settings further down are
  // noted in either case.
  if (mixed_text_formats) {
    fNotes.push_back(tab + texts::kMixedTextFormats);
  } else if (ToolParsesSourceText()) {
    // The flags are tested independently, so one set of texts can give several of these lines.
    const TFileHandledRec& f = AllFileHandledInfo;
    if (f.IsHTML) fNotes.push_back(tab + texts::kHTML);
    if (f.InZip) fNotes.push_back(tab + texts::kZippedText);
    if (f.IsUnicode) fNotes.push_back(tab + texts::kUnicode);
    if (f.HasUTF8Signature) fNotes.push_back(tab + texts::kUTF8);
    if (f.ConvertedFromUTF8) fNotes.push_back(tab + QSFormat(texts::kConvertedTo, {texts::kUnicode}));

    // A null header becomes an empty string here, and then neither the header nor the number of
    // texts it was cut in is noted.
    const std::u16string header = TextOf(GetEndOfTextHeader());
    if (!header.empty())
      fNotes.push_back(tab + texts::kDocumentHeader + QSFormat(u" =%s", {header}) + u" (" +
                       QSFormat(texts::kCutInNTexts, {QSNum(GetTimesEndOfTextHeaderCut())}) + u")");
    if (ftextsettings.ClearingDefaultMarkup)
      fNotes.push_back(tab + QSFormat(texts::kXEqualsAndSpan, {texts::kTagsToIgnore,
                                                               IgnoreTagTypeToString(ftextsettings.ignore_tags),
                                                               QSNum(GetIgnoreTagsSpan())}));
    // The tag lines need the handler, as their counts are the sizes of its arrays. Each line
    // depends on tags being wanted, not on how many were loaded, so a count of 0 can appear.
    if (TextTagHandler) {
      if (GetTagsTranslateWanted() != 0)
        fNotes.push_back(tab + QSFormat(texts::kTagsToTranslateHandled,
                                        {QSNum(static_cast<long long>(
                                            TextTagHandler->ArrayOfTranslationTagfileTags().size()))}));
      if (GetTagsWanted() != 0)
        fNotes.push_back(tab + QSFormat(texts::kTagsToKeepHandled,
                                        {QSNum(static_cast<long long>(TextTagHandler->ArrayOfTagfileTags().size()))}));
      if (GetTagsExcludeWanted() != 0)
        fNotes.push_back(tab + QSFormat(texts::kTagsToExcludeHandled,
                                        {QSNum(static_cast<long long>(
                                            TextTagHandler->ArrayOfTagFileExcludeTags().size()))}));
    }
    if (GetTextSelectingWithin()) {
      fNotes.push_back(tab + texts::kSelectingWithin);
      // Entries are numbered from 1, as the odd/even pairing below relies on.
      for (int16_t e = 1; e <= kSelectEntries; ++e) {
        // Zeroed anew for each entry, so anything the call leaves unwritten reads as zero and not
        // as the previous entry's data.
        settings::TSelectTextFile_RecW rec{};
        GetTextSelectWithinContext(e, &rec);
        int32_t n;
        // The value is taken by byte offset, so it depends on the layout of the record: moving
        // fields ahead of offset 488 changes what is read without a compile error. memcpy avoids
        // any alignment or aliasing trouble. Entries with zero or less here are skipped.
        std::memcpy(&n, reinterpret_cast<const uint8_t*>(&rec) + 488, 4);
        if (n <= 0) continue;
        char16_t a[81];
        // Copies the first 81 units (162 bytes) of the record; FixedText is given the same bound
        // in case no zero ends them.
        std::memcpy(a, &rec, sizeof a);
        // Pairs 1-13 keep the text between their contexts, 15-27 cut it.
        const bool keeping = SelectWithinTypeFromNumber(e % 2 ? e : e - 1) == 1;
        // Two tabs place the entry below the selecting-within line, which has one.
        fNotes.push_back(tab + tab + QSFormat(keeping ? texts::kKeepingX : texts::kCuttingX, {FixedText(a, 81)}));
      }
      if (TextTagHandler) {
        const TPartsOfTextFileCountsRec& c = TextTagHandler->Parts_of_text_counts();
        if (c.cut_count > 0) fNotes.push_back(tab + tab + QSFormat(texts::kNCut, {QSNum(c.cut_count)}));
        if (c.keep_count > 0) fNotes.push_back(tab + tab + QSFormat(texts::kNKept, {QSNum(c.keep_count)}));
      }
    }
    if (GetTextSelectingAtAll()) fNotes.push_back(tab + texts::kSelectingBetween);
  }
  // The same kind number picks the loaded flag, the file name and the label, so the three must
  // keep one order of kinds 0 to 3.
  for (int kind = 0; kind < 4; ++kind)
    if (rt::ListLoaded(kind))
      fNotes.push_back(tab + LemmaMatchStopFileTypeStr(
                                 kind, TextOf(GetLemmaMatchStopFilename(rt::CurrentTool(), static_cast<uint8_t>(kind)))));
  // Comes after the clearing and the header lines, since it appends to whatever notes are there.
  AddTextSettingsNotes();
}

// Writes a heading line without a tab, then tabbed lines beneath it. Language and number settings
// are read from the holder's own ftextsettings, while the text markers come from GetTextSettings.
void TTextoriumholder::AddTextSettingsNotes() {
  const std::u16string tab(1, kTab);
  const settings::Tfixed_lang_details32& lang = ftextsettings.lang;
  fNotes.push_back(QSFormat(texts::kCurrentXSettings, {texts::kLanguage}));
  fNotes.push_back(tab + QSFormat(texts::kLanguageUsed, {FixedText(lang.language_name, 51)}));
  fNotes.push_back(tab + QSFormat(texts::kFontIsAndSizeIs, {FixedText(lang.font_name, 101), QSNum(lang.font_size)}));
  if (ToolParsesSourceText()) {
    const std::u16string extra = FixedText(lang.extra_ansi, 10);
    if (!extra.empty()) {
      // The two flags give four cases: both allow the symbols anywhere, one alone allows the start
      // or the end, and neither leaves the middle of a word.
      const char16_t* where = lang.allow_extra_at_start && lang.allow_extra_at_end ? texts::kAnywhere
                              : lang.allow_extra_at_start                           ? texts::kStart
                              : lang.allow_extra_at_end                             ? texts::kEnd
                                                                                    : texts::kMiddle;
      fNotes.push_back(tab + QSFormat(texts::kSymbolsTreatedAsCharacters, {extra}) +
                       QSFormat(texts::kAllowedAtPosXOfWord, {where}));
    }
    if (rt::CurrentTool() != 3)
      fNotes.push_back(tab + QSFormat(texts::kXIncludedTF, {texts::kNumbers, TrueFalse(ftextsettings.numbers_included)}));
    fNotes.push_back(tab + QSFormat(texts::kHyphensSeparateWords, {TrueFalse(lang.hyphen_breaks_word)}));
    settings::TTextsett_rec32 shared{};
    GetTextSettings(&shared);
    // Marker m is worded by kMarkerLines[m], so that table and standard_markers must keep the same
    // order and at least 8 entries.
    for (int m = 0; m < 8; ++m) {
      const settings::TStandardTextMarkerRec& marker = shared.standard_markers[m];
      const std::u16string text = FixedText(marker.text, 100);
      std::u16string shown;
      // Automatic processing wins over a marker text, so a stored text is not shown while it is
      // on. Otherwise the text is made readable, because raw line breaks or tabs in it would split
      // the note.
      if (marker.auto_process) shown = texts::kAuto;
      else if (!text.empty()) shown = EncodedCRLFTABToReadableStr(text);
      else shown = texts::kNotMarked;
      fNotes.push_back(tab + QSFormat(texts::kMarkerLines[m], {shown}));
    }
  }
  if (fTotalFilesToProcess > 0)
    fNotes.push_back(tab + QSFormat(texts::kNTotalFilesToProcess, {QSNum(fTotalFilesToProcess)}));
}

// Empty messages add no line, which lets AddOneLaterNote pass an empty procedure name without a
// check.
void TTextoriumholder::AddOneDuringMainComputationNote(const std::u16string& aMessage) {
  if (!aMessage.empty()) fNotes.push_back(std::u16string(1, kTab) + aMessage);
}

void TTextoriumholder::AddOneLaterNote(const std::u16string& aMessage, const std::u16string& AProcedureName) {
  // Tested before anything is written, so that no date and user line is left standing without a
  // message.
  if (aMessage.empty()) return;
  fNotes.push_back(QSFormat(texts::kDateAndRegisteredUser, {QSNowText(), QSUserName()}));
  AddOneDuringMainComputationNote(AProcedureName);
  AddOneDuringMainComputationNote(aMessage);
}

// The first line that is not empty serves as a heading with one tab fewer than the rest: tabs = 2
// gives 1 and then 2, tabs = 1 gives 0 and then 1.
void TTextoriumholder::AddNoteDetails(std::vector<std::u16string> Details, int32_t tabs) {
  bool first = true;
  for (const std::u16string& line : Details) {
    if (line.empty()) continue;
    // Both branches stop at 0, because a negative count cast to size_t would ask for an enormous
    // string.
    const int32_t n = first ? (tabs > 1 ? tabs - 1 : 0) : (tabs > 0 ? tabs : 0);
    fNotes.push_back(std::u16string(static_cast<size_t>(n), kTab) + line);
    // Cleared after a line has been written, so empty lines at the start do not use up the
    // heading's place.
    first = false;
  }
}

void TTextoriumholder::AddATimingNote(TTextoriumList list_type) {
  // List types run to 47 but the slots end at 42, so types 43 to 47 have to be turned away before
  // the array is indexed.
  if (list_type >= kProcessTimeSlots) return;
  const std::u16string text = TimingNoteText(GlobalProcessTimes()[list_type]);
  if (text.empty()) return;
  fNotes.push_back(std::u16string(1, kTab) + ListTypeName(list_type) + u" (" + text + u")");
}

// ---- file information ------------------------------------------------------------------

std::u16string TTextoriumholder::FileInfoFilename() const {
  const std::u16string hhnn = CurrentHHNN();
  // When the result is already on disk, the information file goes beside it under the same stem.
  if (FileExists(OpenedFilename)) return FileInfoNameFor(OpenedFilename, hhnn);
  const uint8_t tool = rt::CurrentTool();
  std::u16string folder = TextOf(GetLastOpenedFolder(tool));
  // The default folder steps in when no folder was opened last for the tool.
  if (folder.empty()) folder = TextOf(GetDefaultFolder(tool));
  // The test for empty matters: adding a slash to an empty folder would turn a relative name into
  // one at the root of the file system.
  if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
  return FileInfoNameFor(folder + SuggestedFilename, hhnn);
}

bool TTextoriumholder::CopyFilenamesInfoToNotepad(const std::vector<std::pair<std::u16string, bool>>& TextFiles) {
  // Worked out once and kept, since a second call could fall in the next minute and give another
  // name.
  const std::u16string name = FileInfoFilename();
  const bool ok = WriteFileReplacing(name, Utf16LinesWithBom(FileInfoLines(TextFiles)));
  if (!ok) rt::Fail(u"could not write " + name);
  TryToEdit(name, TextOf(GetDefaultFolder(rt::CurrentTool())));
  return ok;
}

}  // namespace qs
