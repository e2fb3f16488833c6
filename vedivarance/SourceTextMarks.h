// Writing a vedivarance's marks back into its source texts: each line's set
// (category) inserted as a user tag at its hit, or the blanks of a
// multi-word search word joined by a character in the text. Each text is
// backed up once (".original", never overwritten) before its first change;
// changes can be logged with a date; later lines of the same text move by
// what was inserted, so that the vedivarance still points at its hits.
//
// Positions: a line's byte_position counts the bytes of its file from the
// start, the byte-order mark or UTF-8 signature included. A UTF-16 text
// (with a byte-order mark) gets the tag in its own byte order, a UTF-8 text
// (signature or none) in UTF-8, any other text in the holder's code page;
// every text keeps its encoding and every byte outside the change.
#pragma once

#include <cstdint>
#include <string>

namespace qs {

class TVedivaranceList;

enum TModifySourceTexts : int32_t { mst_none = 0, mst_set = 1, mst_search_word = 2, mst_undo = 3 };

// mst_none: -1 and nothing done; mst_undo: 0 and nothing done. Otherwise the
// number of lines whose mark was inserted into a text. Only existing regular
// writable files named by the list's file list are changed; a file whose
// backup cannot be made is left untouched. SW_char 0: no joining character.
int32_t ModifyVedivaranceSourceTexts(TVedivaranceList& list, int32_t how, char16_t SW_char,
                                     const std::u16string& initials, bool dated);

}  // namespace qs
