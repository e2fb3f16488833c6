// Locale services for the suite: locale identifiers (32-bit LCIDs) mapped to
// ICU locales, ANSI code pages and collators; 1:1 upper-casing with a locale;
// conversion between a Windows code page and UTF-16 through ICU "windows-NNNN"
// converters. Collators and case tables are cached per thread; converters and
// byte maps are the ones of encodings.h, shared by the whole runtime.
//
// The system's default locale is the POSIX locale (LC_ALL, then LC_CTYPE, then
// LANG) mapped to an LCID through ICU; "C", "POSIX", an empty or unknown one
// gives 0x0409. "The system ANSI code page" is that locale's ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rt_export.h"

namespace qs::rt {

constexpr uint32_t kDefaultLCID = 0x0409;

// The POSIX locale of the process environment as an LCID (read at each call;
// tests set LC_ALL to the locale they rely on).
RT_API uint32_t SystemDefaultLCID();

// The ANSI code page of a locale, by primary language: 1252 for Western
// languages (and 0x0409), 1250 Central European, 1251 Cyrillic languages, 1253
// Greek, 1254 Turkish/Azeri (Latin)/Uzbek (Latin), 1255 Hebrew, 1256 Arabic
// script, 1257 Baltic, 1258 Vietnamese, 874 Thai, 932 Japanese, 936/950
// Chinese (simplified/traditional), 949 Korean. Languages written only in
// Unicode and unknown LCIDs give 1252.
RT_API uint32_t AnsiCodePageForLCID(uint32_t lcid);

// AnsiCodePageForLCID(SystemDefaultLCID()).
RT_API uint32_t SystemAnsiCodePage();

// The English name of the locale's language ("Turkish"); empty when unknown.
RT_API std::u16string EnglishLanguageName(uint32_t lcid);

// The ICU locale of an LCID ("tr_TR"); empty when ICU does not know it.
RT_API std::string IcuLocaleForLCID(uint32_t lcid);

// Linguistic comparison with the locale's collator: <0, 0 or >0. Strings that
// the collator calls equal are ordered by their code units, so only identical
// strings compare 0.
RT_API int CompareWithLocale(uint32_t lcid, std::u16string_view a, std::u16string_view b);

// A collation key of the text, appended to `key`: keys compared as unsigned
// bytes (std::string's comparison, memcmp then length) give exactly the
// order of CompareWithLocale, so a sort makes each text's key once instead
// of collating at every comparison. Bytes: the collator's sort key (ending
// in its only 0 byte; absent when the locale has no collator), then the
// text's code units, big-endian.
RT_API void AppendCollationKey(uint32_t lcid, std::u16string_view text, std::string& key);
RT_API std::string CollationKey(uint32_t lcid, std::u16string_view text);

// Upper-cases UTF-16 text 1:1 per code point with the locale's linguistic
// casing: the length never changes ("ß" stays, Turkish "i" becomes "İ"); a code
// point whose upper case would need more or fewer code units stays.
RT_API void UpperCaseInPlace(uint32_t lcid, char16_t* text, size_t length);
RT_API std::u16string UpperCased(uint32_t lcid, std::u16string_view text);

// Upper-cases 8-bit text of a code page in place, 1:1 per character, with the
// locale's casing: a character whose upper case has no form of the same byte
// length in that code page stays. code_page 0 means the system ANSI code page.
RT_API void UpperCaseAnsiInPlace(uint32_t lcid, uint32_t code_page, char* text, size_t length);
RT_API std::string UpperCasedAnsi(uint32_t lcid, uint32_t code_page, std::string_view text);

// Code page <-> UTF-16. code_page 0 means the system ANSI code page; a code
// page that ICU does not know is treated as 1252. Bytes that do not decode
// become U+FFFD; characters that the code page cannot hold become '?'.
RT_API std::u16string CodePageToUtf16(uint32_t code_page, std::string_view bytes);
RT_API std::string Utf16ToCodePage(uint32_t code_page, std::u16string_view text);

}  // namespace qs::rt
