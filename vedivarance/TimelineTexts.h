// The texts of timelines: labels, progress and the lemma shower's period
// items. "%s" takes the arguments of QSFormat in order.
#pragma once

namespace qs::ttexts {

inline constexpr char16_t kOverall[] = u"overall";
inline constexpr char16_t kTimelines[] = u"timelines";
inline constexpr char16_t kTokens[] = u"tokens";
// A period's date, its hits and its words.
inline constexpr char16_t kDateSegmentHitsWordCount[] = u"%s: %s hits, %s words";

}  // namespace qs::ttexts
