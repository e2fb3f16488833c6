// The settings accessors whose behaviour differs from their family: value
// rules, side effects on other settings, the text setters with their own
// clearing or defaults, menus, per-tool setters without a change test, the
// log switches and the tool-window notices to the controller.
#include <algorithm>
#include <string>

#include "platform/message_sink.h"
#include "setstore7.h"
#include "settings/AccessorsCore.h"
#include "settings/SetstoreLog.h"
#include "settings/SupportRoutines.h"

using namespace qs::settings::accessors;  // NOLINT: helpers read best unqualified
namespace layout = qs::settings::layout;

namespace {

// Both notices are sent by PostToController with the tool and the window as their parameters, so
// the receiver tells a new window from a gone one by the message number alone.
constexpr uint32_t kNewToolWindowMessage = qs::rt::WM_USER + 611;
constexpr uint32_t kToolWindowGoneMessage = qs::rt::WM_USER + 612;
// SetNewWnd drops this tool number, so the controller gets no notice about its own window.
constexpr uint8_t kControllerTool = 16;

// The standard text marker text that turns on automatic sentence ends.
constexpr char16_t kAutoMarker[] = u"auto";

// The text settings' complex-script byte from the locale identifier at
// offset 4 of the stored record.
void StoreComplexScript(uint8_t* b) {
  // Must run after the new record or language is in the block, since it reads the identifier from
  // there. The byte lies inside TextSettings, so the value a caller supplied for it in a whole
  // record is replaced.
  const auto lcid = LoadAt<uint32_t>(b, QS_OFF(TextSettings.lang.lcid));
  StoreAt<uint8_t>(b, QS_OFF(TextSettings.complex_script),
                   qs::settings::IsComplexScriptLanguage(lcid) ? 1 : 0);
}

// Copies at most 260 units and a 0 into a path field, no change test.
void StorePath(uint8_t* field, const char16_t* text) { CopyText(field, layout::kPathUnits, text); }

// The extension of the file name: from the last dot after the last folder
// delimiter ("/" or "\"); empty when there is none.
std::u16string_view Extension(const char16_t* name) {
  // The view returned points into name, so it lives no longer than the caller's text. A null name
  // is treated as empty.
  const std::u16string_view text(name ? name : u"");
  const size_t folder_end = text.find_last_of(u"/\\");
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  // A dot in a folder name does not count: "a.b\list" gives an empty extension, while
  // "a.b\list.kdb" gives ".kdb".
  if (folder_end != std::u16string_view::npos && dot < folder_end) return {};
  return text.substr(dot);
}

// 0 means an unknown kind and callers test for it, so neither of these fields may ever be placed
// at the very start of the block.
size_t LastUsedFileOffset(uint8_t kind) {
  if (kind == 2) return QS_OFF(LastUsedFileKind2);
  if (kind == 23) return QS_OFF(LastUsedFileKind23);
  return 0;
}

// Uses 0 for an unknown kind in the same way; the getter and the setter each turn it into their
// own answer.
size_t BaseHeadingsWidthOffset(uint8_t kind) {
  switch (kind) {
    case 0: return QS_OFF(BaseHeadingsWidth0);
    case 1: return QS_OFF(BaseHeadingsWidth1);
    case 2: return QS_OFF(BaseHeadingsWidth2);
    default: return 0;
  }
}

// Any nonzero use_default picks the default table. The tag is not checked here, and a negative one
// would become a huge offset, so callers test MenuTagInRange first.
size_t MenuShortcutOffset(int32_t tag, uint8_t use_default) {
  const size_t table = use_default ? QS_OFF(MenuDefaultShortcuts) : QS_OFF(MenuCurrentShortcuts);
  return table + static_cast<size_t>(tag) * sizeof(qs::settings::TShortcut);
}

bool MenuTagInRange(int32_t tag) { return InRange(tag, 0, layout::kMenuTagCount); }

void PostToController(const char* export_name, uint32_t message, uint8_t tool, uint32_t window) {
  const uint8_t* b = BlockFor(export_name);
  if (!b) return;
  // The controller's window is read from the block at each call, so a notice goes to the window
  // registered at that moment. With none registered the notice is dropped, and the caller is not
  // told.
  const auto controller = LoadAt<uint32_t>(b, QS_OFF(ShellWnd));
  if (controller == 0) return;
  GuardedVoid(export_name, [&] { qs::rt::PostMessage(controller, message, tool, window); });
}

}  // namespace

extern "C" {

// ---- values whose setters differ

uint8_t SetDisplayWordsPerMillion(uint8_t value) {
  uint8_t* b = BlockFor("SetDisplayWordsPerMillion");
  // Only 2, 3 and 4 are accepted. Other values return 0 and keep the old setting, which looks the
  // same to the caller as setting an equal value.
  if (!b || value < 2 || value > 4) return 0;
  return ChangeAt<uint8_t>(b, QS_OFF(DisplayWordsPerMillion), value);
}

// The only setter here that can lower this flag; SetMenuItemChecked raises it whenever a tick
// changes.
void SetMenuAltered(uint8_t value) {
  if (uint8_t* b = BlockFor("SetMenuAltered")) StoreAt<uint8_t>(b, QS_OFF(MenuAltered), value);
}

void SetCallingTool(uint8_t value) {
  if (uint8_t* b = BlockFor("SetCallingTool")) StoreAt<uint8_t>(b, QS_OFF(CallingTool), value);
}

// There is no change test, so 1 means "stored" and not "changed", and 0 means that no block is
// mapped. SetCutLowCase and SetIsDoublingWords answer in the same way.
uint8_t SetHitlinerParam(uint8_t value) {
  uint8_t* b = BlockFor("SetHitlinerParam");
  if (!b) return 0;
  StoreAt<uint8_t>(b, QS_OFF(HitlinerParam), value);
  return 1;
}

uint8_t SetCutLowCase(uint8_t value) {
  uint8_t* b = BlockFor("SetCutLowCase");
  if (!b) return 0;
  StoreAt<uint8_t>(b, QS_OFF(CutLowCase), value);
  return 1;
}

uint8_t SetIsDoublingWords(uint8_t value) {
  uint8_t* b = BlockFor("SetIsDoublingWords");
  if (!b) return 0;
  StoreAt<uint8_t>(b, QS_OFF(IsDoublingWords), value);
  return 1;
}

uint8_t SetLogging(uint8_t value) {
  uint8_t* b = BlockFor("SetLogging");
  if (!b) return 0;
  StoreAt<uint8_t>(b, QS_OFF(Logging), value);
  // Called even if the stored byte already had this value, so the log's own switch follows every
  // call. Any nonzero value turns keeping on, while the block stores the byte as given.
  qs::settings::SetstoreLog().SetKeeping(value != 0);
  return 1;
}

// Takes no value and can only raise the flag, as do the two functions after it.
void SetColoursDone(void) {
  if (uint8_t* b = BlockFor("SetColoursDone")) StoreAt<uint8_t>(b, QS_OFF(ColoursDone), 1);
}

void SetDefDirDone(void) {
  if (uint8_t* b = BlockFor("SetDefDirDone")) StoreAt<uint8_t>(b, QS_OFF(DefDirDone), 1);
}

void SetAllSettingsDone(void) {
  if (uint8_t* b = BlockFor("SetAllSettingsDone")) StoreAt<uint8_t>(b, QS_OFF(AllSettingsDone), 1);
}

void IncTimesEndOfTextHeaderCut(void) {
  uint8_t* b = BlockFor("IncTimesEndOfTextHeaderCut");
  if (!b) return;
  // Wraps as the stored 32-bit value would, without signed overflow.
  const auto n = LoadAt<uint32_t>(b, QS_OFF(TimesEndOfTextHeaderCut));
  StoreAt<uint32_t>(b, QS_OFF(TimesEndOfTextHeaderCut), n + 1);
}

uint8_t GetThisTextFileWanted(void) {
  const uint8_t* b = BlockFor("GetThisTextFileWanted");
  // The setting is stored in the negative, so the lowest bit is flipped: a stored 0 gives 1 and a
  // stored 1 gives 0. Without a block the answer is 0, not wanted.
  return b ? static_cast<uint8_t>(LoadAt<uint8_t>(b, QS_OFF(ThisTextFileNotWanted)) ^ 1) : 0;
}

uint8_t SetTagsWanted(int32_t value) {
  uint8_t* b = BlockFor("SetTagsWanted");
  if (!b || !ChangeAt<int32_t>(b, QS_OFF(TagsWanted), value)) return 0;
  // Follows only a real change to a positive value. Setting the same positive value again leaves
  // the tag treatment alone, and so does a change to zero or below.
  if (value > 0) SetTagTreatment(1);
  return 1;
}

uint8_t SetTextSettingsMaxTexts(int32_t value) {
  uint8_t* b = BlockFor("SetTextSettingsMaxTexts");
  if (!b) return 0;
  // Values below 1 become the largest int32_t before the change test, so 0 followed by -5 counts
  // as one change: the second call finds the same number stored and returns 0.
  if (value < 1) value = 2147483647;
  return ChangeAt<int32_t>(b, QS_OFF(TextSettings.MaxTexts), value);
}

int16_t GetBaseHeadingsWidth(uint8_t kind) {
  const uint8_t* b = BlockFor("GetBaseHeadingsWidth");
  if (!b) return 0;
  const size_t offset = BaseHeadingsWidthOffset(kind);
  // An unknown kind answers with a width of 2, but a missing block with 0.
  return offset ? LoadAt<int16_t>(b, offset) : int16_t{2};
}

uint8_t SetBaseHeadingsWidth(uint8_t kind, int16_t width) {
  uint8_t* b = BlockFor("SetBaseHeadingsWidth");
  const size_t offset = BaseHeadingsWidthOffset(kind);
  return b && offset && ChangeAt<int16_t>(b, offset, width);
}

// ---- records whose setters differ

uint8_t SetTextSettings(const void* record) {
  uint8_t* b = BlockFor("SetTextSettings");
  if (!b || !ChangeBytes(b + QS_OFF(TextSettings), record, QS_SIZE(TextSettings))) return 0;
  // Skipped when the record was equal, as the identifier it is derived from is then unchanged too.
  StoreComplexScript(b);
  return 1;
}

// The language details are part of TextSettings, so this changes what a later read of the whole
// record returns, and the complex-script byte has to be derived again.
uint8_t SetLangDetails(const void* record) {
  uint8_t* b = BlockFor("SetLangDetails");
  if (!b || !ChangeBytes(b + QS_OFF(TextSettings.lang), record, QS_SIZE(TextSettings.lang))) return 0;
  StoreComplexScript(b);
  return 1;
}

uint8_t SetStandardTextMarkers(uint8_t kind, const void* marker) {
  uint8_t* b = BlockFor("SetStandardTextMarkers");
  // Accepts kinds 14 to 21, which map to elements 0 to 7: kind 16 is stored in element 2.
  if (!b || !marker || !InRange(kind, 14, 8)) return 0;
  using Marker = qs::settings::TStandardTextMarkerRec;
  uint8_t copy[sizeof(Marker)];
  // Works on a copy so that the caller's record is never modified and the marker needs no
  // alignment.
  std::memcpy(copy, marker, sizeof(copy));
  char16_t text[sizeof(Marker::text) / 2];
  std::memcpy(text, copy + offsetof(Marker, text), sizeof(text));
  // The length is limited to the array because the text may fill it without a 0. The match is
  // exact and in lower case; for other texts auto_process keeps the value the caller gave.
  if (std::u16string_view(text, ArgumentLength(text, std::size(text))) == kAutoMarker) {
    copy[offsetof(Marker, auto_process)] = 1;
  }
  const size_t offset = QS_OFF(TextSettings.standard_markers) + static_cast<size_t>(kind - 14) * sizeof(Marker);
  std::memcpy(b + offset, copy, sizeof(copy));
  return 1;
}

// Replaces the whole table at once as given. The rule for the "auto" text in
// SetStandardTextMarkers is not applied, so each auto_process byte must already be right in the
// caller's data.
void SetTextSettingsStandardMarkers(const void* markers) {
  uint8_t* b = BlockFor("SetTextSettingsStandardMarkers");
  if (b && markers) std::memmove(b + QS_OFF(TextSettings.standard_markers), markers, QS_SIZE(TextSettings.standard_markers));
}

// Keeps the menu ticks in step with the saved record. The ticks are set even when the record is
// equal, and the result reports a change of the record only, not of the ticks.
uint8_t SetConcSaveRec(const void* record) {
  uint8_t* b = BlockFor("SetConcSaveRec");
  if (!b || !record) return 0;
  qs::settings::TConcSettingsRec32 rec;
  std::memcpy(&rec, record, sizeof(rec));
  SetMenuItemChecked(87, rec.SWPadded);
  SetMenuItemChecked(181, rec.Blanking);
  // Single bits of DisplayOptions drive tags 100, 101 and 112 (bits 0, 3 and 4). A value of 9,
  // binary 1001, ticks 100 and 101 and clears 112.
  SetMenuItemChecked(100, rec.DisplayOptions & 1);
  SetMenuItemChecked(101, (rec.DisplayOptions >> 3) & 1);
  SetMenuItemChecked(112, (rec.DisplayOptions >> 4) & 1);
  // Bits 0 to 4 of HideOptions go to tags 117 to 121 in order. Each tick that changes also raises
  // MenuAltered.
  for (int bit = 0; bit < 5; ++bit) SetMenuItemChecked(117 + bit, (rec.HideOptions >> bit) & 1);
  return ChangeBytes(b + QS_OFF(ConcSaveRec), &rec, sizeof(rec));
}

uint8_t SetPercentColourRanges(const void* colours) {
  uint8_t* b = BlockFor("SetPercentColourRanges");
  if (!b || !colours) return 0;
  qs::settings::TColour four[4];
  std::memcpy(four, colours, sizeof(four));
  // One nonzero colour is enough to switch percentage colouring on, even if the same colours are
  // already stored. Four zeros leave the switch as it is and do not turn it off.
  if (std::any_of(std::begin(four), std::end(four), [](qs::settings::TColour c) { return c != 0; })) {
    SetShouldColourPercentages(1);
  }
  return ChangeBytes(b + QS_OFF(PercentColourRanges), four, sizeof(four));
}

int32_t GetAPercentageColour(uint32_t percentage) {
  const uint8_t* b = BlockFor("GetAPercentageColour");
  if (!b || percentage > 100) return 0;
  // The bands are 0 to 33, 34 to 67, 68 to 85 and 86 to 100. So 67 reads the second colour and 68
  // the third.
  const size_t band = percentage <= 33 ? 0 : percentage <= 67 ? 1 : percentage <= 85 ? 2 : 3;
  return LoadAt<int32_t>(b, QS_OFF(PercentColourRanges) + band * sizeof(qs::settings::TColour));
}

// Changes one byte inside the tool's record and leaves the rest of it untouched; tools 0 to 3 are
// accepted.
uint8_t SetMatchListBasis(uint8_t tool, uint8_t basis) {
  uint8_t* b = BlockFor("SetMatchListBasis");
  if (!b || !InRange(tool, 0, 4)) return 0;
  const size_t offset = QS_OFF(MatchListSettings) + tool * sizeof(qs::settings::TMatchListSettingsRec) +
                        offsetof(qs::settings::TMatchListSettingsRec, match_basis);
  return ChangeAt<uint8_t>(b, offset, basis);
}

// ---- texts whose setters differ

uint8_t SetEndOfTextHeader(const char16_t* text) {
  uint8_t* b = BlockFor("SetEndOfTextHeader");
  if (!b) return 0;
  uint8_t* field = b + QS_OFF(EndOfTextHeader);
  if (TextEquals(field, layout::kEndOfTextHeaderUnits, text)) return 0;
  // Clears the whole field first because CopyText leaves units behind its terminator as they were;
  // a shorter text would otherwise keep the tail of the longer one before it.
  std::memset(field, 0, QS_SIZE(EndOfTextHeader));
  CopyText(field, layout::kEndOfTextHeaderUnits, text);
  return 1;
}

uint8_t SetWordListClusterTag(const char16_t* text) {
  uint8_t* b = BlockFor("SetWordListClusterTag");
  if (!b) return 0;
  uint8_t* field = b + QS_OFF(WordListClusterTag);
  if (TextEquals(field, layout::kClusterTagUnits, text)) return 0;
  std::memset(field, 0, QS_SIZE(WordListClusterTag));
  CopyText(field, layout::kClusterTagUnits, text);
  return 1;
}

const char16_t* GetDefaultTextSpecs(void) {
  const uint8_t* b = BlockFor("GetDefaultTextSpecs");
  if (!b) return EmptyText();
  const size_t offset = QS_OFF(DefaultTextSpecs);
  // An empty field answers with a constant "*.*" that is not stored, so the pointer returned does
  // not always lie inside the block.
  return StoredLength(b + offset, layout::kTextSpecsUnits) ? TextAt(b, offset) : u"*.*";
}

uint8_t SetDefaultTextSpecs(const char16_t* text) {
  uint8_t* b = BlockFor("SetDefaultTextSpecs");
  if (!b) return 0;
  uint8_t* field = b + QS_OFF(DefaultTextSpecs);
  if (!ChangeText(field, layout::kTextSpecsUnits, text)) return 0;
  // A null or empty text is stored as ".", not as an empty field. Passing an empty text again
  // returns 1 again, since it differs from the stored ".".
  if (ArgumentLength(text, 1) == 0) {
    std::memset(field, 0, QS_SIZE(DefaultTextSpecs));
    CopyText(field, layout::kTextSpecsUnits, u".");
  }
  return 1;
}

// The test compares addresses, not texts: only a caller passing back the field's own pointer gets
// 0. An equal text from elsewhere is written again and returns 1, and a null text empties the
// field.
#define QS_TAG_FILE_SETTER(Set, field)                                         \
  uint8_t Set(const char16_t* text) {                                          \
    uint8_t* b = BlockFor(#Set);                                               \
    if (!b) return 0;                                                          \
    uint8_t* f = b + QS_OFF(field);                                            \
    if (reinterpret_cast<const uint8_t*>(text) == f) return 0;                 \
    StorePath(f, text);                                                        \
    return 1;                                                                  \
  }

QS_TAG_FILE_SETTER(SetTagsToExcludeFilename, TagsToExcludeFilename)
QS_TAG_FILE_SETTER(SetTagsToIncludeFilename, TagsToIncludeFilename)
QS_TAG_FILE_SETTER(SetTagsToTranslateFilename, TagsToTranslateFilename)

#undef QS_TAG_FILE_SETTER

uint8_t SetInstructionsFolder(const char16_t* folder) {
  uint8_t* b = BlockFor("SetInstructionsFolder");
  if (!b) return 0;
  uint8_t* field = b + QS_OFF(InstructionsFolder);
  // Compares the folder as given, before it is normalised. The answer is therefore 1 whenever the
  // caller's spelling differs from the stored one, even if both normalise to the same folder.
  if (TextEquals(field, layout::kPathUnits, folder)) return 0;
  ChangeFolder(field, folder, "SetInstructionsFolder");
  return 1;
}

uint8_t SetTheLogFileName(const char16_t* text) {
  uint8_t* b = BlockFor("SetTheLogFileName");
  if (!b) return 0;
  uint8_t* field = b + QS_OFF(TheLogFilename);
  const bool changed = ChangeText(field, layout::kPathUnits, text);
  // Every process that sets the name logs to it, whether or not another
  // process stored the same name first.
  GuardedVoid("SetTheLogFileName", [&] {
    // The name is read back from the field rather than taken from the argument, so the log uses
    // the same text as the block, including any cut at 260 units.
    std::u16string name(StoredLength(field, layout::kPathUnits), u'\0');
    std::memcpy(name.data(), field, name.size() * 2);
    qs::settings::SetstoreLog().SetLogFilename(name);
  });
  return changed;
}

int32_t GetATempString(int32_t which, char16_t* buffer, int32_t capacity) {
  const uint8_t* b = BlockFor("GetATempString");
  if (!b) return EmptyTextOut(layout::kPathUnits, buffer, capacity);
  // Only 1 selects the first string; every other number, 0 and negative ones included, means the
  // second. SetATempString chooses in the same way.
  const size_t offset = which == 1 ? QS_OFF(TempString1) : QS_OFF(TempString2);
  return CopyTextOut(b + offset, layout::kPathUnits, buffer, capacity);
}

uint8_t SetATempString(int32_t which, const char16_t* text) {
  uint8_t* b = BlockFor("SetATempString");
  if (!b) return 0;
  const size_t offset = which == 1 ? QS_OFF(TempString1) : QS_OFF(TempString2);
  return ChangeText(b + offset, layout::kPathUnits, text);
}

const char16_t* GetLastUsedFile(uint8_t kind) {
  const uint8_t* b = BlockFor("GetLastUsedFile");
  if (!b) return EmptyText();
  const size_t offset = LastUsedFileOffset(kind);
  // Only kinds 2 and 23 have a field. Others give nullptr, while a missing block gives the empty
  // text.
  return offset ? TextAt(b, offset) : nullptr;
}

uint8_t SetLastUsedFile(uint8_t kind, const char16_t* name) {
  uint8_t* b = BlockFor("SetLastUsedFile");
  const size_t offset = LastUsedFileOffset(kind);
  if (!b || !offset) return 0;
  // Written without a change test, so 1 means the name was accepted, whether or not it differs.
  StorePath(b + offset, name);
  return 1;
}

uint8_t SetLastMainToolFileName(uint8_t tool, const char16_t* name) {
  uint8_t* b = BlockFor("SetLastMainToolFileName");
  if (!b) return 0;
  const std::u16string_view extension = Extension(name);
  // The extension decides before the tool does: "x.kdb" goes to kind 2 for any tool number, even
  // one out of range. The comparison is case-sensitive, so "x.KDB" is stored under the tool.
  if (extension == u".kdb") return SetLastUsedFile(2, name);
  if (extension == u".tokens") return SetLastUsedFile(23, name);
  if (!InRange(tool, 0, 10)) return 0;
  // Each tool has a path of kPathUnits two-byte units, so with 261 units tool 3 starts 1566 bytes
  // into the field.
  StorePath(b + QS_OFF(LastMainToolFileName) + tool * 2 * layout::kPathUnits, name);
  return 1;
}

uint8_t SetChosenTextFiles(uint8_t slot, const char16_t* name, int32_t value) {
  uint8_t* b = BlockFor("SetChosenTextFiles");
  if (!b || !InRange(slot, 0, 10)) return 0;
  uint8_t* entry = b + QS_OFF(ChosenTextFiles) + slot * sizeof(qs::settings::TChosenTextFilesRec);
  uint8_t* file_name = entry + offsetof(qs::settings::TChosenTextFilesRec, file_name);
  const size_t value_offset = offsetof(qs::settings::TChosenTextFilesRec, value);
  // Name and value form one entry: if either differs, both are written and the call returns 1.
  if (TextEquals(file_name, layout::kPathUnits, name) && LoadAt<int32_t>(entry, value_offset) == value) return 0;
  StorePath(file_name, name);
  StoreAt<int32_t>(entry, value_offset, value);
  return 1;
}

// ---- per-tool values whose setters differ

void SetNewChoiceOfTextFiles(uint8_t tool, uint8_t value) {
  uint8_t* b = BlockFor("SetNewChoiceOfTextFiles");
  if (b && InRange(tool, 0, 4)) StoreAt<uint8_t>(b, QS_OFF(NewChoiceOfTextFiles) + tool, value);
}

// The value comes first and the tool second, the reverse of SetNewChoiceOfTextFiles. Both are
// bytes, so the compiler won't notice if they are swapped.
uint8_t SetUseUserFilter(uint8_t value, uint8_t tool) {
  uint8_t* b = BlockFor("SetUseUserFilter");
  if (!b || !InRange(tool, 0, 4)) return 0;
  StoreAt<uint8_t>(b, QS_OFF(UseUserFilter) + tool, value);
  return 1;
}

// ---- menus

uint8_t SetMenuItemChecked(int32_t tag, uint8_t value) {
  uint8_t* b = BlockFor("SetMenuItemChecked");
  if (!b || !MenuTagInRange(tag)) return 0;
  // MenuAltered is raised only past this point, so setting a tick to the value it already has does
  // not mark the menu as altered.
  if (!ChangeAt<uint8_t>(b, QS_OFF(MenuItemChecked) + static_cast<size_t>(tag), value)) return 0;
  StoreAt<uint8_t>(b, QS_OFF(MenuAltered), 1);
  return 1;
}

void ClearPopupMenuTagsInUse(void) {
  if (uint8_t* b = BlockFor("ClearPopupMenuTagsInUse")) std::memset(b + QS_OFF(PopupMenuTagInUse), 0, QS_SIZE(PopupMenuTagInUse));
}

uint16_t GetMenuShortcut(int32_t tag, uint8_t use_default) {
  const uint8_t* b = BlockFor("GetMenuShortcut");
  if (!b || !MenuTagInRange(tag)) return 0;
  return LoadAt<uint16_t>(b, MenuShortcutOffset(tag, use_default));
}

uint8_t SetMenuShortcut(int32_t tag, uint8_t use_default, uint16_t shortcut) {
  uint8_t* b = BlockFor("SetMenuShortcut");
  if (!b || !MenuTagInRange(tag)) return 0;
  return ChangeAt<uint16_t>(b, MenuShortcutOffset(tag, use_default), shortcut);
}

void SetMenuCurrentShortcutsToDefaultValues(void) {
  // Checks for the block once up front; otherwise each getter and setter call in the loop would
  // report the missing block again.
  if (!BlockFor("SetMenuCurrentShortcutsToDefaultValues")) return;
  for (int32_t tag = 0; tag < layout::kMenuTagCount; ++tag) SetMenuShortcut(tag, 0, GetMenuShortcut(tag, 1));
}

uint8_t GetDefaultColumnVisible(uint8_t list, int32_t column) {
  const uint8_t* b = BlockFor("GetDefaultColumnVisible");
  if (!b) return 0;
  // A list or column outside the table counts as visible, whereas a missing block answers 0.
  if (!InRange(list, 0, layout::kColumnLists) || !InRange(column, 0, layout::kColumnsPerList)) return 1;
  // One byte per column, list after list: list 2, column 5 is byte 2 * kColumnsPerList + 5.
  return LoadAt<uint8_t>(b, QS_OFF(DefaultColumnVisible) + list * layout::kColumnsPerList + static_cast<size_t>(column));
}

uint8_t SetDefaultColumnVisible(uint8_t list, int32_t column, uint8_t value) {
  uint8_t* b = BlockFor("SetDefaultColumnVisible");
  if (!b || !InRange(list, 0, layout::kColumnLists) || !InRange(column, 0, layout::kColumnsPerList)) return 0;
  return ChangeAt<uint8_t>(b, QS_OFF(DefaultColumnVisible) + list * layout::kColumnsPerList + static_cast<size_t>(column), value);
}

// ---- tool windows

void SetNewWnd(uint8_t tool, uint32_t window) {
  // A zero window or the controller's own tool number is dropped before the block is looked up, so
  // these calls never record a missing block.
  if (window == 0 || tool == kControllerTool) return;
  PostToController("SetNewWnd", kNewToolWindowMessage, tool, window);
}

void UnSetWnd(uint8_t tool, uint32_t window) {
  // Has none of SetNewWnd's filters: a zero window and the controller's tool number are passed on
  // as well.
  PostToController("UnSetWnd", kToolWindowGoneMessage, tool, window);
}

}  // extern "C"
