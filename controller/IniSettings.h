// The controller's initialisation file and the settings block: the reader
// (mode 1) fills the shared block from the file, the writer (mode 0) writes
// the block's settings back. Every key is one row of one table (IniKeys.inc)
// that both modes walk in order. The texts and conversions that are ours to
// choose are in IniRuntimeValues.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsBlock.h"

namespace qs {

// Mode 1 reads file_name into the shared block, mode 0 writes the block's
// settings into it (keeping the old file as file_name + ".bak"). Reading
// gives False when the file does not exist, is not a regular file, cannot
// be read or is larger than 16 MiB (the failure message says which); of the
// block only the user read/write folder (the file's folder) has then changed.
// When the key "network-read/write folder" makes the reader continue from
// another file, file_name holds that file's name afterwards. No exception
// leaves it.
bool ReadOrWriteIniSettings(std::u16string& file_name, uint8_t mode);

// The user's product folder: the documents folder + "/quillo7" (the root
// of the factory default folders). None without a documents folder.
std::optional<std::u16string> GetMyDocumentsQuilloFolder();
// The initialisation file: there is no separate ini folder on this system,
// so it is GetMyDocumentsQuilloFolder() + "/" + the controller's short program
// name + ".ini". None without a documents folder.
std::optional<std::u16string> ControllerIniFileName();

// Reads the initialisation file in use (IniFileInUse) into the block.
// Without a documents folder there is no file: the failure message says so
// and nothing changes (False).
bool ReadControllerIniSettings();

// The file ReadControllerIniSettings reads: the one a host chose, else the
// user's (ControllerIniFileName). ChooseIniFile(std::nullopt) goes back to
// the user's file.
void ChooseIniFile(const std::optional<std::u16string>& file_name);
std::optional<std::u16string> IniFileInUse();
// One line per value of the last file read that the reader refused or
// changed (not a number, out of range, no such file, ...): the file, the
// section, the key, the value and what was taken instead.
const std::vector<std::u16string>& IniReadWarnings();
// Why the file is not an initialisation file: the first line that is neither
// blank, a comment (";" or "#"), "[SECTION]" nor "key=value" within a
// section, or a file that cannot be read. None when it is one.
std::optional<std::u16string> IniFileSyntaxError(const std::u16string& file_name);

// The heading copies of list types 0, 1 and 10 that name the column keys
// (made when the library loads, freed when it unloads).
void CreateIniHeadingLists();
void FreeIniHeadingLists();

// ---- conversions -------------------------------------------------------------

// Bits 1 "bold", 2 "italics", 4 "underline", 8 "strikeout" (case-sensitive,
// anywhere in the text).
uint8_t TypefaceFromWords(const std::u16string& text);
// "[]" then "+bold", "+italics", "+strikeout", "+underline" for the set bits.
std::u16string TypefaceToWords(uint8_t bits);
// keys[0..2] the sort keys of the first three items (13 when an item names
// no sort), keys[3..5] 1 where an item named one.
void SortKeysFromString(const std::u16string& text, uint8_t keys[6]);
// Key 0's name, then "," and key 1's unless it equals key 0, then "," and
// key 2's unless it equals key 1 (the text ends at the first repeat).
std::u16string SortKeysToString(const uint8_t keys[3]);
// "left<sep>right": left in the low 16 bits, right in the high. None when
// the separator is missing or a side is not an integer.
std::optional<int32_t> TwoIntsFromString(const std::u16string& text, char16_t separator);
std::u16string TwoIntsToString(int32_t value, char16_t separator);
// Index 0-12 of the colour-style name that equals the text exactly; 7 when
// none does.
uint8_t StyleIndexFromName(const std::u16string& text);
// "Name (22)" gives 22 and "Name"; a number that is not one gives 0; without
// "(" or without a ")" after it, 0 and an empty name.
int32_t NameAndNumberFromString(const std::u16string& text, std::u16string& name);
// The value with at most `decimals` decimals, without trailing zeros, with
// the system locale's decimal separator.
std::u16string FormattedFloat(double value, int decimals);

// ---- folder checks ---------------------------------------------------------------

// Trims and converts a folder setting (placeholder to folder when reading,
// folder to placeholder when writing); reading: True when the folder exists
// (made when missing); writing: True when it still holds the placeholder or
// can be made.
bool IniFolderChecked(std::u16string& folder, uint8_t mode);
// Trims and expands a file setting; True when it still holds the placeholder
// or its folder can be made.
bool IniFileFolderChecked(std::u16string& name);

// ---- list settings of one tool ---------------------------------------------------

struct TListSettingsWorkingCopy {
  int32_t stop_list_settings = 0;  // byte 3: stop-list case sensitivity
  uint8_t lemma_list_setting = 0;  // case sensitivity of the lemma list
  settings::TMatchListSettingsRec match_list_settings{};  // byte 104: case sensitivity
};
TListSettingsWorkingCopy& ListSettingsWorkingCopy();
// Stores the working copy as the tool's stop-, match- and lemma-list settings.
void PushListCaseSensitivity(uint8_t tool);

}  // namespace qs
