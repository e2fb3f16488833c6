// The this-file percentage while a node word's occurrences are visited (for
// clusters and relationships): a word of more than 300 occurrences shows
// visit x 100 div its frequency before every 4,096th visit (visits counted
// from 0); after its visits the percentage goes back to 0 (Done).
#pragma once

#include <cstdint>

#include "engine/Progress.h"

namespace qs {

class TNodeWordProgress {
 public:
  static constexpr int64_t kVisitsAStep = 4096;
  static constexpr int32_t kLeastShownFrequency = 301;

  explicit TNodeWordProgress(int32_t freq) : freq_(freq) {}
  // Before visit number `visit` (from 0): its place when it is one to show.
  void Visiting(int64_t visit) {
    if (visit % kVisitsAStep == 0) UpTo(visit + 1);
  }
  // The places not shown yet of the visits before `visits` (a walk counted
  // elsewhere is shown in the same steps when its word's turn comes).
  void UpTo(int64_t visits) {
    if (freq_ < kLeastShownFrequency) return;
    for (; next_ < visits; next_ += kVisitsAStep)
      LibraryProgress().ThisPercent(static_cast<int32_t>(next_ * 100 / freq_));
  }
  void Done() { LibraryProgress().ThisPercent(0); }

 private:
  int32_t freq_;
  int64_t next_ = 0;  // the next visit whose place is shown
};

}  // namespace qs
