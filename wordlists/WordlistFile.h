// The word-list file (".lst"): the whole layout, in order, with the versions
// its readers branch on. T_WholeWordlistHolder::SaveToStream writes it and
// ReadWholeFromStream reads it (WordlistFile.cpp); the list streams named
// below are written by the lists themselves, in the headers given. All
// integers are little-endian; "String" and "word" are the forms of
// engine/StreamForms.h.
//
// Offsets of a file whose holder data carries an empty parent name:
//
//   0    57  header (results/ResultFileHeader.h): 0 Int32 the word-list tool's
//            signature; 4 Int32 minus the pixel density (96 gives A0 FF FF FF);
//            8 Int32 height; 12 Int32 width; 16 length byte and 40 bytes of
//            the list signature of the holder's list type; 56 = 9 (holder
//            data follows; files without the 9 have no holder data)
//   57  464  holder data: 57 Int32 holder version (written >= 19); 113 Int32
//            main-list count (rows of the main list: list type 0 word list,
//            4 consistency list, 23 index word list, 28 relationships);
//            117 Int32 relative-entropy basis; the rest spare
//   521   .  String parent file name (holder version > 17; at <= 17, 20
//            bytes of older files instead)
//   525  24  TWordlist_settings_rec: 0 Int16 type_token_basis; 2 Int16
//            min_texts; 4 12 bytes reserved; 16 Int32 max_frequency; 20 UInt8
//            case_sensitive; 21 UInt8 min_frequency; 22 UInt8 min_word_length;
//            23 UInt8 max_word_length
//   549   .  notes: String list (Int32 count, then count Strings)
//        3028 text settings (TTextsett_rec32, byte 2 written 1)
//   then by the holder's list type:
//   0  (word list)
//        .   word-list stream (wordlists/WordList.h): UInt8 0; Int32 count;
//            count x Int32 frequency order; the list stream
//            (results/BaseLemmaMatchCapableList.h) whose 104-byte header block
//            carries the word list's version (written >= 24; the rows carry
//            dispersion from version 22, prefix and suffix from version 11)
//        .   statistics list stream (results/StatsList.h): the list stream,
//            the overall 360-byte record, the folders, the overall name
//        --- word-list version 0 ends the file here ---
//        .   key-word list stream (wordlists/KeyWordList.h): UInt8 0, the
//            list stream (version >= 23), its own statistics list stream
//        2664 keyword settings (results/ResultFileHeader.h rules)
//        192 colours block
//   4  (detailed consistency)
//        .   consistency list stream (wordlists/DetailedConsistency.h)
//        .   statistics list stream
//   23 (index word list): nothing more; the index files hold the words
//   28 (relationships, read only with an index open): the relationships list
//
// Reading: the header must carry the word-list tool's signature; the lists'
// locale follows the text settings; the holder's Unicode flag follows the
// word list's (type 0) or the consistency list's (type 4) text format; the
// statistics list is sorted by file name. Any short or bad piece ends the
// read with false and a failure text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/BaseStream.h"
#include "settings/SettingsBlock.h"

namespace qs {

inline constexpr int kWordlistSettingsBytes = 24;
// The word-list version raised before the lists are written (the word
// list's own stream raises it further).
inline constexpr int32_t kMinWordlistFileVersion = 11;
// Offsets of the fixed start of a word-list file.
inline constexpr int kWordlistFileHolderVersionOffset = 57;
inline constexpr int kWordlistFileMainCountOffset = 113;
inline constexpr int kWordlistFileParentNameOffset = 521;

using settings::TWordlist_settings_rec;

// All 24 bytes or false.
bool WriteWordlistSettingsBlock(TQSStream& s, const TWordlist_settings_rec& rec);
bool ReadWordlistSettingsBlock(TQSStream& s, TWordlist_settings_rec& rec);

}  // namespace qs
