// The keyword file (".kws"): how a keywords holder is stored. The holder
// writes it with SaveToStream (WholeKeywordsHolder.cpp and KeywordFile.cpp),
// reads it with ReadWholeFromStream (KeywordFile.cpp), writes it into a ZIP
// archive with AddToZipFile and merges two holders with MergeWith
// (KeywordFile.cpp). Every list and block keeps its own layout (see the
// header named beside each item); this header fixes their order.
//
//  1. the 57-byte result-file header (ResultFileHeader.h); its list type is
//     1 for key words (kind 1) and 2 for a keyword database (kind 2)
//  2. the base holder's part (Textoriumholder.h)
//  3. the keyword settings block (Textoriumholder KWSettingsSaved; the
//     2,664-byte record QS_keywords_settings_type32)
//  4. the colours block (Textoriumholder SavedColours)
//  5. the notes (string list, StreamForms.h)
//  6. the text settings block (Textoriumholder SavedTextSettings)
//  7. kind 1, in this order:
//       the key-word list            TKeyWordList   (wordlists/KeyWordList.h)
//       the key-cluster list         TKWClusterList (KWLinks.h)
//       the key-word plot list       TKWPlotList    (KWPlot.h; list version 22 and later
//                                                    carries reliable link numbers)
//       the key-word link list       TKWLinkList    (KWLinks.h; rows in the current
//                                                    layout only when the plot list just
//                                                    read is of version 22 or later)
//       Int32 the plot list's words_in_file (a file cut short before it is
//       still read; the value then stays as it was)
//     kind 2:
//       the keyword database list    TKWDBList      (KWDatabase.h)
// Nothing follows the last item. A file of any other list type is refused
// after the base part.
//
// Versions: the plot list is always written at version 22 or above; older
// plot lists read as KWPlot.h says (20-byte rows below 15, no overall row
// below 16, no plot settings below 17, renumbered rows below 22).
#pragma once

#include <cstdint>

namespace qs {

// The list types of the two kinds.
inline constexpr int kKeywordFileKeyWords = 1;
inline constexpr int kKeywordFileDatabase = 2;
// Bytes of the closing words-in-file count of kind 1.
inline constexpr int kKeywordFileWordsInFileBytes = 4;

}  // namespace qs
