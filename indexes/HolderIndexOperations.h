// The word-list holder's computations on its open index: clusters (one
// word-list row per cluster, phrase frames joined over their clusters) and
// the moving window saved beside the index. They live here because the
// holder reaches the index layer only through its interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "indexes/MovingWindow.h"
#include "indexes/PhraseFrames.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs {

class TIndexHandler;

// Points the handler's cluster events at the holder (stage 0 start) and
// sets the busy modes of the holder's lists (stage 1 finish clears them).
void SetupIndexClusterProcess(T_WholeWordlistHolder& holder, TPhraseFramesList& frames, int32_t stage);
// Clears the phrase frames and makes the temporary cluster word lists: one
// per text when clusters are counted per text, else one.
void SetupTempWordlists(T_WholeWordlistHolder& holder, TPhraseFramesList& frames);
// Computes the clusters of the holder's open index. Per text with more than
// one text and a save procedure, the procedure is called (the lists stay in
// temp_cluster_wordlists); otherwise the first cluster list becomes the
// holder's word list and the holder's list type becomes 0; False (no
// failure text) when that list is empty. False (with a failure text)
// without an open index or when the computation fails.
bool ComputeClusters(T_WholeWordlistHolder& holder, const std::function<void()>& on_try_to_save_batch = nullptr);
// Saves every non-empty temporary cluster list as
// "<folder>/<text short name without extension>_clusters.lst", with the
// standard notes of batch result i + 1; returns the names written. With the
// batch zip-too flag the ".lst" files of the batch folder are then zipped
// ("lst cluster lists.zip"); `folder` should be that folder.
std::vector<std::u16string> SaveTempClusterWordlists(T_WholeWordlistHolder& holder, const std::u16string& folder);
// Computes the moving window of the open index and, with more than one
// planned run, writes "<index>_moving_window.txt" and
// "<index>_moving_window.plotdata"; both names empty when nothing was
// written.
TMovingWindowFNamesRec MakeAndSaveMovingWindow(T_WholeWordlistHolder& holder, int32_t window_size,
                                               int32_t planned_runs);

}  // namespace qs
