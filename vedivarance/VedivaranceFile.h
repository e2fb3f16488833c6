// The vedivarance file (".cnc"): the whole layout, in order, with the
// versions and conditions its reader branches on. T_WholeHitlinerHolder's
// SaveToStream writes it and ReadWholeFromStream reads it
// (VedivaranceFile.cpp); the list streams named below are written by the
// lists themselves, in the headers given. All integers are little-endian;
// "String" is the form of engine/StreamForms.h.
//
//   0    57  header (results/ResultFileHeader.h): the vedivarance tool's
//            signature, pixels, height, width, the list signature of list
//            type 10 and 9 at byte 56 (holder data follows)
//   57  464  holder data: holder version (written >= 19; files below 19 are
//            refused: their settings layouts are not known here); main-list
//            count = the vedivarance's lines
//   521   .  String parent file name
//   .  2580  vedivarance settings (TConcSettingsRec32, settings/SettingsBlock.h)
//            whole; bytes the file itself uses:
//              0     81 UTF-16 units: the typed search words (layout level 0
//                    takes its search words from here)
//              652   Int32 line count after a merge; 656 and 660 summed by a merge
//              1704  collocate horizons, left and right
//              1723 plot, 1724 clusters, 1725 patterns, 1726 collocates,
//              1729 association, 1779 timeline: which derived lists follow
//              1763  layout level: 3 in every file written, 0 in the oldest
//                    (no search-word section)
//              1772  tag display distance (0: the shared value is taken)
//              1783  1: the lines carry their search-word tag flag
//   .    .   file list (vedivarance/VedivaranceStreams.h, version >= 22)
//   .    .   notes: String list
//   .  3028  text settings (results/ResultFileHeader.h)
//   .    .   saved tags: Int32 2147483647, Int32 count, Int32 tag version
//            (written >= 1), then per tag 84 bytes (0 tag_type; 1 Int16
//            partner; 3 isMediaTag; 4 Int32 foreground; 8 Int32 background;
//            12 72 bytes added data), String tag, String description, UInt8
//            sem_colorir. A section that starts with another Int32 has that
//            count and the holder's tag version; at tag version 0 a tag has
//            12 fixed bytes in place of 84
//   .    .   search words (search/SearchItems.h); read only at layout level > 0
//   .    .   vedivarance list (vedivarance/VedivaranceStreams.h, version >= 25)
//   .    .   unused-file list (vedivarance/VedivaranceStreams.h); read only
//            when the list's version is 15 or more and no line of the
//            oldest layout was met
//   then, each only when its settings byte says so (and no old-layout line):
//   .    .   cluster list (vedivarance/VedivaranceClusters.h; version <= 10
//            has its cluster lengths recomputed)
//   .    .   collocate list (vedivarance/Collocates.h, version >= 13)
//   .    .   plot list (vedivarance/PlotList.h; its overall row is rebuilt
//            after reading when it has rows)
//   .    .   patterns list (vedivarance/Patterns.h, version >= 11)
//   .    .   timeline list (vedivarance/Timeline.h)
//   nothing follows; a vedivarance with no derived list ends after the
//   unused-file list.
//
// Reading refuses, with false, a failure text and a log line, a file whose
// header names another list type, any count or length the bytes left cannot
// hold, and stops at the first bad section (the work-done flags keep the
// values of the settings). The fixed UTF-16 texts of the settings are
// terminated before use and before they reach the shared block.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BaseStream.h"
#include "settings/SettingsBlock.h"

namespace qs {

inline constexpr int kConcSettingsBytes = 2580;
inline constexpr uint8_t kCurrentConcLayoutLevel = 3;
inline constexpr int32_t kSavedTagsMarker = 2147483647;
inline constexpr int32_t kMinSavedTagsVersion = 1;
// Versions raised before the lists are written.
inline constexpr int32_t kMinCollocateFileVersion = 13;
inline constexpr int32_t kMinPatternsFileVersion = 11;
// Versions the reader branches on.
inline constexpr int32_t kFirstVersionWithUnusedFiles = 15;
inline constexpr int32_t kLastClusterVersionWithoutLengths = 10;

// Process-wide: whether the lines being read carry their search-word tag
// flag (false at load), and, when they do not, per search word whether it
// holds paired tag markup (the line reader takes the flag from it).
bool& LinesCarrySearchWordTagFlag();
std::vector<bool>& SearchWordContainsPairedTags();

// Zero-terminates the fixed UTF-16 texts of the record (search, exclusion
// and context words) in their last unit.
void TerminateConcSettingsTexts(settings::TConcSettingsRec32& rec);

}  // namespace qs
