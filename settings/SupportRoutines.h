// Small routines of the settings library that its accessors and factory
// defaults rely on: the settings version text, folder names stored into the
// block, the documents and root folders, locale facts and the expansion of
// wildcard markers.
#pragma once

#include <cstdint>
#include <string>

#include "settings/SettingsBlock.h"

namespace qs::settings {

// Units of a path field of the block: 260 characters and a terminating zero.
using layout::kPathUnits;

// "7.0.0.100": the major version 7 and ".0.0.100".
std::u16string SettingsVersionString();

// Stores a folder into a 261-unit text field of the block (destination points
// at its 522 bytes; it need not be aligned). A folder of at most 3 characters
// ("/") is kept as it is; a longer one becomes its lexical absolute path
// against the current folder ("." and ".." removed, no symbolic links
// resolved, so folders that do not exist yet work too) without a trailing
// "/". The field is zeroed first; at most 260 units are copied.
void StoreFolderName(const std::u16string& folder, void* destination);

// The lexical absolute form used by StoreFolderName (no trailing "/" except
// for "/" itself).
std::u16string LexicalAbsolutePath(const std::u16string& folder);

// The user's documents folder (XDG); throws std::runtime_error with the
// message "Couldn't find My Documents folder location." when there is none.
std::u16string MyDocumentsFolder();

// MyDocumentsFolder() + "/" (when missing) + "quillo7".
std::u16string DefaultRootFolder();

// True for the primary languages written in complex scripts: Arabic (1),
// Chinese (4), Hebrew (13), Japanese (17), Korean (18), Thai (30), Persian
// (41), Vietnamese (42), Pashto (99).
bool IsComplexScriptLanguage(uint32_t lcid);

// Locale information type served by LocaleInfoText: the English name of the
// locale's language.
constexpr uint32_t kLocaleEnglishLanguage = 0x1001;

// The locale information text for a locale and type, at most 1,023 units;
// empty when there is none (every type but kLocaleEnglishLanguage).
std::u16string LocaleInfoText(uint32_t lcid, uint32_t info_type);

// Turns the wildcards "*", "?" and "#" standing between two characters, not
// next to a double quote, into the codes 29, 28 and 27; "<Enter>" into CR LF
// and "<Tab>" into a tab.
std::u16string ExpandWildcardMarkers(const std::u16string& text);

}  // namespace qs::settings
