// The one table of the values that identify result files: the tool
// signature of each tool (offset 0 of the 57-byte result-file header), and,
// per list type, the list signature (the short string at offset 16), the
// default file extension and the list's display name.
//
// Tool signature: four ASCII bytes read as a little-endian Int32: "QS", one
// letter for the tool, "7" (the controller's is "QSC7", 0x37435351). Index 17
// ("no tool") and unknown indexes have signature 0, which no file carries.
// A result file carries the signature of the tool whose kind of result it
// is (ToolTypeFromListType: a word list or an index the word-list tool's),
// whichever tool was current when it was written, so that any tool opens
// it. Files written before carry the tool then current: a reader takes any
// tool's signature and goes by the list signature.
//
// List signature: upper-case ASCII naming what the list holds, at most 39
// characters so that header byte 56 (the 40th character's place) stays free
// for the holder-data marker. List types without a signature of their own
// give "" and are never recognised in a header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

// List types (TTextoriumList) are one byte; the set of list types holds 0..47.
using TTextoriumList = uint8_t;
inline constexpr int kListTypeCount = 48;
inline constexpr size_t kMaxListSignatureLength = 39;

// Named list types used across the computation base.
enum : TTextoriumList {
  lt_wordlist = 0,
  lt_keywords = 1,
  lt_keywords_database = 2,
  lt_detailed_consistency_relations = 3,
  lt_detailed_consistency = 4,
  lt_collocates = 5,
  lt_vedivarance = 10,
  lt_keyword_plot = 11,
  lt_vedivarance_plot = 12,
  lt_vedivarance_clusters = 13,
  lt_patterns = 14,
  lt_associates = 15,
  lt_clumps = 16,
  lt_vedivarance_filenames = 17,
  lt_keyword_links = 18,
  lt_statistics = 19,
  lt_timeline = 20,
  lt_wordlist_index = 23,
  lt_keyword_clusters = 24,
  lt_relationships = 28,
};

// The result-file signature of a tool ("CurrentSignature" per tool index).
int32_t CurrentSignature(uint8_t tool);
// The tool (0 word lists, 1 vedivarances, 2 keywords) whose kind of result
// a list type is.
uint8_t ToolTypeFromListType(TTextoriumList list_type);
// The signature a result file of the list type carries:
// CurrentSignature(ToolTypeFromListType(list_type)).
int32_t SignatureOfListType(TTextoriumList list_type);
// True for the signature of one of the tools 0-16.
bool IsToolSignature(int32_t signature);
// A tool signature for a message: "QSV7" (its four characters) and the
// tool's name for one of ours, else the four characters when they are
// printable, else hexadecimal.
std::u16string SignatureAsText(int32_t signature);

// The list signature text of a list type ("" when it has none).
std::string_view ListSignature(TTextoriumList list_type);

// The list type whose signature equals `text` exactly; -1 when none does.
int ListTypeFromSignature(std::string_view text);

// Default extension (with its dot) of a list type's result file; ".txt" for
// list types that are never saved on their own.
std::u16string DefaultExtFromListType(TTextoriumList list_type);
// The name a list type's result file is saved under: the name itself when
// its last part has an extension, else the name with the default one.
std::u16string ResultFileNameWithExt(const std::u16string& name, TTextoriumList list_type);

// Default extension of a tool's main result file: word lists ".lst",
// vedivarances ".cnc", keywords ".kws", any other tool ".txt".
std::u16string DefaultExtFromToolType(uint8_t tool);

// The display name of a list type (the list-name table); "list" for a type
// without a name.
std::u16string ListTypeName(TTextoriumList list_type);

}  // namespace qs
