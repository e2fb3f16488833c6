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
// sets the busy modes of the holder's lists and the process-wide flag that
// grids show nothing (stage 1 finish clears them).
void SetupIndexClusterProcess(T_WholeWordlistHolder& holder, TPhraseFramesList& frames, int32_t stage);
// Clears the phrase frames and makes the temporary cluster word lists: one
// per text when clusters are counted per text, else one.
void SetupTempWordlists(T_WholeWordlistHolder& holder, TPhraseFramesList& frames);
// Computes the clusters of the holder's open index. Per text with more than
// one text and a save procedure, the procedure is called (the lists stay in
// temp_cluster_wordlists); per text with more than one text and no such
// procedure, nothing is counted and the result is False with a failure text
// (keeping the first list alone would lose the other texts' clusters).
// Otherwise the first cluster list becomes the holder's word list; only
// when it has rows does the holder's list type become 0 (with a note of the
// computation), else the result is False (no failure text). False (with a failure text) without an open index or when
// the computation fails. However it ends (a failure passing through too),
// the progress display is hidden and the busy states are undone.
bool ComputeClusters(T_WholeWordlistHolder& holder, const std::function<void()>& on_try_to_save_batch = nullptr);
// The dispersion of every row of the holder's index word list over the
// byte divisions of the index's texts (the word-list dispersion divisions),
// from the places of its word in the index, as the word list measures it
// over the same texts; the list then shows it. False (with a failure text)
// without an open index, when the token file cannot be read or at a stop.
bool ComputedDispersion(T_WholeWordlistHolder& holder);
// Saves every non-empty temporary cluster list i through BatchSaveToTempDir
// (into the batch folder, or its group folder in a batch of 512 or more;
// under "<text short name without extension>_clusters.lst", or a new name
// when that one exists; dated now when the batch keeps file dates; the
// batch's progress event told i + 1), with the standard notes of batch
// result i + 1; returns the names written. `folder` serves only when the
// batch has no folder. With the batch zip-too flag the ".lst" files of the
// batch folder are then zipped ("lst cluster lists.zip").
std::vector<std::u16string> SaveTempClusterWordlists(T_WholeWordlistHolder& holder, const std::u16string& folder);
// Computes the moving window of the open index and, with more than one
// planned run, writes "<index>_moving_window.txt" and
// "<index>_moving_window.plotdata"; both names empty when nothing was
// written.
TMovingWindowFNamesRec MakeAndSaveMovingWindow(T_WholeWordlistHolder& holder, int32_t window_size,
                                               int32_t planned_runs);

}  // namespace qs
