// The values and small conversions that the initialisation file relies on and
// that are ours to choose: the user-folder placeholder and its expansion,
// forced folders, colour names, sort names, tag display and treatment texts,
// ignore-tag texts, print margins and units, list case sensitivity, the
// network-installation switch, the string safety limit and the texts of the
// resource strings that name keys and choices.
//
//   placeholder    "%USER_FOLDER%" stands for the user read/write folder. On
//                  reading, a value that begins with it gets the folder in
//                  its place; on writing, a value that begins with the folder
//                  and "/" gets the placeholder and "/" instead.
//   folders        an absolute path is a folder on a valid drive; "\\..."
//                  (a network path of the other platform) and relative paths
//                  are not.
//   colours        the web colour names that tag files use ("Light Blue",
//                  any case, spaces ignored) and "#RRGGBB"; written as
//                  "#RRGGBB". Red is the low byte of a colour value.
//   sort names     31 names: keys 0-10 "L5" ... "L1", "Centre", "R1" ... "R5"
//                  (span positions 45-55), then the names of keys 11-30.
//   tag display    0 "hide tags", 1 "show tags"; other texts give 1.
//   tag treatment  the captions of menu tags 219-221 and 223 for 0-3 ("tags
//                  hidden", "tags as prefix", "tags as suffix", "words
//                  hidden"); other texts give 1.
//   ignore tags    "<*>": the start symbol is the text before "*", the end
//                  symbol the text after it, each at most 5 units.
//   margins        1 inch or 2.54 cm by default; stored in inches.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/WorkbookExport.h"
#include "settings/SettingsBlock.h"

namespace qs {

// ---- user-folder placeholder -------------------------------------------------

inline constexpr char16_t user_dir_const[] = u"%USER_FOLDER%";

// direction 0: a leading placeholder becomes `folder` (which ends with "/",
// so a following "/" is not doubled); direction 1: a leading `folder` (with
// its "/") becomes the placeholder and "/". Anything else is returned as is.
std::u16string ConvertedUserFolderInFilename(const std::u16string& name, const std::u16string& folder,
                                             int direction);
// A file name with the placeholder expanded (direction 0).
std::u16string ConvertedFilenameFromUserDirFName(const std::u16string& name, const std::u16string& folder);

// The folder with a trailing "/" (unless empty or ending with one).
std::u16string WithTrailingDelimiter(const std::u16string& folder);
// Without trailing "/" (except "/" itself).
std::u16string WithoutTrailingDelimiter(const std::u16string& folder);
// The folder part of a file name, without a trailing "/" ("" when none).
std::u16string FolderOfFile(const std::u16string& name);

// ---- folders -------------------------------------------------------------------

// Whether a folder setting can be used: an absolute path that is a folder
// or does not exist yet (a run that writes a result into it makes it then).
// False for an empty text, a network path ("\\...") or a relative path, and
// for a path that exists as something else. Nothing is made: reading or
// writing settings makes no folder.
bool FolderCanBeMade(const std::u16string& folder);
bool DriveAndFileExist(const std::u16string& name);  // a regular file
bool DriveAndFolderExist(const std::u16string& name);
bool FolderIsEmpty(const std::u16string& folder);
bool RemovedEmptyFolder(const std::u16string& folder);

// ---- installation --------------------------------------------------------------

// True when the suite runs as a network installation: never on this
// platform, but tests may switch it.
bool Network_Copy();
void SetNetworkCopy(bool on);

// The running program's full path and its folder with a trailing "/".
std::u16string RunningProgramPath();
std::u16string RunningProgramFolder();

// The process-wide string loading safety limit (5000 until set).
int32_t GlobalStringSafetyLimit();
void SetGlobalStringSafetyLimit(int32_t limit);

// ---- colours --------------------------------------------------------------------

std::optional<int32_t> ColourOfAMyColourArrayName(const std::u16string& name);
std::u16string NameOfAMyColourArrayColour(int32_t colour);

// ---- sort names -------------------------------------------------------------------

inline constexpr int kSortNameCount = 31;  // the vedivarance sort keys (vedivarance/SortKeyNames.h)
const std::u16string& SortName(int key);  // empty outside 0-30
// The default vedivarance sort: keys 6, 7, 8 (R1, R2, R3).
void SetConcSortToDefault(uint8_t keys[3]);

// ---- tag texts -------------------------------------------------------------------

std::u16string WordListTagDisplayToString(uint8_t display);
uint8_t StringToWordListTagDisplay(const std::u16string& text);
std::u16string WordListTagTreatmentToString(uint8_t treatment);
uint8_t StringToWordListTagTreatment(const std::u16string& text);
settings::TIgnore_tag_type StringToIgnoreTag_Type(const std::u16string& text);
std::u16string IgnoreTag_TypeToString(const settings::TIgnore_tag_type& tags);

// ---- print units ------------------------------------------------------------------

inline constexpr double inch_to_cm = 2.54;
// units 0 inches, 1 centimetres.
double DefaultMarginForUnits(uint8_t units);
double Inches_To_ScreenMeasurementUnits(double inches, uint8_t units);

// ---- list case sensitivity ----------------------------------------------------------

inline uint8_t BooleanToCaseSensitivity(bool b) { return b ? 1 : 0; }
inline bool CaseSensitivityToBoolean(uint8_t v) { return v != 0; }

// ---- small text routines -------------------------------------------------------------

// Items between "," (each trimmed of outer spaces); none for an empty text.
std::vector<std::u16string> CommaSeparatedStrings(const std::u16string& text);
// list + separator + item, the separator only when list is not empty.
void AddToListWithSeparatorIfNeeded(std::u16string& list, const std::u16string& item,
                                    const std::u16string& separator);
// Every double quote removed.
std::u16string DoubleQuotesRemoved(const std::u16string& text);
// Outer spaces, tabs and line ends removed.
std::u16string Trimmed(const std::u16string& text);
// Each "%s" of the format replaced by the next argument.
std::u16string IniFormat(std::u16string_view format, std::initializer_list<std::u16string> args);
// Today's local date as "yyyy-mm-dd".
std::u16string TodayText();

// ---- resource texts -------------------------------------------------------------------

namespace ini_texts {
inline constexpr char16_t kTextoriumTools[] = u"Textorium Tools";
inline constexpr char16_t kEveryTimeQSStarts[] = u"every time the suite starts";
inline constexpr char16_t kWeekly[] = u"weekly";
inline constexpr char16_t kMonthly[] = u"monthly";
inline constexpr char16_t kNever[] = u"never";
inline constexpr char16_t kSpecificMutualInfo[] = u"specific mutual information";
inline constexpr char16_t kLandscape[] = u"Landscape";
inline constexpr char16_t kPortrait[] = u"Portrait";
inline constexpr char16_t kInches[] = u"Inches";
inline constexpr char16_t kCentimetres[] = u"Centimetres";
inline constexpr char16_t kRectangle[] = u"rectangle";
inline constexpr char16_t kRoundedRectangle[] = u"rounded rectangle";
inline constexpr char16_t kCircle[] = u"circle";
inline constexpr char16_t kTexts[] = u"texts";
// The key of the tags-to-keep file is the export's file-name label.
inline constexpr const char16_t* kFilename = kQSFilename;
inline constexpr char16_t kTagsToIgnore[] = u"tags to ignore";
inline constexpr char16_t kFailedToFindIni[] = u"could not find the initialisation file %s";
inline constexpr char16_t kTwoNumbersAndComma[] = u"\"%s\": two whole numbers separated by \"%s\" are needed";
inline constexpr char16_t kFolderNotFound[] = u"folder %s not found";
inline constexpr char16_t kEmptyFolderWronglyCreated[] =
    u"the empty folder %s wrongly created by an earlier version of Textorium";
}  // namespace ini_texts

}  // namespace qs
