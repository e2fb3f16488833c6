// The settings block: the 96,784 bytes of fixed layout that every process of
// the suite maps (the mapping is 4 bytes longer; those 4 are never used). The
// layout is a format shared with the suite's other programs, so every field
// lies at its exact byte offset, every reserved gap is named and kept, and the
// offsets are pinned by static_assert below.
//
// Conventions: little-endian; Booleans are one byte (0 false); texts are fixed
// arrays of UTF-16 units ending at the first 0 or at the array's end; colours
// are 32-bit (red in the low byte; high byte 0xFF names a system colour);
// window handles are 32-bit. The settings records are stored whole; only the
// fields that this library's accessors and factory defaults touch (and a few
// that readers of the records name) are given by name, every other byte is a
// reserved array carried unchanged.
//
// Fields are not aligned: never take the address of a multi-byte field of a
// packed record for a typed pointer; copy with memcpy or assign the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qs::settings {

// Sizes and counts of the layout: the one definition of each, which the
// mapping classes and the support routines use too.
namespace layout {
// This number is stated, not computed: the sizeof assertions further down compare it with the
// record, so a field added or widened without taking the same number of bytes from a reserved
// array stops the build. TSetstoreShared also uses it as the least view length it accepts.
inline constexpr std::size_t kSettingsBlockSize = 96784;
// TMemoryMapFile::OpenMapping adds the 4 bytes itself, so callers hand it kSettingsBlockSize.
// Handing it this constant would ask for 96,792 bytes and write a different size word.
inline constexpr std::size_t kSettingsMappingSize = kSettingsBlockSize + 4;  // 96,788

// Sizes the two window tables, KeypressMode, ToolsOpen and DefaultFolder. Other per-tool tables of
// the block have 4, 5 or 10 entries, so a tool index that is valid here can be out of range there.
inline constexpr int kToolCount = 18;          // tool indexes 0-17
// DefaultsColours.h has its own kColourStyles and kColourRows with the same values 13 and 12. Code
// that walks the styles of both the factory tables and the block relies on the two pairs staying
// equal.
inline constexpr int kColourStyleCount = 13;   // colour styles 0-12
inline constexpr int kColourRowCount = 12;     // rows 0-11 of a style
// Equal to kMenuTags in DefaultsShortcuts.h, whose DefaultShortcutCodes gives one 16-bit code per
// tag. The two counts must change together.
inline constexpr int kMenuTagCount = 225;      // menu tags 0-224
// One such array takes 522 bytes, the stride between neighbouring path fields and between the rows
// of the path tables.
inline constexpr int kPathUnits = 261;         // 260 characters and a terminator
inline constexpr int kMarkerUnits = 31;        // short text markers
// Has the same value as kConcWordUnits but sizes a different field, EndOfTextHeader, so the two
// can change separately. In bytes it is 162, from 56980 to 57141.
inline constexpr int kEndOfTextHeaderUnits = 81;
inline constexpr int kClusterTagUnits = 21;
inline constexpr int kTextSpecsUnits = 11;
inline constexpr int kConcWordUnits = 81;      // search, exclusion and context words
// Callers count entries from 1 while the arrays count from 0, so entry n stands at index n - 1 and
// entry 28 is the last element.
inline constexpr int kTextSelectEntries = 28;  // entries 1-28
// Together with kColumnsPerList this gives a table of 11 * 21 = 231 one-byte flags. The odd total
// is why three reserved bytes follow the table.
inline constexpr int kColumnLists = 11;        // DefaultColumnVisible lists 0-10
inline constexpr int kColumnsPerList = 21;     // columns 0-20
}  // namespace layout

using TColour = int32_t;       // 32-bit colour value
using TWindowHandle = uint32_t;
using TShortcut = uint16_t;    // virtual key + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt

#pragma pack(push, 1)

// ---------------------------------------------------------------- colour styles

// One row of a colour style: four colours and two typeface bytes.
struct TWordHandling4ColourRec {
  // Four 4-byte colours take 16 bytes, and the two typeface bytes and two reserved ones bring a
  // row to 20. One style is therefore 12 * 20 = 240 bytes and all thirteen are 3,120, which is the
  // distance from 624 to the next field at 3744.
  TColour colour[4];          // 0
  uint8_t typeface1;          // 16
  uint8_t typeface2;          // 17
  // These bytes belong to the row stride: dropping them would make a row 18 bytes and move every
  // later row. Code that fills a row should assign the named fields rather than overwrite the
  // whole record, so that what is here survives.
  uint8_t reserved18[2];      // 18: never written by the library
};

// ------------------------------------------------------- per-tool list options

struct TMatchListSettingsRec {
  // The record is 106 bytes, not a multiple of 4, so record 1 of the block's array starts at 3748
  // + 106 = 3854. Single bytes can be read at such an address, but a 32-bit field carved from the
  // reserved part would be misaligned in some records.
  uint8_t match_basis;        // 0
  uint8_t reserved1[105];
};

// ------------------------------------------------------------- chosen texts

struct TChosenTextFilesRec {
  char16_t file_name[layout::kPathUnits];  // 0
  // The name ends at byte 522. Packing inserts no padding of its own, so these two bytes are what
  // puts value at 524 and makes the record 528 bytes.
  uint8_t reserved522[2];
  int32_t value;                   // 524: the 32-bit value stored with the name
};

// ------------------------------------------------------------ settings records

struct TTagPreferencesRec {
  // The remaining 59 bytes keep the record at 60. To name another option, split the reserved array
  // and keep the sum.
  uint8_t first_option;       // 0 (factory default 1)
  uint8_t reserved1[59];
};

struct TCharGramSettingsRec {
  uint8_t option0;            // 0
  uint8_t option1;            // 1
  uint8_t option2;            // 2
  // Stands where an unpacked record would have had alignment padding: three option bytes end at 3
  // and the 32-bit values begin at 4.
  uint8_t reserved3;
  int32_t value4;             // 4
  int32_t value8;             // 8
  int32_t value12;            // 12
  int32_t value16;            // 16
  int32_t value20;            // 20
  int32_t value24;            // 24
  int32_t value28;            // 28
  int32_t value32;            // 32
  uint8_t option36;           // 36
  // Byte 36 plus one option byte plus 15 reserved bytes gives 52, the offset of value52. The 68
  // bytes after that value complete the 124 of the record.
  uint8_t reserved37[15];
  int32_t value52;            // 52
  uint8_t reserved56[68];
};

struct TMovingWindowSettingsRec {
  int32_t value0;             // 0
  int32_t value4;             // 4
  // The 32-bit values do not run on without a break: bytes 8-11 are carried unnamed between value4
  // and value12. Treating the record as an array of values would take them for a setting.
  uint8_t reserved8[4];
  int32_t value12;            // 12
  int32_t value16;            // 16
  uint8_t reserved20[48];
};

// Detailed-consistency settings. file_token_counts was a pointer into the
// memory of the process that stored the record: it is carried as 4 raw bytes,
// never dereferenced.
struct TDetConsistSettings {
  // The named integers, flags and spare bytes fill the record without a gap: 4 + 1 + 1 + 6 reaches
  // min_freq at 12, and 36 spare bytes after min_texts reach 56.
  int32_t BasedOnNFiles;           // 0
  uint8_t spare_ShowAsRowPercent;  // 4
  uint8_t spare_ShowAsNormalised;  // 5
  uint8_t spareBools[6];           // 6
  int32_t min_freq;                // 12
  int32_t min_texts;               // 16
  uint8_t spare[36];               // 20
  // A fixed 32-bit type rather than a pointer type keeps the record at 60 bytes in a 64-bit build
  // too, where a real pointer would take 8.
  uint32_t file_token_counts;      // 56
};

struct TConcgramSettingsRec {
  uint8_t option0;            // 0
  uint8_t option1;            // 1
  uint8_t reserved2[6];
  // A 16-bit value among byte fields: it ends at 10, and the 86 bytes that follow complete the 96
  // of the record.
  int16_t value8;             // 8
  uint8_t reserved10[86];
};

struct TWordCloudSettingsRec {
  uint8_t reserved0[3];
  uint8_t option3;            // 3
  uint8_t option4;            // 4
  uint8_t reserved5[3];
  // Stored as the four raw bytes of a 32-bit float. Programs that map the block must agree on that
  // format, since nothing converts the value on the way.
  float value8;               // 8
  float value12;              // 12
  uint8_t reserved16[4];
  int32_t value20;            // 20
  uint8_t reserved24[36];
};

// Relationship settings (offset 3032 of the word-list index settings).
struct TRelation_settings32 {
  // The first named option is at offset 1, not 0, so this byte must stay in front of stop_at.
  // Inside WordlistIndexSettings it puts stop_at at 3032 + 1 = 3033.
  uint8_t reserved0;
  uint8_t stop_at;                   // 1: stop-at mode 0-6
  uint8_t omit_same_type;            // 2
  uint8_t numbers_removed;           // 3
  uint8_t both_ways;                 // 4
  uint8_t running_word_total_choice; // 5: running-word total of associations
  uint8_t left_and_right;            // 6
  uint8_t stop_list_mode;            // 7
  uint8_t any_statistic_passes;      // 8
  // Nine one-byte fields come before these seven bytes, which move span to the 4-byte boundary at
  // 16.
  uint8_t reserved9[7];
  int32_t span;                      // 16
  int32_t min_joint_freq;            // 20
  float max_working_percentage;      // 24
  // Eleven floats take 44 bytes, from 28 to 71. Element i is at 28 + 4 * i, so the last one, index
  // 10, is at 68.
  float min_statistic[11];           // 28
  uint8_t reserved72[24];
  int32_t min_texts;                 // 96
  int32_t min_word2_freq;            // 100
  // Takes the record from 104 to 180 bytes. A change of length here would move
  // colloc_horizons_copy and everything behind it in the word-list index settings.
  uint8_t reserved104[76];
};

// Cluster settings (offset 3244 of the word-list index settings).
struct TWordClusterSettingsRec {
  int32_t min_size;                  // 0
  int32_t min_texts;                 // 4
  float max_working_percentage;      // 8
  // Separates the float at 8 from max_size at 16. The minimum and maximum sizes are therefore not
  // neighbours: min_size is at offset 0.
  uint8_t reserved12[4];
  int32_t max_size;                  // 16
  int32_t seconds_per_node;          // 20
  uint8_t no_phrase_frames;          // 24
  uint8_t dispersion;                // 25
  uint8_t leave_clusters_out;        // 26
  uint8_t leave_phrase_frames_out;   // 27
  uint8_t use_stop_list;             // 28
  uint8_t exclude_stop_clusters;     // 29
  // Six option bytes from 24 to 29 and these two make 8, so min_freq starts at 32.
  uint8_t reserved30[2];
  int32_t min_freq;                  // 32
  uint8_t reserved36[4];
};

// The language part of the text settings (its first 1,040 bytes).
struct Tfixed_lang_details32 {
  // This record opens both TTextsett_rec32 and QS_keywords_settings_type32. The block thus holds
  // three separate copies, at 39472, 42848 and 46724; writing one leaves the other two as they
  // were, and resizing it would move fields in all three places.
  uint8_t allow_extra_at_end;        // 0
  uint8_t allow_extra_at_start;      // 1
  uint8_t saved_flag;                // 2
  uint8_t reserved3;
  int32_t lcid;                      // 4: locale identifier
  // Thirty-five bytes, an odd number, because the next named field is the single byte at 43. Two
  // more bytes follow before the 16-bit code pages start at the even offset 46.
  uint8_t reserved8[35];
  uint8_t preference;                // 43
  uint8_t reserved44;
  uint8_t hyphen_breaks_word;        // 45
  uint16_t win_codepage;             // 46
  uint16_t dos_codepage;             // 48
  // Eleven units from 50 to 71. Under the block's text rule a string may fill the array with no 0
  // at the end, so a reader has to stop after eleven units.
  char16_t extra_ansi[11];           // 50
  uint8_t reserved72[258];
  uint8_t font_charset;              // 330
  uint8_t font_size;                 // 331
  // 101 units take 202 bytes, so the name ends at 534. The 402 reserved bytes then lead to
  // language_name at 936.
  char16_t font_name[101];           // 332
  uint8_t reserved534[402];
  char16_t language_name[51];        // 936
  // language_name ends at 1038. These two bytes round the record to 1040, the offset at which both
  // enclosing records put their first field of their own.
  uint8_t reserved1038[2];
};

// Ignore-tag symbols: start and end, six UTF-16 units each.
struct TIgnore_tag_type {
  // Twelve bytes for each symbol. A symbol of six units fills its array and has no terminator, so
  // copying until a 0 is met would run from the start symbol into the end symbol.
  char16_t start_symbol[6];          // 0
  char16_t end_symbol[6];            // 12
};

// One standard text marker (kinds 14-21 are markers 0-7).
struct TStandardTextMarkerRec {
  // The text may use all 100 units; byte 200 after it is reserved and is not a terminator. With
  // the flag at 201 and two bytes behind it, a marker takes 204 bytes.
  char16_t text[100];                // 0
  uint8_t reserved200;
  // Holds a result derived from text, so code that changes the text has to set this byte again to
  // keep the two in step.
  uint8_t auto_process;              // 201: 1 when the text is "auto"
  uint8_t reserved202[2];
};

struct TTextsett_rec32 {
  Tfixed_lang_details32 lang;                    // 0
  uint8_t tag_treatment;                         // 1040
  uint8_t complex_script;                        // 1041
  uint8_t require_precomposed;                   // 1042
  // Three unnamed bytes, 1043 to 1045, lie between the flags. Flags on either side must not be
  // moved up to close the gap.
  uint8_t reserved1043[3];
  uint8_t ClearingDefaultMarkup;                 // 1046
  uint8_t numbers_included;                      // 1047
  TIgnore_tag_type ignore_tags;                  // 1048
  // Kind k is element k - 14. Kind 15 is element 1, at 1072 + 204 = 1276 in this record; the eight
  // markers take 1,632 bytes and end at 2704, where MaxTexts begins.
  TStandardTextMarkerRec standard_markers[8];    // 1072
  int32_t MaxTexts;                              // 2704
  uint8_t tag_visibility;                        // 2708
  // Carries the record from 2709 to 3028. Its length fixes the start of relation_settings, since 4
  // + 3028 = 3032.
  uint8_t reserved2709[319];
};

struct TWordlist_index_settings_rec {
  int32_t running_word_base;                     // 0
  // A full text-settings record of its own, apart from the block's TextSettings field. The two
  // share a layout, not storage.
  TTextsett_rec32 text_settings;                 // 4
  TRelation_settings32 relation_settings;        // 3032
  int32_t colloc_horizons_copy;                  // 3212
  // From 3216 these 24 bytes lead to token_count_correction at 3240, and the cluster settings
  // follow that field directly at 3244.
  uint8_t reserved3216[24];
  int32_t token_count_correction;                // 3240
  TWordClusterSettingsRec cluster_settings;      // 3244
  // One byte after the 40-byte cluster record. It keeps clusters_per_text at the odd offset 3285,
  // and the three flags from there end just before settings_version at 3288.
  uint8_t reserved3284;
  uint8_t clusters_per_text;                     // 3285
  uint8_t words_are_utf16;                       // 3286
  uint8_t unicode_set_late;                      // 3287
  int32_t settings_version;                      // 3288
  int32_t index_min_freq;                        // 3292
  int32_t latest_text_start;                     // 3296
  uint8_t reserved3300[52];
};

struct tProgressParams {
  // Carried as plain bytes with no named fields; the block relies only on the length. 45888 + 832
  // = 46720 is where the next value stands.
  uint8_t data[832];
};

struct QS_keywords_settings_type32 {
  Tfixed_lang_details32 lang;                    // 0
  float max_p;                                   // 1040
  int16_t min_freq;                              // 1044
  // A 16-bit min_freq ends at 1046, and these two bytes bring MaxWanted to 1048.
  uint8_t reserved1046[2];
  int32_t MaxWanted;                             // 1048
  int32_t study_running_words;                   // 1052
  int32_t reference_running_words;               // 1056
  int32_t min_key_cluster_freq;                  // 1060
  int32_t min_link_type_freq;                    // 1064
  int32_t max_compute_link_freq;                 // 1068
  int32_t min_link_strength;                     // 1072
  int32_t min_link_distance;                     // 1076
  int32_t max_link_distance;                     // 1080
  // 223 units are 446 bytes, so the text ends exactly where bic_keyness begins, at 1084 + 446 =
  // 1530. It is shorter than a path field: a copy sized by kPathUnits would overwrite the flags
  // and counts behind it.
  char16_t study_file_names[223];                // 1084
  uint8_t bic_keyness;                           // 1530
  uint8_t text_dispersion_keyness;               // 1531
  int32_t study_texts;                           // 1532
  int32_t reference_texts;                       // 1536
  // The count 39 leads from 1540 to the flag at 1579. The four one-byte fields there end at 1583,
  // and five reserved bytes reach the next group at 1588.
  uint8_t reserved1540[39];
  uint8_t exclude_negative;                      // 1579
  uint8_t HandleAmount;                          // 1580
  uint8_t plots_computed;                        // 1581
  uint8_t links_present;                         // 1582
  uint8_t reserved1583[5];
  uint8_t first_study_multi_text;                // 1588
  uint8_t full_lemma_processing;                 // 1589
  uint8_t joined_row_skipped;                    // 1590
  // Completes the group of bytes from 1588 to 1591, so that colours_version starts at 1592.
  uint8_t reserved1591;
  int32_t colours_version;                       // 1592
  int32_t first_pass_found_percent;              // 1596
  float min_text_percent;                        // 1600
  float min_log_ratio;                           // 1604
  float min_bic;                                 // 1608
  // The three float minimums end at 1612, and 8 reserved bytes lead to the first path at 1620.
  uint8_t reserved1612[8];
  char16_t source_text_name[layout::kPathUnits];         // 1620
  // Second of two 522-byte paths: 1620 + 522 = 2142, and 2142 + 522 = 2664 is the size of the
  // record.
  char16_t ReferenceCorpus[layout::kPathUnits];          // 2142
};

struct TKeyWord_Database_settings {
  int32_t total_texts;                           // 0
  int32_t min_database_freq;                     // 4
  int32_t min_associate_texts;                   // 8
  int32_t min_kws_per_text;                      // 12
  uint8_t association_statistic;                 // 16
  uint8_t has_related_clusters;                  // 17
  uint8_t compute_followups;                     // 18
  // The fourth byte of a group that starts at 16. Without it the float would move from 20 to 19.
  uint8_t reserved19;
  float min_association_strength;                // 20
  int32_t related_clusters_found;                // 24
  int32_t min_clump_match_percent;               // 28
  int32_t max_followups;                         // 32
  int32_t max_associates;                        // 36
  uint8_t reserved40[28];
};

struct TVersionInfoRec {
  // An opaque 204-byte area. Anything that gives it named fields has to keep that length, because
  // TimeLinePlotBase follows at 49456 + 204 = 49660.
  uint8_t data[204];
};

// The vedivarance settings.
struct TConcSettingsRec32 {
  char16_t Searchword[layout::kConcWordUnits];           // 0
  char16_t Exclusionword[layout::kConcWordUnits];        // 162
  // Exactly as long as one word array, 81 units or 162 bytes. It lies between the exclusion and
  // context words, so Contextword is at three times 162 = 486 and not straight after
  // Exclusionword.
  uint8_t reserved324[162];
  char16_t Contextword[layout::kConcWordUnits];          // 486
  int32_t EntriesWantedPerSW;                    // 648
  int32_t MergedLineCount;                       // 652: line count after a merge
  int32_t MergedSummedValue;                     // 656: summed when vedivarances merge
  int32_t RunningWordsSearched;                  // 660: running words of the texts searched
  uint8_t reserved664[4];
  int32_t ContextExactGap;                       // 668: exact gap between context and search word
  // The largest gap in this record: 672 + 1032 = 1704. Fields on both sides are pinned, so a new
  // name has to be cut out of these bytes and the rest split around it.
  uint8_t reserved672[1032];
  // Element 0 counts words to the left and element 1 to the right. Each pair takes 4 bytes, so
  // ContextHorizons follows at 1708.
  int16_t CollocHorizons[2];                     // 1704: words left, right
  int16_t ContextHorizons[2];                    // 1708: words left, right
  // Puts the three 16-bit cluster settings at 1714, 1716 and 1718. They are separate fields from
  // ClusterNMIn and ClusterNMax further down.
  uint8_t reserved1712[2];
  int16_t ClusterSettingsToLeft;                 // 1714
  int16_t ClusterSettingsToRight;                // 1716
  int16_t ClusterSettingsMinFreq;                // 1718
  // Three bytes from 1720, so the flags begin at the odd offset 1723.
  uint8_t reserved1720[3];
  uint8_t PlotComputed;                          // 1723: the derived lists a file holds
  uint8_t ClustersComputed;                      // 1724
  uint8_t PatternsComputed;                      // 1725
  uint8_t CollocatesComputed;                    // 1726
  // The flags for derived lists are not contiguous: two reserved bytes stand between
  // CollocatesComputed at 1726 and AssociationComputed at 1729, and TimelineComputed is further
  // away at 1779. A loop over neighbouring bytes would miss some and read others.
  uint8_t reserved1727[2];
  uint8_t AssociationComputed;                   // 1729
  uint8_t reserved1730;
  uint8_t StopListWanted;                        // 1731
  uint8_t reserved1732;
  uint8_t Blanking;                              // 1733
  uint8_t WithCollocates;                        // 1734
  uint8_t WithExclusion;                         // 1735: exclusion words in use
  uint8_t WithContext;                           // 1736
  uint8_t CollocatesStopAt;                      // 1737
  uint8_t CollocMinLength;                       // 1738
  uint8_t SWPadded;                              // 1739
  // Unsigned 16 bits hold at most 65,535; a larger count is reduced modulo 65,536 when it is
  // assigned, so callers have to check the range first.
  uint16_t CharactersToSaveOnDisk;               // 1740
  uint16_t CollocMinFreq;                        // 1742
  uint8_t DisplayOptions;                        // 1744
  // Three sort keys from 1745 to 1747, followed at once by the three case flags. Level i has its
  // key at 1745 + i and its flag at 1748 + i.
  uint8_t sort_keys[3];                          // 1745
  uint8_t SortCaseSensitive[3];                  // 1748: per sort level 0..2
  uint8_t reserved1751[6];
  uint8_t ContextStopAt;                         // 1757
  // ClusterNMIn is signed and 16 bits wide, straight after the byte at 1757. It starts at 1758,
  // which is even but not a multiple of 4.
  int16_t ClusterNMIn;                           // 1758
  int16_t ClusterNMax;                           // 1760
  uint8_t reserved1762;
  uint8_t LayoutLevel;                           // 1763: layout level of a vedivarance file
  uint8_t reserved1764;
  uint8_t CollocMinTexts;                        // 1765
  uint8_t HideOptions;                           // 1766
  uint8_t IgnoreConcTextStats;                   // 1767
  uint8_t ShowFullFilenamePath;                  // 1768
  uint8_t SkipPunctuation;                       // 1769
  uint8_t MergeSWSForCollocs;                    // 1770
  uint8_t reserved1771;
  int32_t tag_display_distance;                  // 1772
  // The 32-bit distance ends at 1776, and these two bytes put the next flag at 1778.
  uint8_t reserved1776[2];
  uint8_t CollocatesCaseSensitive;               // 1778
  uint8_t TimelineComputed;                      // 1779
  uint8_t ShowColloc0Freq;                       // 1780
  uint8_t reserved1781;
  uint8_t PlotFilesBeforeSWs;                    // 1782
  uint8_t LinesCarrySWTagFlag;                   // 1783: lines carry their search-word tag flag
  int32_t AvoidHitsWithin;                       // 1784
  // Four unnamed bytes between the 32-bit AvoidHitsWithin and ColouringOptions at 1792.
  uint8_t reserved1788[4];
  uint8_t ColouringOptions;                      // 1792
  // Fills the record from 1793 to 2580. This fixed total lets CollocateScriptSettings start at
  // 49664 + 2580 = 52244.
  uint8_t reserved1793[787];
};

// Whole-word-list collocate limits.
struct TCollocateScriptSettingsRec {
  // Each limit is a pair with the maximum first and the minimum second, so the pairs begin at 0,
  // 8, 16, 24 and 32. Filling the record in min-max order would exchange the limits.
  int32_t max_word_length;                       // 0
  int32_t min_word_length;                       // 4
  int32_t max_word_freq;                         // 8
  int32_t min_word_freq;                         // 12
  int32_t max_texts;                             // 16
  int32_t min_texts;                             // 20
  int32_t max_collocate_total;                   // 24
  int32_t min_collocate_total;                   // 28
  int32_t max_collocates;                        // 32
  int32_t min_collocates;                        // 36
  // Ten 32-bit limits take 40 bytes, and these 44 complete the record's 84.
  uint8_t reserved40[44];
};

struct TClipboardSettingsRec {
  uint8_t options[24];
};

struct TGeneralPlotSettings {
  uint8_t plot_context_hover;                    // 0
  uint8_t include_plot_contexts;                 // 1
  uint8_t uniform_plot;                          // 2
  uint8_t option3;                               // 3
  // Four option bytes and these eight lead to the first 32-bit value at 12.
  uint8_t reserved4[8];
  int32_t plot_context_length;                   // 12
  int32_t max_plot_contexts;                     // 16
  uint8_t reserved20[40];
};

struct TWordlist_settings_rec {
  uint16_t value0;                               // 0
  uint16_t value2;                               // 2
  // Two 16-bit values end at 4 and value16 begins at 16. The record then ends in four single
  // bytes, of which the first is reserved, for a total of 24.
  uint8_t reserved4[12];
  int32_t value16;                               // 16
  uint8_t reserved20;
  uint8_t option21;                              // 21
  uint8_t option22;                              // 22
  uint8_t option23;                              // 23
};

struct TPrinterPrefsRec {
  // The one named field is at the odd offset 345. With two bytes behind it the record is 348 long,
  // so PrinterRec starts at 52860 + 348 = 53208.
  uint8_t reserved0[345];
  uint8_t screen_measurement_unit;               // 345
  uint8_t reserved346[2];
};

struct TPrinterRec {
  uint8_t data[572];
};

// Ten colours, then the ruler divisions.
struct TRulerPlotWordCloudColoursRec {
  // The order matches kDefaultPlotFeatures in DefaultsColours.h: ten colours, then one number.
  // That table's last element, 8, belongs to ruler_divisions and is not a colour.
  TColour colours[10];                           // 0
  int32_t ruler_divisions;                       // 40
};

struct TStartupOptionsRec {
  // The only members are five one-byte flags, so the record can start at an odd address; the block
  // has it at 55401.
  uint8_t remember_screen_position;              // 0
  uint8_t restore_last_file;                     // 1
  uint8_t show_help_automatically;               // 2
  uint8_t show_toolbar;                          // 3
  uint8_t show_status_bar;                       // 4
};

struct TConcgramMutualChecks {
  uint8_t reserved0[16];
  // A single named float between reserved areas: 16 bytes before it and 236 after it make 256.
  float value16;                                 // 16
  uint8_t reserved20[236];
};

struct TMediaMarkersRec {
  uint8_t option0;                               // 0
  uint8_t reserved1[1107];
  int32_t value1108;                             // 1108
  uint8_t reserved1112[44];
  // Four texts of eleven units, 22 bytes each. Row i is at 1156 + 22 * i, so row 3 is at 1222 and
  // the table ends at 1244.
  char16_t extensions[4][11];                    // 1156, 1178, 1200, 1222
  uint8_t reserved1244[44];
  float value1288;                               // 1288
  // The float at 1288 ends at 1292; 24 more bytes give the 1,316 that separate MediaMarkers from
  // EndOfTextHeader.
  uint8_t reserved1292[24];
};

// ------------------------------------------------- text selection and proxy

struct TSelectTextFile_RecW {
  // The contents stay opaque here. The length matters as the stride of two tables of 28 entries,
  // each 28 * 496 = 13,888 bytes.
  uint8_t data[496];
};

struct TProxySettingsRec {
  uint8_t data[908];
};

// The temporary variant: a 16-bit type tag, three reserved words, 8 value bytes.
struct TTempVariantRec {
  uint16_t vt;                                   // 0
  // Three 16-bit words fill bytes 2 to 7, so the value starts at 8. In the block that is 96640 + 8
  // = 96648, a multiple of 8.
  uint16_t reserved[3];                          // 2
  uint8_t value[8];                              // 8
};

// ------------------------------------------------------------- the block

struct TSettingsBlockFields {
  // 0: colour styles
  TColour WordHandling1Colour[layout::kColourStyleCount][layout::kColourRowCount];                  // 0
  // Row r of style s is at 624 + 240 * s + 20 * r. Style 1, row 2 gives 624 + 240 + 40 = 904. The
  // one-colour table before it has plain 4-byte entries, so its style stride is 48.
  TWordHandling4ColourRec WordHandling4ColourRec[layout::kColourStyleCount][layout::kColourRowCount]; // 624

  // 3744: per-tool list options and list file names
  uint8_t RelationMatchWanted[4];                                                   // 3744
  TMatchListSettingsRec MatchListSettings[4];                                       // 3748
  uint8_t LemmaListSettings[4];                                                     // 4172
  // Unlike the one-byte LemmaListSettings entries before it, each entry here is 32 bits wide, so
  // entry i is at 4176 + 4 * i.
  int32_t StopListSettings[4];                                                      // 4176
  // Two indexes of four select a path, at 4192 + (4 * first + second) * 522. Indexes 1 and 2 give
  // 4192 + 6 * 522 = 7324. The sixteen paths end at 12544.
  char16_t LemmaMatchStopFilename[4][4][layout::kPathUnits];                                // 4192
  // Has the same two indexes as the file names, with one byte for each: indexes 3 and 1 give 12544
  // + 12 + 1 = 12557.
  uint8_t LemmaMatchStopWanted[4][4];                                               // 12544

  // 12560: per-tool flags, window handles and counts
  uint8_t OutputResultsCase[4];                                                     // 12560
  uint8_t NewChoiceOfTextFiles[4];                                                  // 12564
  uint8_t UseUserFilter[4];                                                         // 12568
  uint8_t WizardStartsAutomatically[4];                                             // 12572
  uint8_t RemoveDuplicatesAutomatically[4];                                         // 12576
  uint8_t FastMinimalProcessing[4];                                                 // 12580
  uint8_t ZipAllResults[4];                                                         // 12584
  // Five entries, where the flag arrays before it have four. The fifth byte and the three reserved
  // ones after it together make up 4 bytes.
  uint8_t SettingsAlteredByTool[5];                                                 // 12588
  uint8_t reserved12593[3];
  // Handles are kept as 32-bit numbers, so the table takes 18 * 4 = 72 bytes in every process,
  // whatever the width of its native handle type.
  TWindowHandle ActiveMainToolWindow[layout::kToolCount];                                   // 12596
  TWindowHandle ActiveChildToolWindow[layout::kToolCount];                                  // 12668
  uint8_t KeypressMode[layout::kToolCount];                                                 // 12740
  // Eighteen one-byte entries end at 12758; two more bytes bring the 32-bit ToolsOpen counts to
  // 12760.
  uint8_t reserved12758[2];
  int32_t ToolsOpen[layout::kToolCount];                                                    // 12760

  // 12832: last file and folder names, default folders and chosen texts
  char16_t LastMainToolFileName[10][layout::kPathUnits];                                    // 12832
  // Ten rows, like LastMainToolFileName and ChosenTextFiles, while DefaultFolder has eighteen. An
  // index of 10 or more is valid only in DefaultFolder and would reach into the following field
  // here.
  char16_t LastOpenedFolder[10][layout::kPathUnits];                                        // 18052
  char16_t DefaultFolder[layout::kToolCount][layout::kPathUnits];                                   // 23272
  // Ten records of 528 bytes end at 37948, where the first of two separate path fields starts.
  TChosenTextFilesRec ChosenTextFiles[10];                                          // 32668
  char16_t LastUsedFileKind23[layout::kPathUnits];                                          // 37948: last index file
  char16_t LastUsedFileKind2[layout::kPathUnits];                                           // 38470: last keyword database

  // 38992: settings records, menu tables and media markers
  uint8_t CurrentTMSStyle;                                                          // 38992
  // One style byte and these three put TagPreferences at 38996.
  uint8_t reserved38993[3];
  TTagPreferencesRec TagPreferences;                                                // 38996
  TCharGramSettingsRec CharGramSettings;                                            // 39056
  TMovingWindowSettingsRec MovingWindowSettings;                                    // 39180
  TDetConsistSettings DetailedConsistencySettings;                                  // 39248
  TConcgramSettingsRec ConcgramSettings;                                            // 39308
  TWordCloudSettingsRec WordCloudSettings;                                          // 39404
  uint8_t QSHelpAccessMode;                                                         // 39464
  uint8_t CurrentList;                                                              // 39465
  uint8_t reserved39466[2];
  TWordlist_index_settings_rec WordlistIndexSettings;                               // 39468
  int32_t KeyboardChoice;                                                           // 42820
  // Two 32-bit slots, followed by two 64-bit ones at 42832. These are distinct storage: writing a
  // 64-bit slot does not change the 32-bit slots.
  int32_t Temp2Longint[2];                                                          // 42824
  int64_t Temp2Int64[2];                                                            // 42832
  // At 39468 + 4 the word-list index settings contain another record of this type. An update meant
  // for both has to write both.
  TTextsett_rec32 TextSettings;                                                     // 42848
  uint8_t UpdateCheckFrequency;                                                     // 45876
  uint8_t ConvertTextFileOptions;                                                   // 45877
  uint8_t OpenAndSaveDialogOption;                                                  // 45878
  uint8_t ViewerAlignMode;                                                          // 45879
  uint8_t TextsChosenFor;                                                           // 45880
  uint8_t CallingTool;                                                              // 45881
  // Six one-byte values from 45876 and these two bytes bring ChosenLanguageInterface to 45884.
  uint8_t reserved45882[2];
  int32_t ChosenLanguageInterface;                                                  // 45884
  tProgressParams ProgressParams;                                                   // 45888
  int16_t UnexportedValue46720;                                                     // 46720: no accessor; defaults store 38
  // Follows the 16-bit value at 46720 and brings the keywords settings to 46724.
  uint8_t reserved46722[2];
  QS_keywords_settings_type32 KeywordsSettings;                                     // 46724
  TKeyWord_Database_settings KeywordsDatabaseSettings;                              // 49388
  TVersionInfoRec VersionInfo;                                                      // 49456
  uint8_t TimeLinePlotBase;                                                         // 49660
  uint8_t reserved49661[3];
  TConcSettingsRec32 ConcSaveRec;                                                   // 49664
  TCollocateScriptSettingsRec CollocateScriptSettings;                              // 52244
  // Three marker texts of 62 bytes each stand side by side at 52328, 52390 and 52452. A marker
  // written past its 31 units would spill into the next one, and the third would spill into the
  // column flags.
  char16_t Conc_Context_W_TXT_Marker[layout::kMarkerUnits];                                 // 52328
  char16_t Conc_SW_TXT_Marker[layout::kMarkerUnits];                                        // 52390
  char16_t SplitterEOTMarker[layout::kMarkerUnits];                                         // 52452
  // The flag of column c in list l is at 52514 + 21 * l + c. List 10, column 20 gives 52744, the
  // last byte of the table.
  uint8_t DefaultColumnVisible[layout::kColumnLists][layout::kColumnsPerList];                      // 52514
  // 231 flags end at 52745; three bytes bring the clipboard settings to 52748.
  uint8_t reserved52745[3];
  TClipboardSettingsRec ClipboardSettings;                                          // 52748
  TGeneralPlotSettings PlotSettings;                                                // 52772
  TWordlist_settings_rec WordlistSettings;                                          // 52832
  uint8_t DisplayWordsPerMillion;                                                   // 52856
  uint8_t reserved52857[3];
  TPrinterPrefsRec PrinterPrefs;                                                    // 52860
  TPrinterRec PrinterRec;                                                           // 53208
  TRulerPlotWordCloudColoursRec RulerPlotWordCloudFeatures;                         // 53780
  uint8_t KwSort;                                                                   // 53824
  // A single byte that makes the 16-bit shortcut tables start at the even offset 53826.
  uint8_t reserved53825;
  TShortcut MenuCurrentShortcuts[layout::kMenuTagCount];                                    // 53826
  // DefaultShortcutCodes produces the same shape: 225 codes of 16 bits, 450 bytes, indexed by menu
  // tag. Tag 31 has the factory text Ctrl+F8, code 0x4077, and its slot here is at 54276 + 62 =
  // 54338.
  TShortcut MenuDefaultShortcuts[layout::kMenuTagCount];                                    // 54276
  // From here three tables hold one byte for each menu tag, so the stride is 1 where the shortcut
  // tables have 2. Together they take 675 bytes, from 54726 to 55400.
  uint8_t PopupMenuTagInUse[layout::kMenuTagCount];                                         // 54726
  uint8_t MenuItemChecked[layout::kMenuTagCount];                                           // 54951
  uint8_t CarryoutProcedureTagBoolean[layout::kMenuTagCount];                               // 55176
  TStartupOptionsRec StartupOptions;                                                // 55401
  // The five startup flags begin at 55401 and end at 55406; two bytes bring the next record to
  // 55408.
  uint8_t reserved55406[2];
  TConcgramMutualChecks ConcgramMutualChecks;                                       // 55408
  TMediaMarkersRec MediaMarkers;                                                    // 55664

  // 56980: end-of-text header and text-selection tables (entries 1-28 at [n-1])
  char16_t EndOfTextHeader[layout::kEndOfTextHeaderUnits];                                  // 56980
  uint8_t reserved57142[2];
  // With entries counted from 1, entry n is at 56648 + 496 * n: entry 1 at 57144 and entry 28 at
  // 70536.
  TSelectTextFile_RecW TextSelectAtAllString[layout::kTextSelectEntries];                   // 57144
  // Uses the same numbering, so entry n is at 70536 + 496 * n. Entry 0 would fall on the last
  // record of TextSelectAtAllString, which is why the index must be checked before 1 is
  // subtracted.
  TSelectTextFile_RecW TextSelectWithinContext[layout::kTextSelectEntries];                 // 71032

  // 84920: proxy settings, percentage colours, short texts and 261-unit paths
  TProxySettingsRec ProxySettings;                                                  // 84920
  // One colour for each percentage band, in the order of kDefaultPercentColours in
  // DefaultsColours.h: 0-33, 34-67, 68-85, 86-100. A percentage of 70 therefore belongs to element
  // 2.
  TColour PercentColourRanges[4];                                                   // 85828
  char16_t WordListClusterTag[layout::kClusterTagUnits];                                    // 85844
  char16_t DefaultTextSpecs[layout::kTextSpecsUnits];                                       // 85886
  // From 85908 these 802 bytes lead to the run of 261-unit fields at 86710.
  uint8_t reserved85908[802];
  char16_t TempString1[layout::kPathUnits];                                                 // 86710
  char16_t TempString2[layout::kPathUnits];                                                 // 87232
  char16_t TempPathFolder[layout::kPathUnits];                                              // 87754
  // As long as one path field, so the stride of 522 bytes continues through it: TempPathFolder is
  // at 87754, this gap at 88276 and DownloadMediaFolder at 88798.
  uint8_t reserved88276[522];
  char16_t DownloadMediaFolder[layout::kPathUnits];                                         // 88798
  char16_t TempURL[layout::kPathUnits];                                                     // 89320
  char16_t MyTempFilename[layout::kPathUnits];                                              // 89842
  char16_t NamesOfFavouriteLanguages[layout::kPathUnits];                                   // 90364
  char16_t InstructionsFolder[layout::kPathUnits];                                          // 90886
  char16_t TagsToExcludeFilename[layout::kPathUnits];                                       // 91408
  char16_t TagsToIncludeFilename[layout::kPathUnits];                                       // 91930
  char16_t TagsToTranslateFilename[layout::kPathUnits];                                     // 92452
  char16_t UserReadWriteFolder[layout::kPathUnits];                                         // 92974
  char16_t Helpfilename[layout::kPathUnits];                                                // 93496
  char16_t DefaultTextFolder[layout::kPathUnits];                                           // 94018
  char16_t TheLogFilename[layout::kPathUnits];                                              // 94540
  char16_t TempZipFolder[layout::kPathUnits];                                               // 95062
  char16_t VedivaranceSWFilename[layout::kPathUnits];                                       // 95584
  // The last field of the path run. It ends at 96106 + 522 = 96628, where the single values begin
  // with ShellWnd.
  char16_t UserDLLFileName[layout::kPathUnits];                                             // 96106

  // 96628: single 32-bit, 16-bit and 8-bit values
  TWindowHandle ShellWnd;                                                           // 96628: the controller window
  TWindowHandle ProgressWnd;                                                        // 96632
  // Two 32-bit handles and these four bytes put TempVariant at 96640, a multiple of 8.
  uint8_t reserved96636[4];
  TTempVariantRec TempVariant;                                                      // 96640
  int32_t TempOne32char;                                                            // 96656
  int32_t TagsWanted;                                                               // 96660
  int32_t TagsExcludeWanted;                                                        // 96664
  int32_t TagsTranslateWanted;                                                      // 96668
  int32_t ConcCharactersForTextOnly;                                                // 96672
  int32_t AutoSaveMinutes;                                                          // 96676
  int32_t TimesEndOfTextHeaderCut;                                                  // 96680
  int32_t DefaultMonitor;                                                           // 96684
  // An unnamed 32-bit slot among the single values; CutStartOfTextLine stays at 96692 because of
  // it.
  uint8_t reserved96688[4];
  int32_t CutStartOfTextLine;                                                       // 96692
  int32_t TempLongint;                                                              // 96696
  int32_t CurrentEntries;                                                           // 96700
  int32_t MaximumPrintFrequency;                                                    // 96704
  int32_t MinimumPrintFrequency;                                                    // 96708
  int32_t StringLoadingSafetyLimit;                                                 // 96712
  int32_t TotalBytes;                                                               // 96716
  int16_t FileChooseListStyle;                                                      // 96720
  // The three widths are stored in the order kind 1, kind 2, kind 0. The kind cannot serve as an
  // index from the first width: kind 0 is at 96726, behind kind 2 at 96724, so each kind has to be
  // mapped to its own field.
  int16_t BaseHeadingsWidth1;                                                       // 96722: kind 1
  int16_t BaseHeadingsWidth2;                                                       // 96724: kind 2
  int16_t BaseHeadingsWidth0;                                                       // 96726: kind 0
  int16_t WordlistIndexHighFreqNum;                                                 // 96728
  int16_t WordListDispersionDivisions;                                              // 96730
  int16_t IgnoreTagsSpan;                                                           // 96732
  // Seven 16-bit values run from 96720 to 96733. These two bytes separate them from RandomRange at
  // 96736.
  uint8_t reserved96734[2];
  int16_t RandomRange;                                                              // 96736
  // From here to the end every field is a single byte apart from the closing reserved array, so
  // each declaration moves the next by exactly one: AutoSave is at 96739. Keep the order;
  // exchanging two neighbours leaves the block's size the same while giving each the other's
  // address.
  uint8_t Logging;                                                                  // 96738
  uint8_t AutoSave;                                                                 // 96739
  uint8_t CustomLanguageTagsLoaded;                                                 // 96740
  uint8_t DeadKeyListCustomised;                                                    // 96741
  uint8_t TempBoolean;                                                              // 96742
  uint8_t QShellInitialised;                                                        // 96743
  uint8_t UNCNetworkFilesChecking;                                                  // 96744
  uint8_t PostProcessSaveFilenames;                                                 // 96745
  uint8_t KwsAllIn_one_ResultsFile;                                                 // 96746
  uint8_t ColoursDone;                                                              // 96747
  uint8_t ShouldColourPercentages;                                                  // 96748
  uint8_t DefDirDone;                                                               // 96749
  uint8_t ExactWordLength;                                                          // 96750
  uint8_t AllSettingsDone;                                                          // 96751
  uint8_t RestrictTo3LetterExtensions;                                              // 96752
  uint8_t TagModified;                                                              // 96753
  uint8_t TagsExcludeModified;                                                      // 96754
  uint8_t TagTranslateModified;                                                     // 96755
  uint8_t TextSelectingWithin;                                                      // 96756
  uint8_t TextSelectingAtAll;                                                       // 96757
  uint8_t ConcFileNameWanted;                                                       // 96758
  uint8_t HitlinerParam;                                                            // 96759
  uint8_t CutLowCase;                                                               // 96760
  uint8_t UserHasMSWord;                                                            // 96761
  uint8_t IsDoublingWords;                                                          // 96762
  uint8_t LemmaHeadWordFreqOnly;                                                    // 96763
  uint8_t LemmaOmitHeadWordInWordlist;                                              // 96764
  uint8_t SettingsSimple;                                                           // 96765
  uint8_t PrintConfirmation;                                                        // 96766
  uint8_t SavingFileOrderIndex;                                                     // 96767
  uint8_t SavingWordlistIndex;                                                      // 96768
  // Holds the place of one byte between SavingWordlistIndex at 96768 and Randomising at 96770.
  uint8_t reserved96769;
  uint8_t Randomising;                                                              // 96770
  uint8_t MaySaveQSBufferFile;                                                      // 96771
  uint8_t MenuAltered;                                                              // 96772
  uint8_t reserved96773;
  uint8_t ShowViewerUnusualLinesToolbar;                                            // 96774
  uint8_t UserHasUsedQuillo;                                                        // 96775
  // Because the value is read negated, a stored 0 reads as wanted and 1 as not wanted. A
  // zero-filled block therefore starts with the text file wanted.
  uint8_t ThisTextFileNotWanted;                                                    // 96776: read negated only
  uint8_t TimeLinePlotBaseRounding;                                                 // 96777
  uint8_t AskWhetherToSaveModifiedData;                                             // 96778
  uint8_t AskWhetherToSaveRunConcData;                                              // 96779
  // These four bytes belong to the block and end it at 96784. They are not the four extra bytes of
  // the mapping, which come after the block.
  uint8_t reserved96780[4];
};

#pragma pack(pop)

}  // namespace qs::settings

// The block stands in the global namespace, where the mapping classes name it.
struct TSettingsBlockRec : qs::settings::TSettingsBlockFields {};

namespace qs::settings {

using ::TSettingsBlockRec;

// ------------------------------------------------------------- pinned layout

#define QS_PIN(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)

// Record sizes.
static_assert(sizeof(TWordHandling4ColourRec) == 20);
// The size assertions catch a changed record where it is declared. Without them the first sign
// would be a wrong offset somewhere later in the block, far from the cause.
static_assert(sizeof(TMatchListSettingsRec) == 106);
static_assert(sizeof(TChosenTextFilesRec) == 528);
static_assert(sizeof(TTagPreferencesRec) == 60);
static_assert(sizeof(TCharGramSettingsRec) == 124);
static_assert(sizeof(TMovingWindowSettingsRec) == 68);
static_assert(sizeof(TDetConsistSettings) == 60);
static_assert(sizeof(TConcgramSettingsRec) == 96);
static_assert(sizeof(TWordCloudSettingsRec) == 60);
static_assert(sizeof(TRelation_settings32) == 180);
static_assert(sizeof(TWordClusterSettingsRec) == 40);
// This size counts three times over, because the language record is embedded in the word-list,
// text and keywords settings.
static_assert(sizeof(Tfixed_lang_details32) == 1040);
static_assert(sizeof(TIgnore_tag_type) == 24);
static_assert(sizeof(TStandardTextMarkerRec) == 204);
static_assert(sizeof(TTextsett_rec32) == 3028);
static_assert(sizeof(TWordlist_index_settings_rec) == 3352);
static_assert(sizeof(tProgressParams) == 832);
static_assert(sizeof(QS_keywords_settings_type32) == 2664);
static_assert(sizeof(TKeyWord_Database_settings) == 68);
static_assert(sizeof(TVersionInfoRec) == 204);
// The largest of the sums made up of many small gaps. When a reserved array of this record is
// split, this assertion checks the total and the field pins check the position.
static_assert(sizeof(TConcSettingsRec32) == 2580);
static_assert(sizeof(TCollocateScriptSettingsRec) == 84);
static_assert(sizeof(TClipboardSettingsRec) == 24);
static_assert(sizeof(TGeneralPlotSettings) == 60);
static_assert(sizeof(TWordlist_settings_rec) == 24);
static_assert(sizeof(TPrinterPrefsRec) == 348);
static_assert(sizeof(TPrinterRec) == 572);
static_assert(sizeof(TRulerPlotWordCloudColoursRec) == 44);
static_assert(sizeof(TStartupOptionsRec) == 5);
static_assert(sizeof(TConcgramMutualChecks) == 256);
static_assert(sizeof(TMediaMarkersRec) == 1316);
static_assert(sizeof(TSelectTextFile_RecW) == 496);
static_assert(sizeof(TProxySettingsRec) == 908);
static_assert(sizeof(TTempVariantRec) == 16);
// The derived record and its base must have the same size, so TSettingsBlockRec may not gain
// members of its own; new fields go into TSettingsBlockFields, in reserved space.
static_assert(sizeof(TSettingsBlockRec) == layout::kSettingsBlockSize);
static_assert(sizeof(TSettingsBlockFields) == layout::kSettingsBlockSize);
static_assert(layout::kSettingsMappingSize == 96788);
// Standard layout is what makes offsetof well defined for the record. It rules out virtual
// functions, and data members in both the base and the derived struct.
static_assert(std::is_standard_layout_v<TSettingsBlockRec>);
// Trivially copyable means the bytes are the whole value, as needed for a record that is reached
// through a cast of mapped memory and copied with memcpy.
static_assert(std::is_trivially_copyable_v<TSettingsBlockRec>);
static_assert(std::is_standard_layout_v<TSettingsBlockRec> && std::is_trivially_copyable_v<TSettingsBlockRec>);

// Fields inside the records.
QS_PIN(TWordHandling4ColourRec, typeface1, 16);
// These pins give offsets within a record. Added to the record's own place in the block they give
// the absolute address: typeface2 of style 0, row 0 is at 624 + 17 = 641.
QS_PIN(TWordHandling4ColourRec, typeface2, 17);
QS_PIN(TChosenTextFilesRec, value, 524);
QS_PIN(TCharGramSettingsRec, option36, 36);
QS_PIN(TCharGramSettingsRec, value52, 52);
QS_PIN(TMovingWindowSettingsRec, value12, 12);
QS_PIN(TDetConsistSettings, min_freq, 12);
QS_PIN(TDetConsistSettings, min_texts, 16);
QS_PIN(TDetConsistSettings, file_token_counts, 56);
QS_PIN(TConcgramSettingsRec, value8, 8);
QS_PIN(TWordCloudSettingsRec, option3, 3);
QS_PIN(TWordCloudSettingsRec, value20, 20);
QS_PIN(TRelation_settings32, running_word_total_choice, 5);
QS_PIN(TRelation_settings32, span, 16);
QS_PIN(TRelation_settings32, min_statistic, 28);
QS_PIN(TRelation_settings32, min_texts, 96);
QS_PIN(TRelation_settings32, min_word2_freq, 100);
QS_PIN(TWordClusterSettingsRec, max_size, 16);
QS_PIN(TWordClusterSettingsRec, no_phrase_frames, 24);
QS_PIN(TWordClusterSettingsRec, min_freq, 32);
QS_PIN(Tfixed_lang_details32, lcid, 4);
QS_PIN(Tfixed_lang_details32, preference, 43);
QS_PIN(Tfixed_lang_details32, win_codepage, 46);
QS_PIN(Tfixed_lang_details32, dos_codepage, 48);
QS_PIN(Tfixed_lang_details32, extra_ansi, 50);
QS_PIN(Tfixed_lang_details32, font_charset, 330);
QS_PIN(Tfixed_lang_details32, font_name, 332);
QS_PIN(Tfixed_lang_details32, language_name, 936);
QS_PIN(TIgnore_tag_type, end_symbol, 12);
QS_PIN(TStandardTextMarkerRec, auto_process, 201);
QS_PIN(TTextsett_rec32, tag_treatment, 1040);
QS_PIN(TTextsett_rec32, complex_script, 1041);
QS_PIN(TTextsett_rec32, require_precomposed, 1042);
QS_PIN(TTextsett_rec32, ClearingDefaultMarkup, 1046);
QS_PIN(TTextsett_rec32, numbers_included, 1047);
QS_PIN(TTextsett_rec32, ignore_tags, 1048);
QS_PIN(TTextsett_rec32, standard_markers, 1072);
// Pinning element 1 as well as the array fixes the stride: 1276 - 1072 = 204, the size of one
// marker.
QS_PIN(TTextsett_rec32, standard_markers[1], 1276);
QS_PIN(TTextsett_rec32, MaxTexts, 2704);
QS_PIN(TTextsett_rec32, tag_visibility, 2708);
QS_PIN(TWordlist_index_settings_rec, text_settings, 4);
QS_PIN(TWordlist_index_settings_rec, relation_settings, 3032);
// Pins through a nested record check two things at once, the place of the inner record and of the
// field in it: 3032 + 1 here, 3032 + 16 for span and 3244 + 8 for the cluster percentage.
QS_PIN(TWordlist_index_settings_rec, relation_settings.stop_at, 3033);
QS_PIN(TWordlist_index_settings_rec, relation_settings.running_word_total_choice, 3037);
QS_PIN(TWordlist_index_settings_rec, relation_settings.span, 3048);
QS_PIN(TWordlist_index_settings_rec, relation_settings.min_statistic, 3060);
QS_PIN(TWordlist_index_settings_rec, relation_settings.min_texts, 3128);
QS_PIN(TWordlist_index_settings_rec, colloc_horizons_copy, 3212);
QS_PIN(TWordlist_index_settings_rec, cluster_settings, 3244);
QS_PIN(TWordlist_index_settings_rec, cluster_settings.max_working_percentage, 3252);
QS_PIN(TWordlist_index_settings_rec, cluster_settings.no_phrase_frames, 3268);
QS_PIN(TWordlist_index_settings_rec, cluster_settings.min_freq, 3276);
QS_PIN(TWordlist_index_settings_rec, clusters_per_text, 3285);
QS_PIN(TWordlist_index_settings_rec, index_min_freq, 3292);
QS_PIN(QS_keywords_settings_type32, max_p, 1040);
QS_PIN(QS_keywords_settings_type32, min_freq, 1044);
QS_PIN(QS_keywords_settings_type32, MaxWanted, 1048);
QS_PIN(QS_keywords_settings_type32, min_key_cluster_freq, 1060);
QS_PIN(QS_keywords_settings_type32, min_link_distance, 1076);
QS_PIN(QS_keywords_settings_type32, max_link_distance, 1080);
// Together with the next pin this fixes the length of the text: 1530 - 1084 = 446 bytes, or 223
// units.
QS_PIN(QS_keywords_settings_type32, study_file_names, 1084);
QS_PIN(QS_keywords_settings_type32, bic_keyness, 1530);
QS_PIN(QS_keywords_settings_type32, study_texts, 1532);
QS_PIN(QS_keywords_settings_type32, exclude_negative, 1579);
QS_PIN(QS_keywords_settings_type32, HandleAmount, 1580);
QS_PIN(QS_keywords_settings_type32, full_lemma_processing, 1589);
QS_PIN(QS_keywords_settings_type32, colours_version, 1592);
QS_PIN(QS_keywords_settings_type32, min_text_percent, 1600);
QS_PIN(QS_keywords_settings_type32, min_bic, 1608);
QS_PIN(QS_keywords_settings_type32, source_text_name, 1620);
QS_PIN(QS_keywords_settings_type32, ReferenceCorpus, 2142);
QS_PIN(TKeyWord_Database_settings, association_statistic, 16);
QS_PIN(TKeyWord_Database_settings, min_association_strength, 20);
QS_PIN(TKeyWord_Database_settings, max_associates, 36);
QS_PIN(TConcSettingsRec32, Exclusionword, 162);
QS_PIN(TConcSettingsRec32, Contextword, 486);
QS_PIN(TConcSettingsRec32, EntriesWantedPerSW, 648);
QS_PIN(TConcSettingsRec32, CollocHorizons, 1704);
QS_PIN(TConcSettingsRec32, ContextHorizons, 1708);
QS_PIN(TConcSettingsRec32, ClusterSettingsToLeft, 1714);
QS_PIN(TConcSettingsRec32, ClusterSettingsMinFreq, 1718);
QS_PIN(TConcSettingsRec32, Blanking, 1733);
QS_PIN(TConcSettingsRec32, WithContext, 1736);
QS_PIN(TConcSettingsRec32, CollocMinLength, 1738);
QS_PIN(TConcSettingsRec32, SWPadded, 1739);
QS_PIN(TConcSettingsRec32, CharactersToSaveOnDisk, 1740);
QS_PIN(TConcSettingsRec32, CollocMinFreq, 1742);
QS_PIN(TConcSettingsRec32, DisplayOptions, 1744);
QS_PIN(TConcSettingsRec32, sort_keys, 1745);
QS_PIN(TConcSettingsRec32, ContextStopAt, 1757);
QS_PIN(TConcSettingsRec32, ClusterNMIn, 1758);
QS_PIN(TConcSettingsRec32, ClusterNMax, 1760);
QS_PIN(TConcSettingsRec32, HideOptions, 1766);
QS_PIN(TConcSettingsRec32, MergeSWSForCollocs, 1770);
QS_PIN(TConcSettingsRec32, tag_display_distance, 1772);
QS_PIN(TConcSettingsRec32, CollocatesCaseSensitive, 1778);
// Pins need not follow address order; each one stands alone. This group returns to lower offsets
// to cover further fields of the same record.
QS_PIN(TConcSettingsRec32, MergedLineCount, 652);
QS_PIN(TConcSettingsRec32, MergedSummedValue, 656);
QS_PIN(TConcSettingsRec32, RunningWordsSearched, 660);
QS_PIN(TConcSettingsRec32, ContextExactGap, 668);
QS_PIN(TConcSettingsRec32, PlotComputed, 1723);
QS_PIN(TConcSettingsRec32, ClustersComputed, 1724);
QS_PIN(TConcSettingsRec32, PatternsComputed, 1725);
QS_PIN(TConcSettingsRec32, CollocatesComputed, 1726);
QS_PIN(TConcSettingsRec32, AssociationComputed, 1729);
QS_PIN(TConcSettingsRec32, StopListWanted, 1731);
QS_PIN(TConcSettingsRec32, WithExclusion, 1735);
QS_PIN(TConcSettingsRec32, SortCaseSensitive, 1748);
QS_PIN(TConcSettingsRec32, LayoutLevel, 1763);
QS_PIN(TConcSettingsRec32, CollocMinTexts, 1765);
QS_PIN(TConcSettingsRec32, TimelineComputed, 1779);
QS_PIN(TConcSettingsRec32, LinesCarrySWTagFlag, 1783);
QS_PIN(TConcSettingsRec32, ShowColloc0Freq, 1780);
QS_PIN(TConcSettingsRec32, PlotFilesBeforeSWs, 1782);
QS_PIN(TConcSettingsRec32, AvoidHitsWithin, 1784);
QS_PIN(TConcSettingsRec32, ColouringOptions, 1792);
QS_PIN(TCollocateScriptSettingsRec, min_collocates, 36);
QS_PIN(TGeneralPlotSettings, plot_context_length, 12);
QS_PIN(TGeneralPlotSettings, max_plot_contexts, 16);
QS_PIN(TWordlist_settings_rec, value16, 16);
QS_PIN(TWordlist_settings_rec, option21, 21);
QS_PIN(TWordlist_settings_rec, option23, 23);
QS_PIN(TPrinterPrefsRec, screen_measurement_unit, 345);
QS_PIN(TRulerPlotWordCloudColoursRec, ruler_divisions, 40);
QS_PIN(TStartupOptionsRec, show_status_bar, 4);
QS_PIN(TConcgramMutualChecks, value16, 16);
QS_PIN(TMediaMarkersRec, value1108, 1108);
QS_PIN(TMediaMarkersRec, extensions, 1156);
QS_PIN(TMediaMarkersRec, extensions[1], 1178);
// Row 3 confirms the 22-byte stride across the whole table: 1156 + 3 * 22 = 1222.
QS_PIN(TMediaMarkersRec, extensions[3], 1222);
QS_PIN(TMediaMarkersRec, value1288, 1288);
QS_PIN(TTempVariantRec, value, 8);

// Every field of the block, in address order.
QS_PIN(TSettingsBlockRec, WordHandling1Colour, 0);
QS_PIN(TSettingsBlockRec, WordHandling1Colour[1][0], 48);
QS_PIN(TSettingsBlockRec, WordHandling4ColourRec, 624);
// Written as a sum to show its parts: the table at 624, one style of 240 bytes and two rows of 20,
// which gives 904.
QS_PIN(TSettingsBlockRec, WordHandling4ColourRec[1][2], 624 + 240 + 40);
QS_PIN(TSettingsBlockRec, RelationMatchWanted, 3744);
QS_PIN(TSettingsBlockRec, MatchListSettings, 3748);
QS_PIN(TSettingsBlockRec, LemmaListSettings, 4172);
QS_PIN(TSettingsBlockRec, StopListSettings, 4176);
QS_PIN(TSettingsBlockRec, LemmaMatchStopFilename, 4192);
QS_PIN(TSettingsBlockRec, LemmaMatchStopFilename[1][2], 7324);
QS_PIN(TSettingsBlockRec, LemmaMatchStopWanted, 12544);
QS_PIN(TSettingsBlockRec, LemmaMatchStopWanted[3][1], 12544 + 12 + 1);
QS_PIN(TSettingsBlockRec, OutputResultsCase, 12560);
QS_PIN(TSettingsBlockRec, NewChoiceOfTextFiles, 12564);
QS_PIN(TSettingsBlockRec, UseUserFilter, 12568);
QS_PIN(TSettingsBlockRec, WizardStartsAutomatically, 12572);
QS_PIN(TSettingsBlockRec, RemoveDuplicatesAutomatically, 12576);
QS_PIN(TSettingsBlockRec, FastMinimalProcessing, 12580);
QS_PIN(TSettingsBlockRec, ZipAllResults, 12584);
QS_PIN(TSettingsBlockRec, SettingsAlteredByTool, 12588);
QS_PIN(TSettingsBlockRec, reserved12593, 12593);
QS_PIN(TSettingsBlockRec, ActiveMainToolWindow, 12596);
QS_PIN(TSettingsBlockRec, ActiveChildToolWindow, 12668);
QS_PIN(TSettingsBlockRec, KeypressMode, 12740);
QS_PIN(TSettingsBlockRec, reserved12758, 12758);
QS_PIN(TSettingsBlockRec, ToolsOpen, 12760);
QS_PIN(TSettingsBlockRec, LastMainToolFileName, 12832);
QS_PIN(TSettingsBlockRec, LastOpenedFolder, 18052);
QS_PIN(TSettingsBlockRec, DefaultFolder, 23272);
// The last tool's folder is at 23272 + 8874 = 32146. One more path of 522 bytes ends at 32668,
// where ChosenTextFiles starts.
QS_PIN(TSettingsBlockRec, DefaultFolder[17], 23272 + 17 * 522);
QS_PIN(TSettingsBlockRec, ChosenTextFiles, 32668);
QS_PIN(TSettingsBlockRec, ChosenTextFiles[9], 32668 + 9 * 528);
QS_PIN(TSettingsBlockRec, LastUsedFileKind23, 37948);
QS_PIN(TSettingsBlockRec, LastUsedFileKind2, 38470);
QS_PIN(TSettingsBlockRec, CurrentTMSStyle, 38992);
QS_PIN(TSettingsBlockRec, reserved38993, 38993);
QS_PIN(TSettingsBlockRec, TagPreferences, 38996);
QS_PIN(TSettingsBlockRec, CharGramSettings, 39056);
QS_PIN(TSettingsBlockRec, MovingWindowSettings, 39180);
QS_PIN(TSettingsBlockRec, DetailedConsistencySettings, 39248);
QS_PIN(TSettingsBlockRec, ConcgramSettings, 39308);
QS_PIN(TSettingsBlockRec, WordCloudSettings, 39404);
QS_PIN(TSettingsBlockRec, QSHelpAccessMode, 39464);
QS_PIN(TSettingsBlockRec, CurrentList, 39465);
QS_PIN(TSettingsBlockRec, reserved39466, 39466);
QS_PIN(TSettingsBlockRec, WordlistIndexSettings, 39468);
QS_PIN(TSettingsBlockRec, KeyboardChoice, 42820);
QS_PIN(TSettingsBlockRec, Temp2Longint, 42824);
QS_PIN(TSettingsBlockRec, Temp2Int64, 42832);
QS_PIN(TSettingsBlockRec, TextSettings, 42848);
// The base 41064 is where a marker of kind 0 would stand. Kinds start at 14, so the first real one
// is at 41064 + 2856 = 43920, which equals 42848 + 1072. The base itself lies inside another
// record and must not be used as a marker address.
QS_PIN(TSettingsBlockRec, TextSettings.standard_markers, 41064 + 14 * 204);
// Combines the record at 42848 with the field at 2704 inside it.
QS_PIN(TSettingsBlockRec, TextSettings.MaxTexts, 45552);
QS_PIN(TSettingsBlockRec, UpdateCheckFrequency, 45876);
QS_PIN(TSettingsBlockRec, ConvertTextFileOptions, 45877);
QS_PIN(TSettingsBlockRec, OpenAndSaveDialogOption, 45878);
QS_PIN(TSettingsBlockRec, ViewerAlignMode, 45879);
QS_PIN(TSettingsBlockRec, TextsChosenFor, 45880);
QS_PIN(TSettingsBlockRec, CallingTool, 45881);
QS_PIN(TSettingsBlockRec, reserved45882, 45882);
QS_PIN(TSettingsBlockRec, ChosenLanguageInterface, 45884);
QS_PIN(TSettingsBlockRec, ProgressParams, 45888);
QS_PIN(TSettingsBlockRec, UnexportedValue46720, 46720);
QS_PIN(TSettingsBlockRec, reserved46722, 46722);
QS_PIN(TSettingsBlockRec, KeywordsSettings, 46724);
QS_PIN(TSettingsBlockRec, KeywordsDatabaseSettings, 49388);
QS_PIN(TSettingsBlockRec, VersionInfo, 49456);
QS_PIN(TSettingsBlockRec, TimeLinePlotBase, 49660);
QS_PIN(TSettingsBlockRec, reserved49661, 49661);
QS_PIN(TSettingsBlockRec, ConcSaveRec, 49664);
QS_PIN(TSettingsBlockRec, CollocateScriptSettings, 52244);
QS_PIN(TSettingsBlockRec, Conc_Context_W_TXT_Marker, 52328);
QS_PIN(TSettingsBlockRec, Conc_SW_TXT_Marker, 52390);
QS_PIN(TSettingsBlockRec, SplitterEOTMarker, 52452);
QS_PIN(TSettingsBlockRec, DefaultColumnVisible, 52514);
// List 10 begins 10 * 21 = 210 bytes into the table and column 20 is its last flag, so this pin
// checks both dimensions.
QS_PIN(TSettingsBlockRec, DefaultColumnVisible[10][20], 52514 + 210 + 20);
QS_PIN(TSettingsBlockRec, reserved52745, 52745);
QS_PIN(TSettingsBlockRec, ClipboardSettings, 52748);
QS_PIN(TSettingsBlockRec, PlotSettings, 52772);
QS_PIN(TSettingsBlockRec, WordlistSettings, 52832);
QS_PIN(TSettingsBlockRec, DisplayWordsPerMillion, 52856);
QS_PIN(TSettingsBlockRec, reserved52857, 52857);
QS_PIN(TSettingsBlockRec, PrinterPrefs, 52860);
QS_PIN(TSettingsBlockRec, PrinterRec, 53208);
QS_PIN(TSettingsBlockRec, RulerPlotWordCloudFeatures, 53780);
QS_PIN(TSettingsBlockRec, KwSort, 53824);
QS_PIN(TSettingsBlockRec, reserved53825, 53825);
QS_PIN(TSettingsBlockRec, MenuCurrentShortcuts, 53826);
QS_PIN(TSettingsBlockRec, MenuDefaultShortcuts, 54276);
QS_PIN(TSettingsBlockRec, PopupMenuTagInUse, 54726);
QS_PIN(TSettingsBlockRec, MenuItemChecked, 54951);
QS_PIN(TSettingsBlockRec, CarryoutProcedureTagBoolean, 55176);
QS_PIN(TSettingsBlockRec, StartupOptions, 55401);
QS_PIN(TSettingsBlockRec, reserved55406, 55406);
QS_PIN(TSettingsBlockRec, ConcgramMutualChecks, 55408);
QS_PIN(TSettingsBlockRec, MediaMarkers, 55664);
QS_PIN(TSettingsBlockRec, EndOfTextHeader, 56980);
QS_PIN(TSettingsBlockRec, reserved57142, 57142);
QS_PIN(TSettingsBlockRec, TextSelectAtAllString, 57144);
QS_PIN(TSettingsBlockRec, TextSelectAtAllString[28 - 1], 56648 + 28 * 496);
QS_PIN(TSettingsBlockRec, TextSelectWithinContext, 71032);
// Entry 5 is element 4. Both ways of counting agree: 70536 + 5 * 496 and 71032 + 4 * 496 are
// 73016.
QS_PIN(TSettingsBlockRec, TextSelectWithinContext[5 - 1], 70536 + 5 * 496);
QS_PIN(TSettingsBlockRec, ProxySettings, 84920);
QS_PIN(TSettingsBlockRec, PercentColourRanges, 85828);
QS_PIN(TSettingsBlockRec, WordListClusterTag, 85844);
QS_PIN(TSettingsBlockRec, DefaultTextSpecs, 85886);
QS_PIN(TSettingsBlockRec, reserved85908, 85908);
QS_PIN(TSettingsBlockRec, TempString1, 86710);
QS_PIN(TSettingsBlockRec, TempString2, 87232);
QS_PIN(TSettingsBlockRec, TempPathFolder, 87754);
QS_PIN(TSettingsBlockRec, reserved88276, 88276);
QS_PIN(TSettingsBlockRec, DownloadMediaFolder, 88798);
QS_PIN(TSettingsBlockRec, TempURL, 89320);
QS_PIN(TSettingsBlockRec, MyTempFilename, 89842);
QS_PIN(TSettingsBlockRec, NamesOfFavouriteLanguages, 90364);
QS_PIN(TSettingsBlockRec, InstructionsFolder, 90886);
QS_PIN(TSettingsBlockRec, TagsToExcludeFilename, 91408);
QS_PIN(TSettingsBlockRec, TagsToIncludeFilename, 91930);
QS_PIN(TSettingsBlockRec, TagsToTranslateFilename, 92452);
QS_PIN(TSettingsBlockRec, UserReadWriteFolder, 92974);
QS_PIN(TSettingsBlockRec, Helpfilename, 93496);
QS_PIN(TSettingsBlockRec, DefaultTextFolder, 94018);
QS_PIN(TSettingsBlockRec, TheLogFilename, 94540);
QS_PIN(TSettingsBlockRec, TempZipFolder, 95062);
QS_PIN(TSettingsBlockRec, VedivaranceSWFilename, 95584);
QS_PIN(TSettingsBlockRec, UserDLLFileName, 96106);
QS_PIN(TSettingsBlockRec, ShellWnd, 96628);
QS_PIN(TSettingsBlockRec, ProgressWnd, 96632);
QS_PIN(TSettingsBlockRec, reserved96636, 96636);
QS_PIN(TSettingsBlockRec, TempVariant, 96640);
QS_PIN(TSettingsBlockRec, TempOne32char, 96656);
QS_PIN(TSettingsBlockRec, TagsWanted, 96660);
QS_PIN(TSettingsBlockRec, TagsExcludeWanted, 96664);
QS_PIN(TSettingsBlockRec, TagsTranslateWanted, 96668);
QS_PIN(TSettingsBlockRec, ConcCharactersForTextOnly, 96672);
QS_PIN(TSettingsBlockRec, AutoSaveMinutes, 96676);
QS_PIN(TSettingsBlockRec, TimesEndOfTextHeaderCut, 96680);
QS_PIN(TSettingsBlockRec, DefaultMonitor, 96684);
QS_PIN(TSettingsBlockRec, reserved96688, 96688);
QS_PIN(TSettingsBlockRec, CutStartOfTextLine, 96692);
QS_PIN(TSettingsBlockRec, TempLongint, 96696);
QS_PIN(TSettingsBlockRec, CurrentEntries, 96700);
QS_PIN(TSettingsBlockRec, MaximumPrintFrequency, 96704);
QS_PIN(TSettingsBlockRec, MinimumPrintFrequency, 96708);
QS_PIN(TSettingsBlockRec, StringLoadingSafetyLimit, 96712);
QS_PIN(TSettingsBlockRec, TotalBytes, 96716);
QS_PIN(TSettingsBlockRec, FileChooseListStyle, 96720);
QS_PIN(TSettingsBlockRec, BaseHeadingsWidth1, 96722);
QS_PIN(TSettingsBlockRec, BaseHeadingsWidth2, 96724);
QS_PIN(TSettingsBlockRec, BaseHeadingsWidth0, 96726);
QS_PIN(TSettingsBlockRec, WordlistIndexHighFreqNum, 96728);
QS_PIN(TSettingsBlockRec, WordListDispersionDivisions, 96730);
QS_PIN(TSettingsBlockRec, IgnoreTagsSpan, 96732);
QS_PIN(TSettingsBlockRec, reserved96734, 96734);
QS_PIN(TSettingsBlockRec, RandomRange, 96736);
QS_PIN(TSettingsBlockRec, Logging, 96738);
// Seven one-byte fields lie between Logging and this one. The pin shows that their number is
// right, while their order among themselves rests on the declaration alone.
QS_PIN(TSettingsBlockRec, KwsAllIn_one_ResultsFile, 96746);
QS_PIN(TSettingsBlockRec, ColoursDone, 96747);
QS_PIN(TSettingsBlockRec, AllSettingsDone, 96751);
QS_PIN(TSettingsBlockRec, TextSelectingAtAll, 96757);
QS_PIN(TSettingsBlockRec, SavingWordlistIndex, 96768);
QS_PIN(TSettingsBlockRec, reserved96769, 96769);
QS_PIN(TSettingsBlockRec, Randomising, 96770);
QS_PIN(TSettingsBlockRec, MenuAltered, 96772);
QS_PIN(TSettingsBlockRec, reserved96773, 96773);
QS_PIN(TSettingsBlockRec, ShowViewerUnusualLinesToolbar, 96774);
QS_PIN(TSettingsBlockRec, ThisTextFileNotWanted, 96776);
QS_PIN(TSettingsBlockRec, AskWhetherToSaveRunConcData, 96779);
// With four bytes from 96780 the block ends at 96784, in agreement with the sizeof assertion.
QS_PIN(TSettingsBlockRec, reserved96780, 96780);

#undef QS_PIN

}  // namespace qs::settings
