// TWordlistBufferProcessor: the text reader of a word-list run. The base
// reader (results/BufferProcessor.h) loads, decodes, classifies and
// pre-processes each chunk of a text; this processor's chunk step cuts the
// chunk's low-case words when asked, upper-cases it for a case-insensitive
// list, and hands it to its word tree (TWordlistTree::Processed_Buffer),
// then adds the chunk's running words to both statistics records.
#pragma once

#include <cstdint>

#include "results/BufferProcessor.h"

namespace qs {

class TWordlistTree;

class TWordlistBufferProcessor : public TBufferProcessor {
 public:
  // The reader of one text for the holder AWHL: the holder's file-handled
  // routine receives what the reader learned; the tree (not owned) counts
  // the words; afile_bytes_done is the bytes of the run's earlier texts.
  // The tree's per-text statistics restart, with the holder's window size
  // and the text's full name.
  TWordlistBufferProcessor(TTextoriumholder* AWHL, bool aIsFirstFile, bool ARequiringPrecomposedCharacters,
                           TTextoriumList aListType, const TChosenFileDetailsFullRec& d, TWordlistTree* ATree,
                           TTextTagHandler* ATextTagHandler, TOnUnicodeChangeEvent AnOnUnicodeSettingChange,
                           int64_t afile_bytes_done);

  bool AfterPreProcessing() override { return TBufferProcessor::AfterPreProcessing(); }
  void HandleTextStatsAtEndOfBuffer(int32_t chunk_number, int32_t chunk_count) override {
    TBufferProcessor::HandleTextStatsAtEndOfBuffer(chunk_number, chunk_count);
  }
  // The base set-up; section starts are kept only for an index of a text
  // with section tags; a successful set-up adds the text's size to the
  // run's statistics.
  bool SetupTheBuffer() override;
  // The chunk step (see the .cpp).
  bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;
  // The base's chunk loop; the chunks still queued for counting on other
  // threads are counted before it returns (dropped when reading failed).
  bool ReadAndProcess(int32_t text_number);

  TWordlistTree* TheTree;
};

}  // namespace qs
