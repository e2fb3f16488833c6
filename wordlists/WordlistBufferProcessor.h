// TWordlistBufferProcessor: the text reader of a word-list run. The base
// reader (results/BufferProcessor.h) loads, decodes, classifies and
// pre-processes each chunk of a text; this processor's chunk step cuts the
// chunk's low-case words when asked, upper-cases it for a case-insensitive
// list, and hands it to its word tree (TWordlistTree::Processed_Buffer),
// then adds the chunk's running words to both statistics records. With
// several threads the base's decoding, classification and unit search run
// in parts on helper threads, and the chunks are cut on the tree's workers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

 protected:
  // With several threads the reader decodes, classifies and searches each
  // chunk in parts, one for each of the run's threads, on the tree's chunk
  // workers.
  size_t PartsWanted() const override { return parts_; }
  void RunParts(size_t n, const std::function<void(size_t)>& part) override;

 private:
  size_t parts_ = 1;
  // Where the current chunk's units lie in the file, taken before the
  // chunk step rewrites any (its memory goes with a queued chunk and back).
  TTextPlaces places_;
};

}  // namespace qs
