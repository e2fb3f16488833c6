// Reading and writing the initialisation file; see IniSettings.h. The keys
// are the rows of IniKeys.inc, walked in order by both modes: a row names its
// section, key, value type and default, and either a field of a working copy
// of a settings record (offset and width) or a pair of hooks that store the
// value read and fetch the value to write. Rows of type Step take or store a
// working copy, or do what lies between keys.
#include "controller/IniSettings.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "controller/ColourStyleNames.h"
#include "controller/IniRuntimeValues.h"
#include "controller/MenuModel.h"
#include "engine/BaseGridHeadings.h"
#include "engine/MathsRoutines.h"
#include "engine/SmallRoutines.h"
#include "engine/UserNotice.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/marker_codes.h"
#include "platform/mem_ini_file.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "platform/tool_names.h"
#include "results/StandardHeadings.h"
#include "setstore7.h"

namespace qs {
namespace {

using rt::TMyMemIniFile;
using namespace settings;

// Reads or writes the initialisation file by walking one table of rows in order; mode 1 reads and
// any other mode writes. ReadOrWrite opens the file, then Walk sends each row to its step
// function, to ReadKey or to WriteKey, and the row's hooks or field offset carry the value to or
// from the settings. Records pass through byte buffers of the run, so the step that takes a record
// must come before its keys and the step that stores it after them. Values the reader refuses are
// gathered as warnings, which stay available until the next read. ReadOrWriteIniSettings turns
// exceptions into a notice and the answer false.
bool Logging() { return rt::RuntimeLog().Keeping(); }
void Log(const std::u16string& text, bool line_break = true) {
  if (Logging()) rt::AddToLogFile(text, line_break);
}

char16_t LowerUnit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // Half of a surrogate pair is no character by itself and stays as it is. Folding unit by unit
  // also keeps the length, so Lower can work in place on its copy.
  return U16_IS_SURROGATE(c) ? c : static_cast<char16_t>(u_tolower(c));
}
std::u16string Lower(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out) c = LowerUnit(c);
  return out;
}
char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string FixedText(const char16_t* p, size_t units) {
  // Stops at the first zero or after `units`, so a field filled to its last unit without a closing
  // zero is still read within its bounds.
  size_t n = 0;
  while (n < units && p[n]) ++n;
  return std::u16string(p, n);
}
std::u16string TextOf(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

// Shortest text of a 32-bit float that reads back as the same float.
std::u16string FloatText(float value, char16_t separator) {
  char buf[48];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return u"0";
  std::u16string out;
  // to_chars writes "." whatever the locale is, so the separator is put in here: 2.5 with ","
  // gives "2,5".
  for (const char* p = buf; p != end; ++p) out.push_back(*p == '.' ? separator : static_cast<char16_t>(*p));
  return out;
}

std::array<TGridHeaderList, 3>& HeadingLists() {
  // The constructor of g_ini_unit makes the first call, so this array is complete before that
  // object is and is destroyed after it. The destructor of g_ini_unit can therefore still clear
  // the lists.
  static std::array<TGridHeaderList, 3> lists;
  return lists;
}

// Library load and unload.
struct IniUnitLifetime {
  IniUnitLifetime() { CreateIniHeadingLists(); }
  ~IniUnitLifetime() {
    Log(u"quit iniFileU, ", false);
    FreeIniHeadingLists();
  }
} g_ini_unit;

}  // namespace

// ---- conversions -------------------------------------------------------------

uint8_t TypefaceFromWords(const std::u16string& text) {
  // The words are looked for anywhere in the text, in lower case, so their order and separators do
  // not matter: "[]+bold+underline" gives 1 + 4 = 5. A text with none of them gives 0.
  uint8_t bits = 0;
  if (text.find(u"bold") != std::u16string::npos) bits |= 1;
  if (text.find(u"italics") != std::u16string::npos) bits |= 2;
  if (text.find(u"underline") != std::u16string::npos) bits |= 4;
  if (text.find(u"strikeout") != std::u16string::npos) bits |= 8;
  return bits;
}

std::u16string TypefaceToWords(uint8_t bits) {
  // Starting with "[]" gives plain type a text that is not empty. SetFourColourRow passes over an
  // empty item, so without the brackets a plain typeface could not be read back. Bits 5 give
  // "[]+bold+underline".
  std::u16string out = u"[]";
  if (bits & 1) AddToListWithSeparatorIfNeeded(out, u"bold", u"+");
  if (bits & 2) AddToListWithSeparatorIfNeeded(out, u"italics", u"+");
  if (bits & 8) AddToListWithSeparatorIfNeeded(out, u"strikeout", u"+");
  if (bits & 4) AddToListWithSeparatorIfNeeded(out, u"underline", u"+");
  return out;
}

void SortKeysFromString(const std::u16string& text, uint8_t keys[6]) {
  // Bytes 0-2 are the keys and bytes 3-5 tell whether the place was named. They too start as 13,
  // so a caller must compare a flag with 1, not with zero. "R1,xx,L1" gives the keys 6, 13, 4 and
  // the flags 1, 13, 1.
  for (int i = 0; i < 6; ++i) keys[i] = 13;
  size_t start = 0;
  for (int place = 0; place < 3 && start <= text.size(); ++place) {
    const size_t comma = text.find(u',', start);
    const std::u16string item =
        Lower(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    for (int k = 0; k < kSortNameCount; ++k) {
      if (item == Lower(SortName(k))) {
        keys[place] = static_cast<uint8_t>(k);
        keys[3 + place] = 1;
        break;
      }
    }
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
}

std::u16string SortKeysToString(const uint8_t keys[3]) {
  std::u16string out = SortName(keys[0]);
  // The text ends before the first key that repeats its neighbour: keys 6, 6, 8 give just "R1",
  // and 6, 7, 7 give "R1,R2".
  if (keys[1] == keys[0]) return out;
  out += u"," + SortName(keys[1]);
  if (keys[2] == keys[1]) return out;
  return out + u"," + SortName(keys[2]);
}

std::optional<int32_t> TwoIntsFromString(const std::u16string& text, char16_t separator) {
  const size_t at = text.find(separator);
  if (at == std::u16string::npos) return std::nullopt;
  int32_t left = 0, right = 0;
  if (!rt::IniTextToInt(Trimmed(text.substr(0, at)), left) ||
      !rt::IniTextToInt(Trimmed(text.substr(at + 1)), right))
    return std::nullopt;
  // The left number goes into the low 16 bits and the right one into the high 16, each cut to that
  // width: "2,5" with "," gives 0x00050002.
  const uint32_t v = (static_cast<uint32_t>(static_cast<uint16_t>(left))) |
                     (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16);
  return static_cast<int32_t>(v);
}

std::u16string TwoIntsToString(int32_t value, char16_t separator) {
  const uint32_t v = static_cast<uint32_t>(value);
  // Each half is taken as signed again, so 0x0005FFFF gives -1 and 5.
  return IntToU16(static_cast<int16_t>(v & 0xFFFF)) + separator + IntToU16(static_cast<int16_t>(v >> 16));
}

uint8_t StyleIndexFromName(const std::u16string& text) {
  for (int i = 0; i < kColourStyleNames; ++i)
    if (text == ColourStyleNames[static_cast<size_t>(i)]) return static_cast<uint8_t>(i);
  // An unknown name gives style 7, the one StyleDefault names for an absent key.
  return 7;
}

int32_t NameAndNumberFromString(const std::u16string& text, std::u16string& name) {
  // The name is cleared first, so a text without a complete pair of brackets gives 0 and no name.
  // A number that cannot be read gives 0 but keeps the name: "Copy(x)" gives "Copy" and 0, while
  // "Copy(12)" gives "Copy" and 12.
  name.clear();
  const size_t open = text.find(u'(');
  if (open == std::u16string::npos) return 0;
  const size_t close = text.find(u')', open + 1);
  if (close == std::u16string::npos) return 0;
  name = Trimmed(text.substr(0, open));
  int32_t number = 0;
  if (!rt::IniTextToInt(Trimmed(text.substr(open + 1, close - open - 1)), number)) number = 0;
  return number;
}

std::u16string FormattedFloat(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // The limit of 30 makes the buffer large enough: the largest double has 309 digits before the
  // point, and with a sign, the point and 30 decimals that is 341 of the 400 bytes.
  decimals = std::clamp(decimals, 0, 30);
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return u"0";
  std::string s(buf, end);
  // Zeros are cut only when there is a point, or 100 without decimals would shrink to 1. With
  // three decimals, 2.500 becomes 2.5 and 3.000 becomes 3.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value can round to zero: -0.001 with two decimals is first "-0.00", then
  // "-0", and loses its sign here.
  if (s == "-0") s = "0";
  const char16_t sep = rt::SystemDecimalSeparator();
  std::u16string out;
  for (char c : s) out.push_back(c == '.' ? sep : static_cast<char16_t>(c));
  return out;
}

// ---- folders -------------------------------------------------------------------

namespace {
std::u16string UserFolderWithDelimiter() { return WithTrailingDelimiter(TextOf(GetUserReadWriteFolder())); }
}  // namespace

bool IniFolderChecked(std::u16string& folder, uint8_t mode) {
  // Mode 1 expands the placeholder (direction 0) and any other mode puts it back (direction 1).
  // The caller's text is changed even when the answer is false, which SetMediaFolder makes use of.
  folder = ConvertedUserFolderInFilename(Trimmed(folder), UserFolderWithDelimiter(), mode == 1 ? 0 : 1);
  if (folder.empty()) return false;
  if (mode == 1) {
    if (FolderCanBeMade(folder)) return true;
    Log(IniFormat(ini_texts::kFolderNotFound, {folder}));
    return false;
  }
  // A text that begins with the placeholder does not begin with "/", so FolderCanBeMade would
  // refuse it; it passes here untested.
  if (folder.find(user_dir_const) != std::u16string::npos) return true;
  return FolderCanBeMade(folder);
}

bool IniFileFolderChecked(std::u16string& name) {
  name = Trimmed(name);
  if (name.empty()) return false;
  name = ConvertedFilenameFromUserDirFName(name, UserFolderWithDelimiter());
  if (name.find(user_dir_const) != std::u16string::npos) return true;
  // The folder is tested and not the file, so the name of a file yet to be made passes. A bare
  // file name has no folder and gives false.
  return FolderCanBeMade(FolderOfFile(name));
}

// ---- list settings ---------------------------------------------------------------

TListSettingsWorkingCopy& ListSettingsWorkingCopy() {
  // One copy serves whichever tool is being handled. PushListCaseSensitivity must therefore follow
  // a load for the same tool, or one tool's settings would be stored for another.
  static TListSettingsWorkingCopy copy;
  return copy;
}

void PushListCaseSensitivity(uint8_t tool) {
  TListSettingsWorkingCopy& c = ListSettingsWorkingCopy();
  SetStopListSettings(tool, c.stop_list_settings);
  SetMatchListSettings(tool, &c.match_list_settings);
  SetLemmaListSettings(tool, c.lemma_list_setting);
}

namespace {
void LoadListSettingsWorkingCopy(uint8_t tool) {
  TListSettingsWorkingCopy& c = ListSettingsWorkingCopy();
  c.stop_list_settings = GetStopListSettings(tool);
  c.lemma_list_setting = GetLemmaListSettings(tool);
  GetMatchListSettings(tool, &c.match_list_settings);
}
}  // namespace

// ---- heading lists -------------------------------------------------------------------

void CreateIniHeadingLists() {
  // ColumnVisibilityStep relies on this order: list type 0 takes the first list, 1 the second and
  // any other type the third.
  HeadingLists()[0] = StandardGridHeadings(lt_wordlist);
  HeadingLists()[1] = StandardGridHeadings(lt_keywords);
  HeadingLists()[2] = StandardGridHeadings(lt_vedivarance);
}

void FreeIniHeadingLists() {
  for (TGridHeaderList& l : HeadingLists()) l.Clear();
}

// ---- locations -------------------------------------------------------------------

std::optional<std::u16string> GetMyDocumentsQuilloFolder() {
  const std::optional<std::u16string> docs = rt::DocumentsFolder();
  if (!docs || docs->empty()) return std::nullopt;
  // The path is only put together here; whether the folder exists is neither tested nor changed.
  return WithTrailingDelimiter(*docs) + u"quillo7";
}

std::optional<std::u16string> ControllerIniFileName() {
  const std::optional<std::u16string> root = GetMyDocumentsQuilloFolder();
  if (!root) return std::nullopt;
  return *root + u"/" + rt::ShortToolFilename(rt::kControllerTool) + u".ini";
}

// ---- the key table -----------------------------------------------------------------

namespace {

// SectionName gives the text for each of these. Tool0 to Tool3 take theirs from the tools' display
// names, and None, which step rows carry, gives an empty text.
enum class Sec : uint8_t {
  None, Network, General, QSConcgram, MediaFiles, Printing, Colours, Folders, Tags,
  TextCharacteristics, Splitter, Indexing, Advanced, Tool0, Tool1, Tool2, Tool3,
};

// Decides how a value is parsed and written. Float writes the value as it is, FloatFmt rounds it
// to the number of decimals in the row's arg, and Path changes between the user folder and its
// placeholder on the way. A Step row has no key and runs its function instead.
enum class T : uint8_t { Bool, Int, Float, FloatFmt, Text, Path, Colour, Step };

// Conditions on a value read (the first two hold in both modes).
// AtLeastUpTo: below lo changes nothing, above hi stores hi.
enum class C : uint8_t { None, IfNetwork, IfLocal, NotEmpty, AtLeast, AtLeastUpTo, InRange, Clamp, Larger, FileExists };

// Working copies of settings records.
enum class R : uint8_t {
  None, Startup, Concgram, ConcgramChecks, Media, Printer, Ruler, Percent, WordCloud, CharGram,
  ConcSave, Keywords, KeywordsDb, Wordlist, WordlistIndex, Plot, Proxy, CollocScript, Convert,
  List, Count
};

// How one settings record is fetched and stored as plain bytes. The buffer gets exactly `size`
// bytes, so the getter must not write more than that.
struct RecordAccess {
  size_t size;
  void (*get)(void*);
  uint8_t (*set)(const void*);
  bool from_zero;  // built from zero when reading
};

// The convert options are passed by value, while the table needs functions that take a pointer;
// these wrappers make a record of one byte out of them.
void GetConvertByte(void* b) { *static_cast<uint8_t*>(b) = GetConvertTextFileOptions(); }
uint8_t SetConvertByte(const void* b) { return SetConvertTextFileOptions(*static_cast<const uint8_t*>(b)); }
void GetPercent(void* b) { GetPercentColourRanges(b); }

const RecordAccess& Access(R r) {
  static const RecordAccess kNone{0, nullptr, nullptr, false};
  // Indexed by R, so the rows must stand in the order of that enum. The static_assert below
  // notices a missing row but not two that have changed places.
  static const RecordAccess kTable[] = {
      kNone,
      {sizeof(TStartupOptionsRec), GetStartupOptions, SetStartupOptions, true},
      {sizeof(TConcgramSettingsRec), GetConcgramSettings, SetConcgramSettings, false},
      {sizeof(TConcgramMutualChecks), GetConcgramMutualChecks, SetConcgramMutualChecks, false},
      {sizeof(TMediaMarkersRec), GetMediaMarkers, SetMediaMarkers, false},
      {sizeof(TPrinterPrefsRec), GetPrinterPrefs, SetPrinterPrefs, false},
      {sizeof(TRulerPlotWordCloudColoursRec), GetRulerPlotWordCloudFeatures, SetRulerPlotWordCloudFeatures, false},
      {16, GetPercent, SetPercentColourRanges, false},
      {sizeof(TWordCloudSettingsRec), GetWordCloudSettings, SetWordCloudSettings, false},
      {sizeof(TCharGramSettingsRec), GetCharGramSettings, SetCharGramSettings, false},
      {sizeof(TConcSettingsRec32), GetConcSaveRec, SetConcSaveRec, false},
      {sizeof(QS_keywords_settings_type32), GetKeywordsSettings, SetKeywordsSettings, false},
      {sizeof(TKeyWord_Database_settings), GetKeywordsDatabaseSettings, SetKeywordsDatabaseSettings, false},
      {sizeof(TWordlist_settings_rec), GetWordlistSettings, SetWordlistSettings, false},
      {sizeof(TWordlist_index_settings_rec), GetWordlistIndexSettings, SetWordlistIndexSettings, false},
      {sizeof(TGeneralPlotSettings), GetPlotSettings, SetPlotSettings, false},
      {sizeof(TProxySettingsRec), GetProxySettings, SetProxySettings, false},
      {sizeof(TCollocateScriptSettingsRec), GetCollocateScriptSettings, SetCollocateScriptSettings, true},
      {1, GetConvertByte, SetConvertByte, true},
      kNone,  // List: ListSettingsWorkingCopy
  };
  static_assert(std::size(kTable) == static_cast<size_t>(R::Count));
  return kTable[static_cast<size_t>(r)];
}

// Carries one value between the file and the settings. The row's type decides which member counts:
// b for Bool, i for Int, f for the two float types and s for the texts. Colour hooks take the name
// from s and use i for the colour itself.
struct IniValue {
  bool b = false;
  int32_t i = 0;
  double f = 0;
  std::u16string s;
};

struct IniKey;

// One call of ReadOrWriteIniSettings.
struct IniRun {
  uint8_t mode = 1;
  // Changes together with `ini` when a network folder leads to another file, so later warnings
  // name the file they come from and the caller learns which one was read.
  std::u16string file_name;
  std::unique_ptr<TMyMemIniFile> ini;
  // One byte buffer per R. It is empty until TakeStep or ListTakeStep fills it, so Field must not
  // be used for a record before that.
  std::array<std::vector<uint8_t>, static_cast<size_t>(R::Count)> records;
  TStandardTextMarkerRec marker{};
  TTextsett_rec32 text_settings{};  // written from, in write mode
  std::vector<std::u16string> warnings;  // values the reader refused, in read mode
  // The sections and keys the reader knows (lower case section -> keys), for
  // the warnings about the others.
  std::map<std::u16string, std::vector<std::u16string>> known;
  bool reading() const { return mode == 1; }
  // The section is folded to lower case for the lookup, but the key keeps its spelling, so that a
  // warning can suggest it as the program writes it. WarnUnknownNames folds the keys when it
  // compares them.
  void Know(const std::u16string& section, const std::u16string& key) { known[Lower(section)].push_back(key); }
  // Nothing checks the offset here: offset and width come from the row and must lie within the
  // record's size.
  uint8_t* Field(R r, size_t offset) { return records[static_cast<size_t>(r)].data() + offset; }
};

using SetFn = void (*)(IniRun&, const IniKey&, IniValue&);
using GetFn = bool (*)(IniRun&, const IniKey&, IniValue&);
using StepFn = void (*)(IniRun&, const IniKey&);
using DefFn = std::u16string (*)(IniRun&, const IniKey&);

// kNoWrite is for a key that is read but not written, kNoRead for the reverse. ReadKey notes the
// name of a kNoRead key before it leaves, so such a key in a file is not reported as unknown.
enum Flags : uint8_t { kNoWrite = 1, kNoRead = 2 };

// One row of the table. Without hooks the value goes straight to or from the field at `off` in the
// buffer of `rec`. A set hook takes over the storing completely, and a get hook that returns false
// keeps the key out of the file. deffn replaces def where the default depends on the state of the
// run.
struct IniKey {
  Sec sec;
  const char16_t* key;  // nullptr: ToolName(tool) is the key
  T type;
  const char16_t* def;
  R rec;
  uint16_t off;
  uint16_t width;  // bytes of a number, units of a text
  uint8_t tool;
  // Its meaning belongs to the hook that uses it: a menu tag, a separator character, a marker or
  // colour row, a list kind, a bit number, the distance to a second field, or for FloatFmt the
  // number of decimals.
  int16_t arg;
  SetFn set;
  GetFn get;
  StepFn step;
  DefFn deffn;
  C cond;
  int32_t lo, hi;
  uint8_t flags;

  // Builders for the rows of IniKeys.inc.
  IniKey At(R r, uint16_t offset, uint16_t w) const { IniKey k = *this; k.rec = r; k.off = offset; k.width = w; return k; }
  // Like the other builders, this returns a changed copy and leaves its own row as it was, so
  // calls can be chained. Where two of them set the same member the later one wins, as with At and
  // Stored, which both set the width.
  IniKey Hooks(SetFn s, GetFn g) const { IniKey k = *this; k.set = s; k.get = g; return k; }
  IniKey If(C c, int32_t low = 0, int32_t high = 0) const { IniKey k = *this; k.cond = c; k.lo = low; k.hi = high; return k; }
  IniKey Tool(uint8_t t) const { IniKey k = *this; k.tool = t; return k; }
  IniKey Arg(int16_t a) const { IniKey k = *this; k.arg = a; return k; }
  IniKey Default(DefFn f) const { IniKey k = *this; k.deffn = f; return k; }
  IniKey Only(uint8_t f) const { IniKey k = *this; k.flags = f; return k; }
  IniKey In(Sec s) const { IniKey k = *this; k.sec = s; return k; }
  // The bytes a setter stores a number in, for a key with hooks.
  IniKey Stored(uint16_t w) const { IniKey k = *this; k.width = w; return k; }
};

IniKey Key(Sec s, const char16_t* key, T t, const char16_t* def) {
  // The values follow the order of IniKey's members. A member added in the middle of the struct
  // has to be added at the same place here and in StepRow, or the later values move to the wrong
  // members.
  return IniKey{s, key, t, def, R::None, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, C::None, 0, 0, 0};
}
IniKey StepRow(StepFn fn, R r = R::None) {
  return IniKey{Sec::None, nullptr, T::Step, nullptr, r, 0, 0, 0, 0, nullptr, nullptr, fn, nullptr, C::None, 0, 0, 0};
}

// A tool's display name in upper case (the names never change).
const std::u16string& ToolSectionName(uint8_t tool) {
  static const std::u16string kNames[4] = {
      rt::UpperCased(rt::kDefaultLCID, rt::ToolName(0)), rt::UpperCased(rt::kDefaultLCID, rt::ToolName(1)),
      rt::UpperCased(rt::kDefaultLCID, rt::ToolName(2)), rt::UpperCased(rt::kDefaultLCID, rt::ToolName(3))};
  // There are four names, so tool must be 0 to 3.
  return kNames[tool];
}

std::u16string SectionName(Sec s) {
  switch (s) {
    case Sec::Network: return u"NETWORK";
    case Sec::General: return u"GENERAL";
    case Sec::QSConcgram: return u"QSCONCGRAM";
    case Sec::MediaFiles: return u"MEDIA FILES";
    case Sec::Printing: return u"PRINTING";
    case Sec::Colours: return u"COLOURS";
    case Sec::Folders: return u"FOLDERS";
    case Sec::Tags: return u"TAGS";
    case Sec::TextCharacteristics: return u"TEXT CHARACTERISTICS";
    case Sec::Splitter: return u"SPLITTER";
    case Sec::Indexing: return u"INDEXING";
    case Sec::Advanced: return u"ADVANCED";
    case Sec::Tool0: return ToolSectionName(0);
    case Sec::Tool1: return ToolSectionName(1);
    case Sec::Tool2: return ToolSectionName(2);
    case Sec::Tool3: return ToolSectionName(3);
    case Sec::None: break;
  }
  return u"";
}

std::u16string KeyName(const IniKey& k) { return k.key ? std::u16string(k.key) : rt::ToolName(k.tool); }

// A text of the file as a warning quotes it: a long one is cut, and says
// how long it was, so that a warning never repeats a huge value whole.
std::u16string QuotedInWarning(const std::u16string& text) {
  constexpr size_t kMostQuoted = 80;
  if (text.size() <= kMostQuoted) return text;
  // The cut falls at 60 units, 20 below the limit, which leaves room for the note: a text of 100
  // units gives its first 60 and "... (100 characters)".
  size_t cut = kMostQuoted - 20;
  if (cut > 0 && (text[cut - 1] & 0xFC00) == 0xD800) --cut;  // never half a surrogate pair
  return text.substr(0, cut) + u"... (" + IntToU16(static_cast<int64_t>(text.size())) + u" characters)";
}

// Notes a value of the file that the reader refused or changed: where it
// stands, the value, and what the reader did instead.
void Warn(IniRun& run, const IniKey& k, const std::u16string& value, const std::u16string& what) {
  run.warnings.push_back(run.file_name + u": [" + SectionName(k.sec) + u"] " + KeyName(k) + u"=" +
                         QuotedInWarning(value) + u": " + what);
}

// ---- field access ----

void StoreField(IniRun& run, const IniKey& k, const IniValue& v) {
  uint8_t* p = run.Field(k.rec, k.off);
  switch (k.type) {
    case T::Bool:
      *p = v.b ? 1 : 0;
      break;
    case T::Int:
    case T::Colour: {
      const uint32_t u = static_cast<uint32_t>(v.i);
      // A width of 1 keeps just the low byte, so 300 is stored as 44. For a row without a
      // condition, CheckValueRead has warned of that beforehand.
      std::memcpy(p, &u, k.width);  // little-endian: the low bits
      break;
    }
    case T::Float:
    case T::FloatFmt:
      if (k.width == 4) {
        const float f = static_cast<float>(v.f);
        std::memcpy(p, &f, 4);
      } else {
        std::memcpy(p, &v.f, 8);
      }
      break;
    case T::Text:
    case T::Path: {
      // Clearing the field first removes the tail of a longer old text. One unit is held back for
      // the closing zero, so a field of 10 units takes at most 9.
      std::memset(p, 0, k.width * 2u);
      const size_t n = std::min<size_t>(v.s.size(), k.width - 1u);
      std::memcpy(p, v.s.data(), n * 2);
      break;
    }
    case T::Step:
      break;
  }
}

void LoadField(IniRun& run, const IniKey& k, IniValue& v) {
  const uint8_t* p = run.Field(k.rec, k.off);
  switch (k.type) {
    case T::Bool:
      v.b = *p != 0;
      break;
    case T::Int:
    case T::Colour:
      // One byte is taken as unsigned and two bytes as signed: 0xFF gives 255, while 0xFFFF gives
      // -1.
      if (k.width == 1) {
        v.i = *p;
      } else if (k.width == 2) {
        int16_t s;
        std::memcpy(&s, p, 2);
        v.i = s;
      } else {
        std::memcpy(&v.i, p, 4);
      }
      break;
    case T::Float:
    case T::FloatFmt:
      if (k.width == 4) {
        float f;
        std::memcpy(&f, p, 4);
        v.f = f;
      } else {
        std::memcpy(&v.f, p, 8);
      }
      break;
    case T::Text:
    case T::Path: {
      // The units are copied out of the byte buffer, since the address of a field need not be
      // aligned for char16_t.
      std::u16string s(k.width, u'\0');
      std::memcpy(s.data(), p, k.width * 2u);
      v.s = FixedText(s.data(), k.width);
      break;
    }
    case T::Step:
      break;
  }
}

// ---- steps ----

void TakeStep(IniRun& run, const IniKey& k) {
  const RecordAccess& a = Access(k.rec);
  std::vector<uint8_t>& buf = run.records[static_cast<size_t>(k.rec)];
  buf.assign(a.size, 0);
  // When reading, a from_zero record starts blank and is not fetched, so nothing of its stored
  // state carries over. SetConvertBit depends on this, as it can only turn bits on. When writing,
  // the stored record is always needed.
  if (!(run.reading() && a.from_zero)) a.get(buf.data());
}

void StoreStep(IniRun& run, const IniKey& k) {
  // Values put into the buffer reach the settings only here, so a key of this record placed after
  // the step would be lost. Writing leaves the settings alone and has nothing to store.
  if (run.reading()) Access(k.rec).set(run.records[static_cast<size_t>(k.rec)].data());
}

void ListTakeStep(IniRun& run, const IniKey& k) {
  LoadListSettingsWorkingCopy(k.tool);
  // The working copy as bytes: stop-list settings at 0, lemma at 4, match at 5.
  std::vector<uint8_t>& buf = run.records[static_cast<size_t>(R::List)];
  const TListSettingsWorkingCopy& c = ListSettingsWorkingCopy();
  buf.assign(4 + 1 + sizeof(TMatchListSettingsRec), 0);
  std::memcpy(buf.data(), &c.stop_list_settings, 4);
  buf[4] = c.lemma_list_setting;
  std::memcpy(buf.data() + 5, &c.match_list_settings, sizeof(TMatchListSettingsRec));
}

void ListPushStep(IniRun& run, const IniKey& k) {
  if (!run.reading()) return;
  const std::vector<uint8_t>& buf = run.records[static_cast<size_t>(R::List)];
  TListSettingsWorkingCopy& c = ListSettingsWorkingCopy();
  // The offsets 0, 4 and 5 are those of ListTakeStep; both steps and the rows that use the record
  // must change together.
  std::memcpy(&c.stop_list_settings, buf.data(), 4);
  c.lemma_list_setting = buf[4];
  std::memcpy(&c.match_list_settings, buf.data() + 5, sizeof(TMatchListSettingsRec));
  PushListCaseSensitivity(k.tool);
}

void ColumnVisibilityStep(IniRun& run, const IniKey& k) {
  const uint8_t list_type = static_cast<uint8_t>(k.arg);
  const TGridHeaderList& headings = HeadingLists()[list_type == 0 ? 0 : list_type == 1 ? 1 : 2];
  const std::u16string section = SectionName(k.sec);
  // Columns 0 and 1 have no key, and none after 20 has one. A list of 12 headings gives the
  // columns 2 to 11.
  const int32_t last = std::min(20, headings.Count() - 1);
  for (int32_t c = 2; c <= last; ++c) {
    // The key is built from the heading's text, so a heading with a new text has a new key, and
    // the old key in a file is then reported as unknown.
    const std::u16string key = u"show " + headings.Get(c)->text + u" column";
    if (run.reading()) run.Know(section, key);
    if (run.reading())
      SetDefaultColumnVisible(list_type, c, run.ini->ReadBool(section, key, true) ? 1 : 0);
    else
      run.ini->WriteBool(section, key, GetDefaultColumnVisible(list_type, c) != 0);
  }
}

void MarkerResetStep(IniRun& run, const IniKey&) {
  // SetMarker uses one record for marker after marker and sets only its text and automatic flag;
  // the reset keeps other fields from carrying over from an earlier use.
  if (run.reading()) run.marker = TStandardTextMarkerRec{};
}

// ---- network ----

bool SameFolder(const std::u16string& a, const std::u16string& b) {
  // Only the spelling is compared, without regard to case or trailing slashes. Links are not
  // followed, so two paths to one folder can count as different.
  return Lower(WithoutTrailingDelimiter(a)) == Lower(WithoutTrailingDelimiter(b));
}

std::u16string ChangedExtensionToIni(const std::u16string& path) {
  std::u16string base = path.substr(path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/') + 1);
  const size_t dot = base.rfind(u'.');
  // Only the last extension goes: "/opt/tool.exe" gives "tool.ini". A dot in first place is part
  // of the name, so ".tool" becomes ".tool.ini".
  if (dot != std::u16string::npos && dot > 0) base.resize(dot);
  return base + u".ini";
}

void SwitchToReadWriteFolderIni(IniRun& run, const std::u16string& folder) {
  const std::u16string program = RunningProgramPath();
  const std::u16string new_name = WithTrailingDelimiter(folder) + ChangedExtensionToIni(program);
  Log(u"CHANGING INI FILE");
  Log(u"selected writeable folder is " + folder);
  Log(u"ini_file_name is " + new_name);
  // The folder is set before the new file is looked for, so it holds even when there is no such
  // file or it cannot be loaded. Placeholders in the rows that follow expand to it.
  SetUserReadWriteFolder(folder.c_str());
  if (folder.empty()) return;
  if (DriveAndFileExist(new_name)) {
    Log(u"now reading " + new_name);
    auto next = std::make_unique<TMyMemIniFile>(new_name);
    if (!next->Loaded()) {  // keep reading the first file
      NoticeToUser(next->Error());
      return;
    }
    // The walk goes on with the next row, so earlier keys come from the first file and later ones
    // from this file. The check for unknown names at the end looks at this file too.
    run.ini = std::move(next);
    run.file_name = new_name;
  } else {
    // Reading settings writes nothing: the program's settings files are not
    // copied there, and reading goes on from the first file.
    Log(u"running from " + program);
  }
}

void SetInstructionsFolderKey(IniRun&, const IniKey&, IniValue& v) {
  if (!Network_Copy()) return;
  SetInstructionsFolder(v.s.c_str());
  SetQSHelpAccessMode(1);
}

std::u16string ProgramFolderDefault(IniRun&, const IniKey&) { return RunningProgramFolder(); }

void SetNetworkFolderKey(IniRun& run, const IniKey&, IniValue& v) {
  std::u16string folder = DoubleQuotesRemoved(v.s);
  if (folder.empty() && Network_Copy()) {
    folder = GetMyDocumentsQuilloFolder().value_or(u"");
    Log(u"nothing specified as default user folder");
    Log(u"My Docs quillo", false);
    Log(u"7", false);
    Log(u" folder = ", false);
    Log(folder, false);
    Log(u", and that folder ", false);
    Log(DriveAndFolderExist(folder) ? u"EXISTS" : u"DOESN'T EXIST");
  }
  // An empty folder, or the one that holds the file being read, leaves nothing to switch to.
  if (folder.empty() || SameFolder(folder, FolderOfFile(run.file_name))) return;
  // A relative folder would be resolved against the host's current folder.
  if (folder[0] != u'/') {
    Log(IniFormat(ini_texts::kFolderNotFound, {folder}));
    return;
  }
  SwitchToReadWriteFolderIni(run, WithoutTrailingDelimiter(folder));
}

// ---- general ----

void SetUpdateCheck(IniRun&, const IniKey&, IniValue& v) {
  // A text that matches none of the names keeps 0, a check at every start. A network copy gets 3,
  // never, whatever the file says.
  uint8_t f = 0;
  if (Network_Copy()) f = 3;
  else if (v.s == ini_texts::kNever) f = 3;
  else if (v.s == ini_texts::kWeekly) f = 1;
  else if (v.s == ini_texts::kMonthly) f = 2;
  SetUpdateCheckFrequency(f);
}
bool GetUpdateCheck(IniRun&, const IniKey&, IniValue& v) {
  switch (GetUpdateCheckFrequency()) {
    case 0: v.s = ini_texts::kEveryTimeQSStarts; break;
    case 1: v.s = ini_texts::kWeekly; break;
    case 3: v.s = ini_texts::kNever; break;
    default: v.s = ini_texts::kMonthly; break;
  }
  return true;
}

// The two texts must match exactly, in upper case; any other text leaves the mode as it was.
void SetHelpAccess(IniRun&, const IniKey&, IniValue& v) {
  if (v.s == u"CHM") SetQSHelpAccessMode(0);
  else if (v.s == u"URL") SetQSHelpAccessMode(1);
}
bool GetHelpAccess(IniRun&, const IniKey&, IniValue& v) {
  v.s = GetQSHelpAccessMode() == 1 ? u"URL" : u"CHM";
  return true;
}

// A Startup byte that a menu item mirrors (tag in arg).
void SetStartupWithMenu(IniRun& run, const IniKey& k, IniValue& v) {
  *run.Field(k.rec, k.off) = v.b ? 1 : 0;
  SetMenuItemChecked(k.arg, v.b ? 1 : 0);
}

void SetPercentagesInColumns(IniRun&, const IniKey&, IniValue& v) {
  if (v.i < 2 || v.i > 4) return;
  // The menu tags run along with the value: 2, 3 and 4 stand for the tags 105, 106 and 107.
  SetMenuItemChecked(103 + v.i, 1);
  SetDisplayWordsPerMillion(static_cast<uint8_t>(v.i));
}

// ---- concgrams ----

void SetClipboardSeparator(IniRun& run, const IniKey& k, IniValue& v) {
  // Reading index 0 of an empty string gives the zero unit, so an empty value is stored as 0, and
  // GetClipboardSeparator turns 0 into an empty text again.
  const int16_t c = static_cast<int16_t>(v.s[0]);
  std::memcpy(run.Field(k.rec, k.off), &c, 2);
}
bool GetClipboardSeparator(IniRun& run, const IniKey& k, IniValue& v) {
  uint16_t c;
  std::memcpy(&c, run.Field(k.rec, k.off), 2);
  v.s = c ? std::u16string(1, static_cast<char16_t>(c)) : u"";
  return true;
}

void SetConcgramProcedures(IniRun& run, const IniKey& k, IniValue& v) {
  const std::vector<std::u16string> items = CommaSeparatedStrings(v.s);
  // The items come in pairs, the name of a statistic and its threshold. The bound leaves out a
  // last name that has no partner.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    // Each of the 11 statistics takes 8 bytes from offset 4 on, with the flag first and a 4-byte
    // threshold four bytes later. Statistic 2 has its flag at 20 and its threshold at 24. The
    // row's own offset is not used.
    for (uint8_t stat = 0; stat <= 10; ++stat) {
      if (items[i] != RelationshipAsString(stat)) continue;
      if (!items[i + 1].empty()) {
        *run.Field(k.rec, 4 + 8u * stat) = 1;
        double threshold = 0;
        if (rt::IniTextToFloat(items[i + 1], threshold)) {  // not a number: the stored one stays
          const float f = static_cast<float>(threshold);
          std::memcpy(run.Field(k.rec, 8 + 8u * stat), &f, 4);
        }
      }
      break;
    }
  }
}
bool GetConcgramProcedures(IniRun& run, const IniKey& k, IniValue& v) {
  v.s.clear();
  for (uint8_t stat = 0; stat <= 10; ++stat) {
    if (*run.Field(k.rec, 4 + 8u * stat) == 0) continue;
    float f;
    std::memcpy(&f, run.Field(k.rec, 8 + 8u * stat), 4);
    // "." always, so that the threshold never splits the comma list.
    AddToListWithSeparatorIfNeeded(v.s, RelationshipAsString(stat) + u"," + FloatText(f, u'.'), u",");
  }
  return true;
}

// ---- media ----

void SetMediaFolder(IniRun& run, const IniKey& k, IniValue& v) {
  IniFolderChecked(v.s, 1);  // stored whether or not the check succeeded
  SetDownloadMediaFolder(v.s.c_str());
  StoreField(run, k, v);
}
// The media record's folder, or when it names none the shared media folder
// (which the factory defaults fill and reading sets to the same value).
bool GetMediaFolder(IniRun& run, const IniKey& k, IniValue& v) {
  LoadField(run, k, v);
  if (v.s.empty()) v.s = TextOf(GetDownloadMediaFolder());
  IniFolderChecked(v.s, 0);
  return true;
}

void SetMediaMethod(IniRun& run, const IniKey& k, IniValue& v) {
  *run.Field(k.rec, k.off) = v.s == u"lookup table" ? 2 : v.s == u"text filename" ? 1 : 0;
}
bool GetMediaMethod(IniRun& run, const IniKey& k, IniValue& v) {
  const uint8_t m = *run.Field(k.rec, k.off);
  v.s = m == 1 ? u"text filename" : m == 2 ? u"lookup table" : u"tag";
  return true;
}

void SetMediaExtensions(IniRun& run, const IniKey& k, IniValue& v) {
  const std::vector<std::u16string> items = CommaSeparatedStrings(v.s);
  const size_t n = std::min<size_t>(6, items.size());
  for (size_t i = 0; i < n; ++i) {
    std::u16string item = items[i];
    // A leading "*" is dropped, so "*.mp3" and ".mp3" are stored alike.
    if (!item.empty() && item[0] == u'*') item.erase(0, 1);
    IniValue one;
    one.s = Trimmed(item);
    IniKey slot = k;
    // The six slots lie 22 bytes apart, so the third begins 44 bytes after the first. Using a copy
    // of the row lets StoreField clear the slot and limit its length as for any other text.
    slot.off = static_cast<uint16_t>(k.off + 22 * i);
    StoreField(run, slot, one);
  }
}
bool GetMediaExtensions(IniRun& run, const IniKey& k, IniValue& v) {
  v.s.clear();
  for (size_t i = 0; i < 6; ++i) {
    IniValue one;
    IniKey slot = k;
    slot.off = static_cast<uint16_t>(k.off + 22 * i);
    LoadField(run, slot, one);
    if (!one.s.empty()) AddToListWithSeparatorIfNeeded(v.s, one.s, u",");
  }
  return true;
}

// ---- printing ----

void SetInColour(IniRun& run, const IniKey& k, IniValue& v) { *run.Field(k.rec, k.off) = v.b ? 0 : 1; }
bool GetInColour(IniRun& run, const IniKey& k, IniValue& v) {
  // The record holds the opposite of the key: printing in colour is kept as 0.
  v.b = *run.Field(k.rec, k.off) == 0;
  return true;
}

void SetOrientation(IniRun& run, const IniKey& k, IniValue& v) {
  if (UpperAscii(v.s[0]) == u'L') *run.Field(k.rec, k.off) = 1;
}
bool GetOrientation(IniRun& run, const IniKey& k, IniValue& v) {
  v.s = *run.Field(k.rec, k.off) == 1 ? ini_texts::kLandscape : ini_texts::kPortrait;
  return true;
}

// The first letter decides: "Inches" or "i" gives 0, and anything else, an empty text included,
// gives 1 for centimetres.
void SetUnits(IniRun& run, const IniKey& k, IniValue& v) { *run.Field(k.rec, k.off) = UpperAscii(v.s[0]) == u'I' ? 0 : 1; }
bool GetUnits(IniRun& run, const IniKey& k, IniValue& v) {
  v.s = *run.Field(k.rec, k.off) == 0 ? ini_texts::kInches : ini_texts::kCentimetres;
  return true;
}

// Reads the printer record whichever row asks. The row for the units must therefore come before
// the margins, whose default and conversion both depend on it.
uint8_t PrintUnits(IniRun& run) { return *run.Field(R::Printer, offsetof(TPrinterPrefsRec, screen_measurement_unit)); }

std::u16string MarginDefault(IniRun& run, const IniKey&) {
  return FloatText(static_cast<float>(DefaultMarginForUnits(PrintUnits(run))), u'.');
}
void SetMargin(IniRun& run, const IniKey& k, IniValue& v) {
  // Margins are kept in inches whatever the units are: with centimetres chosen, 5.08 in the file
  // is stored as 2.0, and GetMargin multiplies it back.
  const double inches = PrintUnits(run) == 0 ? v.f : v.f / inch_to_cm;
  const float f = static_cast<float>(inches);
  std::memcpy(run.Field(k.rec, k.off), &f, 4);
}
bool GetMargin(IniRun& run, const IniKey& k, IniValue& v) {
  float f;
  std::memcpy(&f, run.Field(k.rec, k.off), 4);
  v.f = Inches_To_ScreenMeasurementUnits(f, PrintUnits(run));
  return true;
}

// The stored value is the default: an absent key changes nothing.
std::u16string StoredTextDefault(IniRun& run, const IniKey& k) {
  IniValue v;
  LoadField(run, k, v);
  return v.s;
}

// ---- colours ----

bool ColourOf(const std::u16string& text, int32_t& colour) {
  // The colour is set only when the answer is true, so after an empty or unknown name the caller
  // still has its own value.
  if (text.empty()) return false;
  const std::optional<int32_t> c = ColourOfAMyColourArrayName(text);
  if (!c) {
    Log(u"unknown colour name " + text);
    return false;
  }
  colour = *c;
  return true;
}

// A colour field: only a known, non-empty name counts; written when not 0.
void SetColourField(IniRun& run, const IniKey& k, IniValue& v) {
  if (ColourOf(v.s, v.i)) StoreField(run, k, v);
}
bool GetColourField(IniRun& run, const IniKey& k, IniValue& v) {
  LoadField(run, k, v);
  if (v.i == 0) return false;
  v.s = NameOfAMyColourArrayColour(v.i);
  return true;
}

uint8_t CurrentStyle() { return rt::Global_TMSStyle(); }

std::u16string StyleDefault(IniRun&, const IniKey&) { return std::u16string(ColourStyleNames[7]); }

// The style's default colours stand before the colour keys change them.
void SetColourStyle(IniRun&, const IniKey&, IniValue& v) {
  const uint8_t style = StyleIndexFromName(v.s);
  // CurrentStyle returns this value, so the colour rows after this one change the new style. A
  // colour row placed before it would have worked on the old one.
  rt::SetGlobal_TMSStyle(style);
  SetCurrentTMSStyle(style);
  ResetToDefaultColours(style);
}
bool GetColourStyle(IniRun&, const IniKey&, IniValue& v) {
  const uint8_t style = CurrentStyle();
  // A style number outside the name table is written under the name of style 7, which keeps the
  // index in range.
  v.s = ColourStyleNames[style < kColourStyleNames ? style : 7];
  return true;
}

void SetOneColourRow(IniRun&, const IniKey& k, IniValue& v) {
  int32_t colour = 0;
  if (ColourOf(v.s, colour)) SetWordHandling1Colour(CurrentStyle(), static_cast<uint8_t>(k.arg), colour);
}
bool GetOneColourRow(IniRun&, const IniKey& k, IniValue& v) {
  const uint8_t style = CurrentStyle(), row = static_cast<uint8_t>(k.arg);
  const int32_t colour = GetWordHandling1Colour(style, row);
  // A colour equal to the style's default is left out of the file. Reading the style row puts the
  // defaults back first, so the missing key loses nothing.
  if (colour == GetWordHandling1ColourDEFAULT(style, row)) return false;
  v.s = NameOfAMyColourArrayColour(colour);
  return true;
}

void SetFourColourRow(IniRun&, const IniKey& k, IniValue& v) {
  const uint8_t style = CurrentStyle(), row = static_cast<uint8_t>(k.arg);
  const std::vector<std::u16string> items = CommaSeparatedStrings(v.s);
  // The place of an item gives its meaning: 0 and 1 are the typefaces and 2 to 5 the colours 0 to
  // 3. An empty item keeps its place and leaves that part unchanged, so ",,#FF0000" sets colour 0
  // alone.
  for (size_t i = 0; i < items.size() && i < 6; ++i) {
    if (i < 2) {
      if (!items[i].empty()) SetWordHandling4Typeface(style, row, TypefaceFromWords(items[i]));
      continue;
    }
    int32_t colour = 0;
    if (ColourOf(items[i], colour)) SetWordHandling4Colour(style, row, static_cast<uint8_t>(i - 2), colour);
  }
}
bool GetFourColourRow(IniRun&, const IniKey& k, IniValue& v) {
  const uint8_t style = CurrentStyle(), row = static_cast<uint8_t>(k.arg);
  TWordHandling4ColourRec current{}, factory{};
  GetWordHandling4ColourRecAndTypeface(style, row, &current);
  factory = current;  // bytes 18-19 are not the default's
  GetWordHandling4ColourRecAndTypefaceDEFAULT(style, row, &factory);
  // The whole record is compared, which is why it was first copied from `current`: a byte the
  // default does not fill would otherwise count as a difference and the row would be written
  // without need.
  if (std::memcmp(&current, &factory, sizeof current) == 0) return false;
  v.s = TypefaceToWords(current.typeface1) + u"," + TypefaceToWords(current.typeface2);
  for (int i = 0; i < 4; ++i) v.s += u"," + NameOfAMyColourArrayColour(current.colour[i]);
  return true;
}

void SetCloudShape(IniRun& run, const IniKey& k, IniValue& v) {
  uint8_t shape = 0;
  if (v.s == ini_texts::kRectangle) shape = 1;
  else if (v.s == ini_texts::kRoundedRectangle) shape = 2;
  else if (v.s == ini_texts::kCircle) shape = 3;
  if (shape) *run.Field(k.rec, k.off) = shape;
}
bool GetCloudShape(IniRun& run, const IniKey& k, IniValue& v) {
  switch (*run.Field(k.rec, k.off)) {
    case 1: v.s = ini_texts::kRectangle; break;
    case 2: v.s = ini_texts::kRoundedRectangle; break;
    case 3: v.s = ini_texts::kCircle; break;
    default: v.s.clear(); break;
  }
  return true;
}

// ---- folders ----

std::u16string ToolFolderDefault(IniRun&, const IniKey& k) {
  // The placeholder stays in the default and is expanded when the value is read or checked, so the
  // result follows a user folder that an earlier row has changed.
  return std::u16string(user_dir_const) + u"/" + rt::ToolName(k.tool);
}

void SetTextsFolder(IniRun&, const IniKey&, IniValue& v) {
  Log(u"texts folder is " + v.s);
  if (!IniFolderChecked(v.s, 1)) return;
  SetDefaultFolder(5, v.s.c_str());
  SetDefaultTextFolder(v.s.c_str());
}
// An empty folder (none known: no documents folder) is written empty, which
// reads back as no change; a folder that cannot be made is not written.
bool GetTextsFolder(IniRun&, const IniKey&, IniValue& v) {
  v.s = TextOf(GetDefaultTextFolder());
  return v.s.empty() || IniFolderChecked(v.s, 0);
}

void SetToolFolder(IniRun&, const IniKey& k, IniValue& v) {
  if (IniFolderChecked(v.s, 1)) SetDefaultFolder(k.tool, v.s.c_str());
}
bool GetToolFolder(IniRun&, const IniKey& k, IniValue& v) {
  v.s = TextOf(GetDefaultFolder(k.tool));
  return v.s.empty() || IniFolderChecked(v.s, 0);
}

// ---- tags ----

void SetTagDisplay(IniRun&, const IniKey&, IniValue& v) { SetTagVisibility(StringToWordListTagDisplay(v.s)); }
bool GetTagDisplay(IniRun& run, const IniKey&, IniValue& v) {
  v.s = WordListTagDisplayToString(run.text_settings.tag_visibility);
  return true;
}
void SetTagTreatmentKey(IniRun&, const IniKey&, IniValue& v) { SetTagTreatment(StringToWordListTagTreatment(v.s)); }
bool GetTagTreatmentKey(IniRun& run, const IniKey&, IniValue& v) {
  v.s = WordListTagTreatmentToString(run.text_settings.tag_treatment);
  return true;
}
void SetIgnoreTagsKey(IniRun&, const IniKey&, IniValue& v) {
  const TIgnore_tag_type t = StringToIgnoreTag_Type(Trimmed(v.s));
  SetIgnoreTags(&t);
}
bool GetIgnoreTagsKey(IniRun& run, const IniKey&, IniValue& v) {
  v.s = IgnoreTag_TypeToString(run.text_settings.ignore_tags);
  return true;
}

// ---- text characteristics ----

void SetMarker(IniRun& run, const IniKey& k, IniValue& v) {
  const std::u16string text = rt::EncodedCRLFTAB(v.s);
  // The text is cleared and then gets at most 99 units, so a zero closes the 100 units that
  // GetMarker reads.
  std::memset(run.marker.text, 0, sizeof run.marker.text);
  std::memcpy(run.marker.text, text.data(), std::min<size_t>(text.size(), 99) * 2);
  // Each marker's own text decides its automatic flag.
  run.marker.auto_process = v.s == u"auto" ? 1 : 0;
  SetStandardTextMarkers(static_cast<uint8_t>(k.arg), &run.marker);
}
bool GetMarker(IniRun& run, const IniKey& k, IniValue& v) {
  // The rows number the markers from 14 and the record from 0, so arg 16 is the third entry. Only
  // 14 and 15 can be written as "auto"; the others are written by their text.
  const TStandardTextMarkerRec& m = run.text_settings.standard_markers[k.arg - 14];
  if ((k.arg == 14 || k.arg == 15) && m.auto_process) v.s = u"auto";
  else v.s = rt::EncodedCRLFTABToReadableStr(FixedText(m.text, 100));
  return true;
}

// ---- tool sections ----

// A list the file names is also switched on for its tool, so that the
// tool's next run loads and applies it (and fails when it cannot be read).
void SetListFile(IniRun&, const IniKey& k, IniValue& v) {
  SetLemmaMatchStopFilename(k.tool, static_cast<uint8_t>(k.arg), v.s.c_str());
  SetLemmaMatchStopWanted(k.tool, static_cast<uint8_t>(k.arg), 1);
}
bool GetListFile(IniRun&, const IniKey& k, IniValue& v) {
  v.s = TextOf(GetLemmaMatchStopFilename(k.tool, static_cast<uint8_t>(k.arg)));
  return true;
}

void SetConcSort(IniRun& run, const IniKey& k, IniValue& v) {
  uint8_t* keys = run.Field(k.rec, k.off);
  // An empty value asks for the default sort, so it is taken without a warning.
  if (v.s.empty()) {
    SetConcSortToDefault(keys);
    return;
  }
  uint8_t six[6];
  SortKeysFromString(v.s, six);
  // A place whose item is not a sort name gets the key of a place without
  // a name (13, Filename), and a warning says so.
  static constexpr const char16_t* kPlaces[3] = {u"first", u"second", u"third"};
  const std::vector<std::u16string> items = CommaSeparatedStrings(v.s);
  for (size_t place = 0; place < 3; ++place) {
    keys[place] = six[place];
    // A flag of 1 means that the place was named. A place the file gives no item for takes 13
    // silently, so "R1,xx" gives the keys 6, 13, 13 and one warning, for the second place.
    if (six[3 + place] == 1 || place >= items.size()) continue;
    Warn(run, k, v.s,
         u"\"" + QuotedInWarning(items[place]) + u"\" is not a sort name; the " + kPlaces[place] + u" sort key is \"" +
             SortName(keys[place]) + u"\"");
  }
}
// All three names, also when one repeats the one before it: the reader fills
// a place without a name with 13, so a text cut at the first repeat would
// read back as another sort.
bool GetConcSort(IniRun& run, const IniKey& k, IniValue& v) {
  const uint8_t* keys = run.Field(k.rec, k.off);
  v.s = SortName(keys[0]) + u"," + SortName(keys[1]) + u"," + SortName(keys[2]);
  return true;
}

// The place in a row is the bit number, and the row picks the field through kDisplayOffsets.
// Changing the order would change the meaning of settings already stored.
constexpr const char16_t* kDisplaySets[2][5] = {
    {u"hide tagfile tags", u"hide words", u"cut spaces", u"sentence only", u"tag_string only"},
    {u"hide undefined tags", u"hide sentence tags", u"hide paragraph tags", u"hide heading tags",
     u"hide section tags"}};
constexpr uint16_t kDisplayOffsets[2] = {offsetof(TConcSettingsRec32, DisplayOptions),
                                         offsetof(TConcSettingsRec32, HideOptions)};

void SetConcDisplay(IniRun& run, const IniKey& k, IniValue& v) {
  for (const std::u16string& raw : CommaSeparatedStrings(v.s)) {
    // Each known name turns on the bit of its place: "cut spaces" is place 2 of the first row and
    // adds 4 to the display options. Names not in the table are passed over.
    const std::u16string item = Lower(raw);
    for (int set = 0; set < 2; ++set)
      for (int bit = 0; bit < 5; ++bit)
        if (item == kDisplaySets[set][bit]) *run.Field(k.rec, kDisplayOffsets[set]) |= static_cast<uint8_t>(1u << bit);
  }
}
bool GetConcDisplay(IniRun& run, const IniKey& k, IniValue& v) {
  v.s.clear();
  for (int set = 0; set < 2; ++set)
    for (int bit = 0; bit < 5; ++bit)
      if (*run.Field(k.rec, kDisplayOffsets[set]) & (1u << bit))
        AddToListWithSeparatorIfNeeded(v.s, kDisplaySets[set][bit], u",");
  return true;
}

// A pair into one 32-bit field.
void SetPair(IniRun& run, const IniKey& k, IniValue& v) {
  const char16_t sep = static_cast<char16_t>(k.arg);
  // An empty text changes nothing and is no error. A text without the separator gives a warning,
  // while one whose parts are not numbers also gives the user a notice.
  if (v.s.find(sep) == std::u16string::npos) {
    if (!v.s.empty())
      Warn(run, k, v.s, u"not two numbers separated by \"" + std::u16string(1, sep) + u"\"; the setting is unchanged");
    return;
  }
  const std::optional<int32_t> pair = TwoIntsFromString(v.s, sep);
  if (!pair) {
    NoticeToUser(IniFormat(ini_texts::kTwoNumbersAndComma, {v.s, std::u16string(1, sep)}));
    Warn(run, k, v.s, u"not two numbers separated by \"" + std::u16string(1, sep) + u"\"; the setting is unchanged");
    return;
  }
  // Four bytes are stored whatever width the row gives, since both halves belong to one 32-bit
  // field.
  std::memcpy(run.Field(k.rec, k.off), &*pair, 4);
}
bool GetPair(IniRun& run, const IniKey& k, IniValue& v) {
  int32_t pair;
  std::memcpy(&pair, run.Field(k.rec, k.off), 4);
  v.s = TwoIntsToString(pair, static_cast<char16_t>(k.arg));
  return true;
}

// Cluster sizes: the two numbers of a "-" pair into two fields of `width`
// bytes, the second `arg` bytes after the first.
void SetClusterSizes(IniRun& run, const IniKey& k, IniValue& v) {
  if (v.s.find(u'-') == std::u16string::npos) {
    if (!v.s.empty()) Warn(run, k, v.s, u"not two numbers separated by \"-\"; the setting is unchanged");
    return;
  }
  const std::optional<int32_t> pair = TwoIntsFromString(v.s, u'-');
  if (!pair) {
    NoticeToUser(IniFormat(ini_texts::kTwoNumbersAndComma, {v.s, u"-"}));
    Warn(run, k, v.s, u"not two numbers separated by \"-\"; the setting is unchanged");
    return;
  }
  // TwoIntsFromString puts the first size into the low half and the second into the high half.
  // "2-4" arrives as 0x00040002 and is taken apart into 2 and 4, each with its sign.
  int32_t first = static_cast<int16_t>(*pair & 0xFFFF);
  int32_t second = static_cast<int16_t>(static_cast<uint32_t>(*pair) >> 16);
  // A key with bounds (the sizes an index's reader takes) keeps both sizes within them.
  if (k.cond == C::Clamp && (first < k.lo || first > k.hi || second < k.lo || second > k.hi)) {
    // ConditionHolds clamps the number member of the value, which a text row does not use, so the
    // bounds have to be applied here. With bounds 2 and 8, "1-20" becomes 2 and 8.
    first = std::clamp(first, k.lo, k.hi);
    second = std::clamp(second, k.lo, k.hi);
    Warn(run, k, v.s,
         u"not from " + IntToU16(k.lo) + u" to " + IntToU16(k.hi) + u"; " + IntToU16(first) + u"-" + IntToU16(second) +
             u" is used");
  }
  // Copying the first `width` bytes of a 32-bit number gives its low part only in little-endian
  // order, as in StoreField.
  std::memcpy(run.Field(k.rec, k.off), &first, k.width);
  std::memcpy(run.Field(k.rec, k.off + k.arg), &second, k.width);
}
bool GetClusterSizes(IniRun& run, const IniKey& k, IniValue& v) {
  int32_t first = 0, second = 0;
  if (k.width == 2) {
    int16_t a, b;
    std::memcpy(&a, run.Field(k.rec, k.off), 2);
    std::memcpy(&b, run.Field(k.rec, k.off + k.arg), 2);
    first = a;
    second = b;
  } else {
    std::memcpy(&first, run.Field(k.rec, k.off), 4);
    std::memcpy(&second, run.Field(k.rec, k.off + k.arg), 4);
  }
  v.s = IntToU16(static_cast<int16_t>(first)) + u"-" + IntToU16(static_cast<int16_t>(second));
  return true;
}

// The key-word sorts the writer names, and the texts it names them by.
constexpr std::pair<uint8_t, const char16_t*> kKeywordSortTexts[] = {
    {0, u"in alphabetical order"},
    {4, u"by frequency of text words"},
    {5, u"by frequency of ref. corpus words"},
    {6, u"by keyness"},
};

// The texts the writer writes (in any case) give their sorts; any other
// text is taken by its first letter: A alphabetical, C reference corpus
// frequency, K keyness, T text frequency.
void SetKeywordSort(IniRun&, const IniKey&, IniValue& v) {
  const std::u16string written = Lower(Trimmed(v.s));
  // The writer's texts begin with "i" or "b", which the first-letter rule below does not know, so
  // they must be compared whole before it.
  for (const auto& [sort, text] : kKeywordSortTexts)
    if (written == text) {
      SetKwSort(sort);
      return;
    }
  // An empty text gives the zero unit here and, like any other letter, leaves the sort unchanged.
  switch (UpperAscii(v.s[0])) {
    case u'A': SetKwSort(0); break;
    case u'C': SetKwSort(5); break;
    case u'K': SetKwSort(6); break;
    case u'T': SetKwSort(4); break;
    default: break;
  }
}
bool GetKeywordSort(IniRun&, const IniKey&, IniValue& v) {
  v.s = kKeywordSortTexts[3].second;  // any other sort as "by keyness"
  for (const auto& [sort, text] : kKeywordSortTexts)
    if (GetKwSort() == sort) v.s = text;
  return true;
}

// A 16-bit heading width of a kind (arg).
void SetWidth(IniRun&, const IniKey& k, IniValue& v) {
  SetBaseHeadingsWidth(static_cast<uint8_t>(k.arg), static_cast<int16_t>(v.i));
}
bool GetWidth(IniRun&, const IniKey& k, IniValue& v) {
  v.i = GetBaseHeadingsWidth(static_cast<uint8_t>(k.arg));
  return true;
}

// ---- indexing ----

void SetIndexFilename(IniRun&, const IniKey&, IniValue& v) {
  std::u16string name = v.s;
  if (name.empty()) return;
  const size_t slash = name.rfind(u'/');
  const size_t dot = name.rfind(u'.');
  // The extension is added only when the last part of the path has no dot: "/a.b/index" becomes
  // "/a.b/index.tokens", while "/a/index.x" stays.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) name += u".tokens";
  name = ConvertedFilenameFromUserDirFName(name, UserFolderWithDelimiter());
  const bool is_folder = DriveAndFolderExist(name);
  const bool empty_folder = is_folder && FolderIsEmpty(name);
  // Logging only reports: whether the folder goes is the user's answer alone.
  Log(u"index file is " + name);
  if (is_folder) Log(u"- but it's a folder too!");
  if (empty_folder) Log(u"- EMPTY folder");
  if (name.empty()) {
    SetLastUsedFile(23, u"");
    return;
  }
  if (is_folder) {
    // The order of the tests matters. The user is asked only about an empty folder, the folder is
    // removed only after a yes, and only then is the name checked and taken. If one of these
    // fails, the last used name is cleared.
    std::u16string checked = name;
    if (empty_folder && AskUserYesNo(IniFormat(ini_texts::kEmptyFolderWronglyCreated, {name})) &&
        RemovedEmptyFolder(name) && IniFileFolderChecked(checked)) {
      SetLastUsedFile(23, checked.c_str());
    } else {
      SetLastUsedFile(23, u"");
    }
    return;
  }
  // A name whose folder cannot be used clears the last used file; the old name does not stay.
  SetLastUsedFile(23, IniFileFolderChecked(name) ? name.c_str() : u"");
}
bool GetIndexFilename(IniRun&, const IniKey&, IniValue& v) {
  v.s = TextOf(GetLastUsedFile(23));
  return true;
}

// ---- advanced ----

void SetSafetyLimit(IniRun&, const IniKey&, IniValue& v) {
  // The limit is kept in two places, the settings and the process-wide value in IniRuntimeValues,
  // and both must be set to stay equal.
  SetStringLoadingSafetyLimit(v.i);
  SetGlobalStringSafetyLimit(v.i);
}

void SetProxyPort(IniRun& run, const IniKey& k, IniValue& v) {
  // The file holds the port as a number and the record holds it as a text. The row is copied and
  // given the type Text, so that StoreField writes characters and not the bytes of a number.
  IniValue text;
  text.s = IntToU16(v.i);
  IniKey field = k;
  field.type = T::Text;
  StoreField(run, field, text);
}
// Written when the stored text is an integer; an empty text (no port, as
// the factory leaves it) as 0, the key's default, which reads back as no port.
bool GetProxyPort(IniRun& run, const IniKey& k, IniValue& v) {
  IniValue text;
  IniKey field = k;
  field.type = T::Text;
  LoadField(run, field, text);
  v.i = 0;
  return Trimmed(text.s).empty() || rt::IniTextToInt(text.s, v.i);
}

void SetConvertBit(IniRun& run, const IniKey& k, IniValue& v) {
  // Bits are only turned on here. A 0 in the file still has its effect because the byte starts
  // from zero when reading.
  if (v.b) *run.Field(R::Convert, 0) |= static_cast<uint8_t>(1u << k.arg);
}
bool GetConvertBit(IniRun& run, const IniKey& k, IniValue& v) {
  v.b = (*run.Field(R::Convert, 0) >> k.arg) & 1;
  return true;
}

void SetUserDll(IniRun&, const IniKey&, IniValue& v) {
  if (IniFileFolderChecked(v.s)) SetUserDLLFileName(v.s.c_str());
}

// ---- menus (the default menu module: this library has no host's menus) ----

void SetRightClickActions(IniRun&, const IniKey&, IniValue& v) {
  const std::vector<std::u16string> items = CommaSeparatedStrings(v.s);
  // An empty value leaves the marks as they are.
  if (!items.empty()) MarkPopupMenuTagsInUse(DefaultDataModuleTextorium(), &items);
}
bool GetRightClickActions(IniRun&, const IniKey&, IniValue& v) {
  v.s.clear();
  for (int32_t tag = 0; tag < kMenuStateTags; ++tag) {
    if (!GetPopupMenuTagInUse(tag)) continue;
    const std::u16string caption = MenuItemTextOfTag(DefaultDataModuleTextorium(), tag);
    if (!caption.empty()) AddToListWithSeparatorIfNeeded(v.s, caption, u",");
  }
  return true;
}

// Items "caption(tag):shortcut"; a shortcut another tag has already is not
// taken. The menus then take the stored shortcuts and check marks.
void SetMenuShortcuts(IniRun&, const IniKey&, IniValue& v) {
  TDataModuleTextorium& module = DefaultDataModuleTextorium();
  const std::vector<std::u16string> items = CommaSeparatedStrings(v.s);
  if (!items.empty()) {
    // All shortcuts go back to their defaults before the items are taken, so a menu item the file
    // does not name ends with its default. When the key has no items, the stored shortcuts stay
    // and are just applied.
    SetMenuCurrentShortcutsToDefaultValues();
    for (const std::u16string& item : items) {
      const size_t colon = item.find(u':');
      const std::u16string before = colon == std::u16string::npos ? item : item.substr(0, colon);
      const std::u16string after = colon == std::u16string::npos ? u"" : item.substr(colon + 1);
      std::u16string caption;
      // From "Copy(12):Ctrl+C" the part before the colon gives the caption "Copy" and tag 12, and
      // the part after it the shortcut. Without brackets the tag is 0 and the caption is empty.
      const int32_t tag = NameAndNumberFromString(before, caption);
      AssignedMenuShortcut(module, tag, caption, TextToShortCut(Trimmed(after)));
    }
  }
  ApplyMenuShortcutsAndChecks(module);
}
bool GetMenuShortcuts(IniRun&, const IniKey&, IniValue& v) {
  v.s.clear();
  for (int32_t tag = 0; tag < kMenuStateTags; ++tag) {
    const uint16_t shortcut = GetMenuShortcut(tag, 0);
    if (shortcut == 0) continue;
    const std::u16string caption = MenuCaptionOfTag(DefaultDataModuleTextorium(), tag);
    if (caption.empty()) continue;
    AddToListWithSeparatorIfNeeded(v.s, caption + u"(" + IntToU16(tag) + u"):" + ShortCutToText(shortcut), u",");
  }
  return true;
}

// Keys that take no setting: read and dropped.
void Dropped(IniRun&, const IniKey&, IniValue&) {}

// Dispersion divisions kept per word type at most.
constexpr int32_t kMostDispersionDivisions = 100;
// Where "max. word length" is kept in the word-list settings.
constexpr uint16_t kMaxWordLengthAt = 23;

#define QS_INI_TABLE
#include "controller/IniKeys.inc"
#undef QS_INI_TABLE

// ---- the walk ----

bool ConditionHolds(IniRun& run, const IniKey& k, IniValue& v) {
  // AtLeast, InRange and FileExists refuse a value, and the setting then stays as it was; Clamp
  // and Larger change the value and let it through. With lo 1 and hi 10, a 15 is refused by
  // InRange and becomes 10 under Clamp and AtLeastUpTo. A 0 becomes 1 under Clamp and Larger and
  // is refused by AtLeast and AtLeastUpTo.
  switch (k.cond) {
    case C::None: return true;
    case C::IfNetwork: return Network_Copy();
    case C::IfLocal: return !Network_Copy();
    case C::NotEmpty: return !v.s.empty();
    case C::AtLeast: return v.i >= k.lo;
    case C::AtLeastUpTo:
      if (v.i < k.lo) return false;
      v.i = std::min(v.i, k.hi);
      return true;
    case C::InRange: return v.i >= k.lo && v.i <= k.hi;
    case C::Clamp: v.i = std::clamp(v.i, k.lo, k.hi); return true;
    case C::Larger: v.i = std::max(v.i, k.lo); return true;
    case C::FileExists: return DriveAndFileExist(v.s);
  }
  return true;
}

bool IsIniBool(const std::u16string& text) {
  const std::u16string t = Lower(text);
  return t == u"0" || t == u"1" || t == u"true" || t == u"false";
}

// The warnings for a number or Boolean given in the file that the reader
// does not take as it stands (the value v holds what the reader made of it).
void CheckValueRead(IniRun& run, const IniKey& k, const std::u16string& raw, const std::u16string& def,
                    const IniValue& v) {
  // These two only receive the result of a trial parse. What counts is whether it succeeds, since
  // v already holds the value that will be used.
  int32_t i = 0;
  double f = 0;
  switch (k.type) {
    case T::Bool:
      if (!IsIniBool(raw)) Warn(run, k, raw, u"not 0 or 1; the default " + def + u" is used");
      break;
    case T::Int:
      if (!rt::IniTextToInt(raw, i)) Warn(run, k, raw, u"not a whole number; the default " + def + u" is used");
      break;
    case T::Float:
    case T::FloatFmt:
      if (!rt::IniTextToFloat(raw, f)) Warn(run, k, raw, u"not a number; the default " + def + u" is used");
      break;
    default: break;
  }
  if (k.type != T::Int) return;
  // The number has not yet been limited here, so these messages foretell what ConditionHolds does
  // next. A condition changed there needs the same change here.
  switch (k.cond) {
    case C::AtLeast:
      if (v.i < k.lo) Warn(run, k, raw, u"less than " + IntToU16(k.lo) + u"; the setting is unchanged");
      break;
    case C::AtLeastUpTo:
      if (v.i < k.lo) Warn(run, k, raw, u"less than " + IntToU16(k.lo) + u"; the setting is unchanged");
      if (v.i > k.hi) Warn(run, k, raw, u"more than " + IntToU16(k.hi) + u"; " + IntToU16(k.hi) + u" is used");
      break;
    case C::InRange:
      if (v.i < k.lo || v.i > k.hi)
        Warn(run, k, raw, u"not from " + IntToU16(k.lo) + u" to " + IntToU16(k.hi) + u"; the setting is unchanged");
      break;
    case C::Clamp:
      if (v.i < k.lo || v.i > k.hi)
        Warn(run, k, raw, u"not from " + IntToU16(k.lo) + u" to " + IntToU16(k.hi) + u"; " +
                              IntToU16(std::clamp(v.i, k.lo, k.hi)) + u" is used");
      break;
    case C::Larger:
      if (v.i < k.lo) Warn(run, k, raw, u"less than " + IntToU16(k.lo) + u"; " + IntToU16(k.lo) + u" is used");
      break;
    default: break;
  }
  // A number kept in one byte or 16 bits is stored as its low bits, as the
  // setting has always been stored; say what that makes of it.
  if (k.cond == C::None && (k.width == 1 || k.width == 2)) {
    const bool is_signed = k.rec == R::None;  // a setter's 16-bit argument
    const int64_t bits = 8 * k.width;
    const int64_t lo = is_signed ? -(int64_t{1} << (bits - 1)) : 0;
    const int64_t hi = is_signed ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
    if (v.i < lo || v.i > hi) {
      // Works out what the narrow field will hold. In a one-byte record field 300 leaves 44. For a
      // setter's 16-bit argument 40000 is above 32767, so it is reported as 40000 - 65536 =
      // -25536.
      const uint32_t low = static_cast<uint32_t>(v.i) & static_cast<uint32_t>((int64_t{1} << bits) - 1);
      const int64_t stored = is_signed && low > static_cast<uint32_t>(hi) ? int64_t{low} - (int64_t{1} << bits) : low;
      std::u16string what = u"not from " + IntToU16(lo) + u" to " + IntToU16(hi) + u" (it is kept in " +
                            (k.width == 1 ? u"one byte" : u"16 bits") + u"); it is stored as " + IntToU16(stored);
      if (k.rec == R::Wordlist && k.off == kMaxWordLengthAt && stored == 0)
        what += u", which makes every word too long: each is counted as \"+\"";
      Warn(run, k, raw, what);
    }
  }
}

void ReadKey(IniRun& run, const IniKey& k) {
  run.Know(SectionName(k.sec), KeyName(k));  // known in either mode and either installation
  if (k.flags & kNoRead) return;
  IniValue none;
  // The installation is tested before the default is worked out or the file is asked. This test
  // does not look at a value, so an empty one is passed.
  if ((k.cond == C::IfNetwork || k.cond == C::IfLocal) && !ConditionHolds(run, k, none)) return;
  const std::u16string section = SectionName(k.sec), key = KeyName(k);
  // A computed default is worked out at this point of the walk and sees what earlier rows have
  // stored, as MarginDefault needs for the units.
  const std::u16string def = k.deffn ? k.deffn(run, k) : std::u16string(k.def ? k.def : u"");
  TMyMemIniFile& ini = *run.ini;
  const bool given = ini.ValueExists(section, key);
  IniValue v;
  switch (k.type) {
    // Only the text "1" makes a default true; a row with "true" as its default would start as
    // false.
    case T::Bool: v.b = ini.ReadBool(section, key, def == u"1"); break;
    case T::Int: {
      int32_t d = 0;
      rt::IniTextToInt(def, d);
      v.i = ini.ReadInteger(section, key, d);
      break;
    }
    case T::Float:
    case T::FloatFmt: {
      double d = 0;
      rt::IniTextToFloat(def, d);
      v.f = ini.ReadFloat(section, key, d);
      break;
    }
    case T::Path:
      // An absent key gives the default; a key given with an empty value is
      // no path (so that an empty setting the writer wrote reads back empty).
      v.s = ini.ReadString(section, key, def);
      if (!v.s.empty()) v.s = ConvertedUserFolderInFilename(v.s, UserFolderWithDelimiter(), 0);
      break;
    case T::Text:
    case T::Colour:
      v.s = ini.ReadString(section, key, def);
      break;
    case T::Step:
      return;
  }
  // Only a key that stands in the file can cause a warning; a default is taken silently. The value
  // is read again as text, because v holds the converted form and the warning quotes the file.
  // This must come before ConditionHolds, which may change v.
  if (given) {
    const std::u16string raw = ini.ReadString(section, key, u"");
    CheckValueRead(run, k, raw, def, v);
    if (k.cond == C::FileExists && !v.s.empty() && !DriveAndFileExist(v.s))
      Warn(run, k, raw, u"no such file; the setting is unchanged");
  }
  if (!ConditionHolds(run, k, v)) return;
  // A row with a set hook does not store its field here; the hook has to do that itself if the
  // field is to change.
  if (k.set) k.set(run, k, v);
  else StoreField(run, k, v);
}

void WriteKey(IniRun& run, const IniKey& k) {
  if (k.flags & kNoWrite) return;
  IniValue v;
  if ((k.cond == C::IfNetwork || k.cond == C::IfLocal) && !ConditionHolds(run, k, v)) return;
  if (k.get) {
    // The old entries were cleared before the walk, so a key left out here is absent from the new
    // file and reads back as its default.
    if (!k.get(run, k, v)) return;
  } else {
    LoadField(run, k, v);
  }
  const std::u16string section = SectionName(k.sec), key = KeyName(k);
  TMyMemIniFile& ini = *run.ini;
  switch (k.type) {
    case T::Bool: ini.WriteBool(section, key, v.b); break;
    case T::Int: ini.WriteInteger(section, key, v.i); break;
    case T::Float:
      // A float of 0.1 is about 0.10000000149 as a double, so a 4-byte field is written as the
      // shortest text of the float and reads back as the same value.
      if (k.width == 4) ini.WriteString(section, key, FloatText(static_cast<float>(v.f), rt::SystemDecimalSeparator()));
      else ini.WriteFloat(section, key, v.f);
      break;
    case T::FloatFmt: ini.WriteString(section, key, FormattedFloat(v.f, k.arg)); break;
    case T::Path:
      // A path inside the user folder goes out with the placeholder, so read back under another
      // user folder it points to the matching place there.
      ini.WriteString(section, key, ConvertedUserFolderInFilename(v.s, UserFolderWithDelimiter(), 1));
      break;
    case T::Text:
    case T::Colour: ini.WriteString(section, key, v.s); break;
    case T::Step: break;
  }
}

// The edit distance of two names without regard to case.
size_t NameDistance(const std::u16string& a, const std::u16string& b) {
  const std::u16string x = Lower(a), y = Lower(b);
  // One row of the usual edit-distance table is enough: before round i, row[j] is the distance
  // from the first i - 1 units of x to the first j units of y. "colour" and "color" are 1 apart.
  // The work grows with the product of the two lengths, which is why WarnUnknownNames leaves out
  // long names.
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      // The old value is saved before it is overwritten, because the next column needs it as its
      // upper-left neighbour.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[y.size()];
}

// The name of `names` nearest to `name`.
std::u16string NearestName(const std::u16string& name, const std::vector<std::u16string>& names) {
  std::u16string best;
  size_t best_distance = SIZE_MAX;
  for (const std::u16string& n : names) {
    const size_t d = NameDistance(name, n);
    // The strict comparison keeps the first of several equally near names. An empty list gives an
    // empty name.
    if (d < best_distance) {
      best_distance = d;
      best = n;
    }
  }
  return best;
}

// Warns for each section and key of the file that the reader does not know,
// naming the nearest known one (nothing of them is read). Past the first
// few, the rest are only counted: a file of many unknown keys gives a few
// lines, not one per key.
void WarnUnknownNames(IniRun& run) {
  constexpr size_t kLongestName = 200;  // longer names are not compared
  constexpr size_t kMostNamed = 20;
  size_t unknown = 0;
  const auto note = [&](const std::u16string& what) {
    if (++unknown <= kMostNamed) run.warnings.push_back(what);
  };
  std::vector<std::u16string> sections;
  // Know folded the section names to lower case; upper case brings back the form in which the file
  // has them.
  for (const auto& entry : run.known) sections.push_back(rt::UpperCased(rt::kDefaultLCID, entry.first));
  for (const std::u16string& section : run.ini->SectionNames()) {
    const auto known = run.known.find(Lower(section));
    if (known == run.known.end()) {
      // Past the limit a name is counted without building its message or measuring distances,
      // which is the costly part in a file with many unknown names.
      if (unknown >= kMostNamed) {
        ++unknown;
        continue;
      }
      std::u16string what =
          run.file_name + u": [" + QuotedInWarning(section) + u"]: not a known section; nothing of it is read";
      if (section.size() <= kLongestName)
        what += u" (the nearest known section is [" + NearestName(section, sections) + u"])";
      note(what);
      continue;
    }
    // The set keeps each lookup short however many keys the section has. The list in `known` still
    // holds the original spellings for NearestName.
    std::unordered_set<std::u16string> keys;
    for (const std::u16string& key : known->second) keys.insert(Lower(key));
    for (const std::u16string& key : run.ini->KeyNames(section)) {
      if (keys.count(Lower(key))) continue;
      if (unknown >= kMostNamed) {
        ++unknown;
        continue;
      }
      std::u16string what = run.file_name + u": [" + QuotedInWarning(section) + u"] " + QuotedInWarning(key) +
                            u": not a known key of this section; it is not read";
      if (key.size() <= kLongestName)
        what += u" (the nearest known key is \"" + NearestName(key, known->second) + u"\")";
      note(what);
    }
  }
  // With 25 unknown names there are 20 single warnings and one that speaks of 5 more.
  if (unknown > kMostNamed)
    run.warnings.push_back(run.file_name + u": " + IntToU16(static_cast<int64_t>(unknown - kMostNamed)) +
                           u" more unknown sections or keys; none of them is read");
}

void Walk(IniRun& run) {
  // Rows run strictly in table order in both modes. Steps must enclose the keys of their record,
  // and some keys need earlier ones: margins the units, colours the style, and placeholders the
  // user folder.
  for (const IniKey& k : kIniKeys) {
    if (k.type == T::Step) k.step(run, k);
    else if (run.reading()) ReadKey(run, k);
    else WriteKey(run, k);
  }
}

std::optional<std::u16string>& ChosenIniFile() {
  // Starts without a value, which means that no file has been chosen and IniFileInUse falls back
  // to the controller's own.
  static std::optional<std::u16string> chosen;
  return chosen;
}

std::vector<std::u16string>& LastIniWarnings() {
  // Kept outside the run so that the warnings outlast it. IniReadWarnings returns a reference to
  // this list, so a caller that needs them after another read must copy them.
  static std::vector<std::u16string> warnings;
  return warnings;
}

bool ReadOrWrite(std::u16string& file_name, uint8_t mode) {
  // Writing leaves the warnings of the last read in place.
  if (mode == 1) LastIniWarnings().clear();
  IniRun run;
  run.mode = mode == 1 ? 1 : 0;
  run.file_name = file_name;
  // The placeholder expands to this folder, so it has to be set before the walk. It is set even if
  // the file then proves to be missing or unreadable, and a network folder row may change it
  // later.
  SetUserReadWriteFolder(FolderOfFile(file_name).c_str());
  Log(u"ini_file_name now open & being read is " + file_name);
  if (run.reading()) {
    struct stat st {};
    if (::stat(rt::PathToUtf8(file_name).c_str(), &st) != 0) {
      NoticeToUser(IniFormat(ini_texts::kFailedToFindIni, {file_name}));
      return false;
    }
    run.ini = std::make_unique<TMyMemIniFile>(file_name);
    if (!run.ini->Loaded()) {
      // Not a settings file (a FIFO, a device, a folder, too large): named
      // in a warning; the settings stay as they were.
      LastIniWarnings().push_back(run.ini->Error() + u"; it is not read");
      NoticeToUser(run.ini->Error());
      return false;
    }
    Log(Network_Copy() ? u"network drive" : u"local installation");
  } else {
    run.ini = std::make_unique<TMyMemIniFile>(file_name);
    // The backup has to come before Clear, which drops the entries taken from the old file. The
    // walk then writes the keys afresh, so entries the table does not know are not carried into
    // the new file.
    run.ini->SaveABackup();
    run.ini->Clear();
    // Taken once before the walk, so that the tag and marker getters write from the same state.
    GetTextSettings(&run.text_settings);
    const std::u16string version_section = rt::UpperCased(rt::kDefaultLCID, ini_texts::kTextoriumTools);
    run.ini->WriteString(version_section, u"version", u"7");
    run.ini->WriteString(version_section, u"defaults saved", TodayText());
  }
  if (run.reading()) {
    // The section the write mode adds: known, never read.
    const std::u16string version_section = rt::UpperCased(rt::kDefaultLCID, ini_texts::kTextoriumTools);
    run.Know(version_section, u"version");
    run.Know(version_section, u"defaults saved");
  }
  Walk(run);
  if (run.reading()) {
    WarnUnknownNames(run);
    // The warnings are handed over only after the whole walk. An exception on the way leaves the
    // list empty, although some settings may already have changed.
    LastIniWarnings() = std::move(run.warnings);
  }
  if (!run.reading() && !run.ini->UpdateFile()) {
    const std::string why = rt::LastSafeFileFailure();
    NoticeToUser(u"could not write " + file_name + (why.empty() ? u"" : u": " + rt::Utf8ToUtf16(why)));
    return false;
  }
  // The caller's name changes only on success. After a switch to another folder's file it is the
  // name of the file that the later rows were read from.
  file_name = run.file_name;
  return true;
}

}  // namespace

bool ReadOrWriteIniSettings(std::u16string& file_name, uint8_t mode) {
  // What earlier rows have stored stays stored when a later one throws; nothing is rolled back,
  // and false is the sign that the walk did not finish.
  try {
    return ReadOrWrite(file_name, mode);
  } catch (const std::exception& e) {
    NoticeToUser(u"initialisation file: " + rt::Utf8ToUtf16(e.what()));
  } catch (...) {
    NoticeToUser(u"initialisation file: unexpected failure");
  }
  return false;
}

void ChooseIniFile(const std::optional<std::u16string>& file_name) { ChosenIniFile() = file_name; }

std::optional<std::u16string> IniFileInUse() {
  // A chosen file comes before the one in the documents folder, and its existence is not tested
  // here.
  if (ChosenIniFile()) return ChosenIniFile();
  return ControllerIniFileName();
}

const std::vector<std::u16string>& IniReadWarnings() { return LastIniWarnings(); }

// Looks only at the structure of the lines and returns a message for the first bad one, or nothing
// when the whole file is well formed. Unknown names and bad values are left to the reader's
// warnings.
std::optional<std::u16string> IniFileSyntaxError(const std::u16string& file_name) {
  std::string bytes;
  {
    std::ifstream in(rt::PathToUtf8(file_name), std::ios::binary);
    if (!in) return file_name + u": cannot be read";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() > rt::kMaxIniFileBytes) return file_name + u": larger than 16 MiB";
  }
  // The structure only needs ASCII: UTF-16 is taken unit by unit, any 8-bit
  // encoding byte by byte (its non-ASCII bytes never mark a structure).
  std::u16string text;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    // The mark at the start tells the byte order: after FF FE the low byte comes first, so 5B 00
    // is "[". A single byte left at the end is ignored.
    const bool le = b[0] == 0xFF;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(le ? (b[i] | b[i + 1] << 8) : (b[i] << 8 | b[i + 1])));
  } else {
    // A UTF-8 byte order mark is passed over, or the first line would not begin with "[" and would
    // be reported.
    const size_t start = bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    for (size_t i = start; i < bytes.size(); ++i) text.push_back(b[i]);
  }
  bool in_section = false;
  size_t line_number = 0;
  // When the last line has no line end, pos becomes one more than the size and the loop stops.
  // After a final line end there is one more round with an empty line, which is skipped.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    ++line_number;
    const std::u16string line = Trimmed(text.substr(pos, end - pos));
    // CR LF ends one line.
    pos = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    const std::u16string where = file_name + u" line " + IntToU16(static_cast<int32_t>(line_number)) + u": ";
    if (line[0] == u'[') {
      // The length test refuses "[]", which has its brackets but no name.
      if (line.back() != u']' || line.size() < 3) return where + u"a section name needs \"[NAME]\"";
      in_section = true;
      continue;
    }
    const size_t eq = line.find(u'=');
    // "=x" is refused like a line without "=", because nothing is left of the key after trimming.
    if (eq == std::u16string::npos || Trimmed(line.substr(0, eq)).empty())
      return where + u"not \"[SECTION]\", \"key=value\" or a comment";
    if (!in_section) return where + u"a key before the first [SECTION]";
  }
  return std::nullopt;
}

bool ReadControllerIniSettings() {
  std::optional<std::u16string> name = IniFileInUse();
  // user-dirs.dirs that is not a settings file was skipped when the
  // documents folder was looked up: said first.
  const std::u16string user_dirs = ChosenIniFile() ? std::u16string() : rt::UserDirsWarning();
  // Must be called after the read, which clears the list at its start; added earlier, the line
  // would be lost. Inserting at the front puts it before the warnings about the file.
  const auto say_user_dirs = [&user_dirs] {
    if (!user_dirs.empty()) LastIniWarnings().insert(LastIniWarnings().begin(), user_dirs);
  };
  if (!name) {
    // No read takes place on this path, so the warnings of an earlier one have to be removed here.
    LastIniWarnings().clear();
    say_user_dirs();
    NoticeToUser(IniFormat(ini_texts::kFailedToFindIni, {u"(no documents folder)"}));
    return false;
  }
  // The call may change the name to another folder's file, and the syntax check below then looks
  // at that one.
  const bool read = ReadOrWriteIniSettings(*name, 1);
  say_user_dirs();
  // A line the reader skips is named too (a file a host chose was checked
  // before it was chosen).
  if (read && !ChosenIniFile()) {
    // IniFileSyntaxError stops at the first bad line, so at most one line is named here even if
    // the file has several.
    if (const std::optional<std::u16string> why = IniFileSyntaxError(*name))
      LastIniWarnings().push_back(*why + u"; the line is skipped");
  }
  return read;
}

}  // namespace qs
