// Character kinds from ICU general categories; see char_kinds.h for the rules.
#include "platform/char_kinds.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/encodings.h"

namespace qs::rt {
namespace {

uint16_t ComputeKind(UChar32 c) {
  uint16_t k = 0;
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_TITLECASE_LETTER:
      k = C1_UPPER | C1_ALPHA | C1_DEFINED;
      break;
    case U_LOWERCASE_LETTER:
      k = C1_LOWER | C1_ALPHA | C1_DEFINED;
      break;
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_LETTER_NUMBER:
      k = C1_ALPHA | C1_DEFINED;
      break;
    case U_DECIMAL_DIGIT_NUMBER:
      k = C1_DIGIT | C1_DEFINED;
      break;
    case U_OTHER_NUMBER:
      k = C1_PUNCT | C1_DEFINED;
      if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_DIGIT) k |= C1_DIGIT;
      break;
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
      k = C1_DEFINED;
      break;
    case U_SPACE_SEPARATOR:
      k = C1_SPACE | C1_BLANK | C1_DEFINED;
      break;
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      k = C1_SPACE | C1_DEFINED;
      break;
    case U_CONTROL_CHAR:
      k = C1_CNTRL | C1_DEFINED;
      if (c == 0x09) k |= C1_SPACE | C1_BLANK;
      if (c >= 0x0A && c <= 0x0D) k |= C1_SPACE;
      break;
    case U_UNASSIGNED:
      k = 0;
      break;
    default:  // Cf, punctuation and symbols
      k = C1_PUNCT | C1_DEFINED;
      break;
  }
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= C1_XDIGIT;
  return k;
}

struct WideTable {
  std::array<uint16_t, 65536> kinds;
  WideTable() {
    for (UChar32 c = 0; c < 65536; ++c) kinds[c] = ComputeKind(c);
  }
};

const WideTable& Wide() {
  static const WideTable table;
  return table;
}

// Built when the library loads, so that the first text does not pay for it.
[[maybe_unused]] const bool kWideBuiltAtLoad = (Wide(), true);

struct ByteTables {
  std::mutex mutex;
  std::map<uint16_t, std::unique_ptr<std::array<uint16_t, 256>>> tables;
  std::map<uint16_t, bool> unknown;
  // Double-byte pages: the kind of each two-byte character, by lead byte * 256
  // + trail byte (0 where the pair is not a character).
  std::map<uint16_t, std::unique_ptr<std::array<uint16_t, 65536>>> pairs;
};

ByteTables& Bytes() {
  static ByteTables t;
  return t;
}

}  // namespace

const uint16_t* CharKindTableW() { return Wide().kinds.data(); }

uint16_t CharKindOfCodePoint(uint32_t code_point) {
  if (code_point < 0x10000) return Wide().kinds[code_point];
  if (code_point > 0x10FFFF) return 0;
  return ComputeKind(static_cast<UChar32>(code_point));
}

const uint16_t* CharKindTableA(uint16_t code_page) {
  auto& bt = Bytes();
  {
    std::lock_guard<std::mutex> lock(bt.mutex);
    auto it = bt.tables.find(code_page);
    if (it != bt.tables.end()) return it->second->data();
    if (bt.unknown.count(code_page)) return nullptr;
  }
  const CodePageMap* map = GetCodePageMap(code_page);
  std::lock_guard<std::mutex> lock(bt.mutex);
  if (!map) {
    bt.unknown[code_page] = true;
    return nullptr;
  }
  auto table = std::make_unique<std::array<uint16_t, 256>>();
  for (int b = 0; b < 256; ++b) {
    if (map->mapped[b])
      (*table)[b] = CharKindW(map->to_utf16[b]);
    else
      (*table)[b] = map->lead_byte[b] ? C1_DEFINED : 0;
  }
  auto& slot = bt.tables[code_page];
  if (!slot) slot = std::move(table);
  return slot->data();
}

bool GetCharKindsW(const char16_t* text, size_t count, uint16_t* kinds) {
  if (count == 0) return true;
  if (!text || !kinds) return false;
  const uint16_t* table = CharKindTableW();
  size_t i = 0;
  while (i < count) {
    const char16_t c = text[i];
    if (U16_IS_LEAD(c) && i + 1 < count && U16_IS_TRAIL(text[i + 1])) {
      const uint16_t k = CharKindOfCodePoint(U16_GET_SUPPLEMENTARY(c, text[i + 1]));
      kinds[i] = k;
      kinds[i + 1] = k;
      i += 2;
      continue;
    }
    kinds[i++] = table[c];
  }
  return true;
}

namespace {

const uint16_t* PairTable(uint16_t code_page, const CodePageMap& map) {
  auto& bt = Bytes();
  {
    std::lock_guard<std::mutex> lock(bt.mutex);
    auto it = bt.pairs.find(code_page);
    if (it != bt.pairs.end()) return it->second->data();
  }
  auto table = std::make_unique<std::array<uint16_t, 65536>>();
  table->fill(0);
  std::u16string wide;
  for (int lead = 0; lead < 256; ++lead) {
    if (!map.lead_byte[lead]) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (!CodePageToUtf16(code_page, std::string_view(pair, 2), wide) || wide.empty()) continue;
      const char16_t c = wide[0];
      uint16_t k;
      if (U16_IS_LEAD(c) && wide.size() > 1 && U16_IS_TRAIL(wide[1]))
        k = CharKindOfCodePoint(U16_GET_SUPPLEMENTARY(c, wide[1]));
      else if (wide.size() == 1 && c != 0xFFFD)
        k = CharKindW(c);
      else
        k = 0;
      (*table)[lead * 256 + trail] = k;
    }
  }
  std::lock_guard<std::mutex> lock(bt.mutex);
  auto& slot = bt.pairs[code_page];
  if (!slot) slot = std::move(table);
  return slot->data();
}

}  // namespace

bool GetCharKindsA(const char* text, size_t count, uint16_t code_page, uint16_t* kinds) {
  const uint16_t* table = CharKindTableA(code_page);
  if (!table) return false;
  if (count == 0) return true;
  if (!text || !kinds) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const CodePageMap* map = GetCodePageMap(code_page);
  if (!map || !map->double_byte || code_page == 65001) {
    for (size_t i = 0; i < count; ++i) kinds[i] = table[b[i]];
    return true;
  }
  // Double-byte page: both bytes of a two-byte character get its kind.
  const uint16_t* pairs = PairTable(code_page, *map);
  size_t i = 0;
  while (i < count) {
    if (map->lead_byte[b[i]] && i + 1 < count) {
      const uint16_t k = pairs[b[i] * 256 + b[i + 1]];
      if (k != 0) {
        kinds[i] = k;
        kinds[i + 1] = k;
        i += 2;
        continue;
      }
    }
    kinds[i] = table[b[i]];
    ++i;
  }
  return true;
}

void SetZeroWidthJoinersToDefined(const char16_t* text, uint16_t* kinds, size_t count) {
  if (!text || !kinds) return;
  for (size_t i = 0; i < count; ++i)
    if (text[i] == 0x200D) kinds[i] = C1_DEFINED;
}

void SetZeroWidthNonJoinersToDefinedAlpha(const char16_t* text, uint16_t* kinds, size_t count) {
  if (!text || !kinds) return;
  for (size_t i = 0; i < count; ++i)
    if (text[i] == 0x200C) kinds[i] = C1_DEFINED | C1_ALPHA;
}

}  // namespace qs::rt
