// The signature, extension and name tables behind Signatures.h.
#include "results/Signatures.h"

#include <array>

#include "platform/folders.h"
#include "platform/tool_names.h"

namespace qs {
namespace {

// One row per list type. The members point at string literals, which live as long as the program,
// so views and pointers taken from a row stay valid.
struct ListTypeInfo {
  std::string_view signature;
  const char16_t* extension;
  const char16_t* name;
};

// The row for list types without an entry of their own, also used by the lookups below for numbers
// past the table.
constexpr ListTypeInfo kNone{"", u".txt", u"list"};

// Fills every slot with kNone before setting the named ones, so gaps such as 6 to 9 answer ".txt"
// and "list". Left value-initialised, their extension and name would be null, and the lookups
// build strings from them. Extensions repeat between rows, so a list type is recognised by its
// signature and not by its extension.
constexpr std::array<ListTypeInfo, kListTypeCount> MakeTable() {
  std::array<ListTypeInfo, kListTypeCount> t{};
  for (auto& e : t) e = kNone;
  t[lt_wordlist] = {"WORD_FREQUENCY_LIST", u".lst", u"word list"};
  t[lt_keywords] = {"KEY_WORD_LIST", u".kws", u"key words"};
  t[lt_keywords_database] = {"KEY_WORD_DATABASE", u".kdb", u"keywords database"};
  t[lt_detailed_consistency_relations] = {"DETAILED_CONSISTENCY_RELATIONS", u".lst",
                                          u"detailed consistency relations"};
  t[lt_detailed_consistency] = {"DETAILED_CONSISTENCY_LIST", u".lst", u"detailed consistency"};
  t[lt_collocates] = {"COLLOCATE_LIST", u".cnc", u"collocates"};
  t[lt_vedivarance] = {"VEDIVARANCE_LINES", u".cnc", u"vedivarance"};
  t[lt_keyword_plot] = {"KEY_WORD_PLOT", u".kws", u"key-word plot"};
  t[lt_vedivarance_plot] = {"VEDIVARANCE_PLOT", u".cnc", u"plot"};
  t[lt_vedivarance_clusters] = {"VEDIVARANCE_CLUSTERS", u".cnc", u"clusters"};
  t[lt_patterns] = {"COLLOCATE_PATTERNS", u".cnc", u"patterns"};
  t[lt_associates] = {"KEY_WORD_ASSOCIATES", u".kdb", u"associates"};
  t[lt_clumps] = {"KEY_WORD_CLUMPS", u".kdb", u"clumps"};
  t[lt_vedivarance_filenames] = {"VEDIVARANCE_TEXT_NAMES", u".cnc", u"file names"};
  t[lt_keyword_links] = {"KEY_WORD_LINKS", u".kws", u"links"};
  t[lt_statistics] = {"PER_TEXT_STATISTICS", u".stats", u"statistics"};
  t[lt_timeline] = {"VEDIVARANCE_TIMELINE", u".cnc", u"timeline"};
  t[lt_wordlist_index] = {"WORD_LIST_INDEX", u".tokens", u"index"};
  t[lt_keyword_clusters] = {"KEY_WORD_CLUSTERS", u".kws", u"key-word clusters"};
  t[lt_relationships] = {"WORD_RELATIONSHIPS", u".lst", u"relationships"};
  return t;
}

constexpr std::array<ListTypeInfo, kListTypeCount> kListTypes = MakeTable();

// The length byte is at offset 16 and the text starts at 17, so 39 characters end at byte 55.
// Checked while compiling, so an overlong signature stops the build.
constexpr bool SignaturesFit() {
  for (const auto& e : kListTypes)
    if (e.signature.size() > kMaxListSignatureLength) return false;
  return true;
}
static_assert(SignaturesFit(), "a list signature leaves header byte 56 free");

// The first letter goes into the lowest byte, so the value written little-endian reads in letter
// order. For 'C' the bytes 51 53 43 37 (hex) make 0x37435351. The top byte is '7', below 0x80, so
// the value stays positive.
constexpr int32_t ToolSig(char letter) {
  return int32_t('Q') | (int32_t('S') << 8) | (int32_t(letter) << 16) | (int32_t('7') << 24);
}

// One letter per tool index 0..16.
constexpr char kToolLetters[17] = {'W', 'V', 'K', 'N', 'O', 'T', 'P', 'X', 'H',
                                   'M', 'L', 'A', 'G', 'U', 'D', 'S', 'C'};

static_assert(ToolSig('C') == 0x37435351, "the controller's signature heads chosen-texts files");

// These are positions in kToolLetters: 0 is 'W', 1 is 'V' and 2 is 'K'. Reordering the letters
// would change the signature given to each kind of list.
constexpr uint8_t kWordlistsTool = 0;
constexpr uint8_t kVedivarancesTool = 1;
constexpr uint8_t kKeywordsTool = 2;

}  // namespace

// The array holds plain characters without a closing zero, so sizeof is the number of tools, 17.
// Index 17 and above give 0.
int32_t CurrentSignature(uint8_t tool) {
  return tool < sizeof(kToolLetters) ? ToolSig(kToolLetters[tool]) : 0;
}

// Types not listed, such as the statistics and the index, fall to the word-list tool. A new
// key-word or vedivarance type has to be added here, or its files carry the word-list signature.
uint8_t ToolTypeFromListType(TTextoriumList list_type) {
  switch (list_type) {
    case lt_keywords:
    case lt_keywords_database:
    case lt_keyword_plot:
    case lt_associates:
    case lt_clumps:
    case lt_keyword_links:
    case lt_keyword_clusters: return kKeywordsTool;
    case lt_collocates:
    case lt_vedivarance:
    case lt_vedivarance_plot:
    case lt_vedivarance_clusters:
    case lt_patterns:
    case lt_vedivarance_filenames:
    case lt_timeline: return kVedivarancesTool;
    default: return kWordlistsTool;
  }
}

int32_t SignatureOfListType(TTextoriumList list_type) { return CurrentSignature(ToolTypeFromListType(list_type)); }

namespace {

// The tool whose signature it is, or -1.
int ToolOfSignature(int32_t signature) {
  // A signature of 0 matches no tool, because each tool's value has four non-zero bytes.
  for (uint8_t tool = 0; tool < sizeof(kToolLetters); ++tool)
    if (signature == CurrentSignature(tool)) return tool;
  return -1;
}

}  // namespace

bool IsToolSignature(int32_t signature) { return ToolOfSignature(signature) >= 0; }

std::u16string SignatureAsText(int32_t signature) {
  const uint32_t bits = static_cast<uint32_t>(signature);
  std::u16string chars;
  // Takes the bytes lowest first, the reverse of ToolSig, so 0x37435351 gives "QSC7".
  for (int i = 0; i < 4; ++i) {
    const char16_t c = static_cast<char16_t>((bits >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      std::u16string hex = u"0x";
      // One unprintable byte discards the characters gathered so far and shows the whole value as
      // eight digits, highest first: 0 becomes 0x00000000.
      for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(bits >> shift) & 0xF];
      return hex;
    }
    chars += c;
  }
  const int tool = ToolOfSignature(signature);
  // A printable value that belongs to no tool is shown in quotes without a name after it.
  return u"\"" + chars + u"\"" + (tool >= 0 ? u" (" + rt::ToolName(static_cast<uint8_t>(tool)) + u")" : u"");
}

std::string_view ListSignature(TTextoriumList list_type) {
  // list_type is a byte and can hold up to 255, so the index is checked against the 48 rows.
  return list_type < kListTypeCount ? kListTypes[list_type].signature : std::string_view();
}

int ListTypeFromSignature(std::string_view text) {
  // Rows filled from kNone have an empty signature, so without this test an empty text would be
  // taken for type 6, the first gap.
  if (text.empty()) return -1;
  for (int i = 0; i < kListTypeCount; ++i)
    if (kListTypes[static_cast<size_t>(i)].signature == text) return i;
  return -1;
}

std::u16string DefaultExtFromListType(TTextoriumList list_type) {
  return list_type < kListTypeCount ? kListTypes[list_type].extension : kNone.extension;
}

// An extension already in the name is kept even when it is not the type's own: "a.txt" stays
// "a.txt" for a word list, while "a" becomes "a.lst".
std::u16string ResultFileNameWithExt(const std::u16string& name, TTextoriumList list_type) {
  return rt::HasExtension(name) ? name : name + DefaultExtFromListType(list_type);
}

// Goes by tool index, not list type, so it gives the extension of the tool's main list and not,
// say, ".kdb" or ".tokens".
std::u16string DefaultExtFromToolType(uint8_t tool) {
  switch (tool) {
    case 0: return u".lst";
    case 1: return u".cnc";
    case 2: return u".kws";
    default: return u".txt";
  }
}

std::u16string ListTypeName(TTextoriumList list_type) {
  return list_type < kListTypeCount ? kListTypes[list_type].name : kNone.name;
}

}  // namespace qs
