#include "wordlists/WordlistBufferProcessor.h"

#include <algorithm>

#include "reader/TagHandler.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/WordListHolderLink.h"
#include "wordlists/WordlistChunkWorkers.h"
#include "wordlists/WordlistTree.h"

namespace qs {

TWordlistBufferProcessor::TWordlistBufferProcessor(TTextoriumholder* AWHL, bool aIsFirstFile,
                                                   bool ARequiringPrecomposedCharacters, TTextoriumList aListType,
                                                   const TChosenFileDetailsFullRec& d, TWordlistTree* ATree,
                                                   TTextTagHandler* ATextTagHandler,
                                                   TOnUnicodeChangeEvent AnOnUnicodeSettingChange,
                                                   int64_t afile_bytes_done)
    : TBufferProcessor(
          AWHL, aIsFirstFile, GetMaySaveQSBufferFile() != 0, ARequiringPrecomposedCharacters, aListType, d,
          ATextTagHandler, std::move(AnOnUnicodeSettingChange),
          [AWHL](const TFileHandledRec& info, bool first_file) {
            if (AWHL != nullptr) AWHL->UpdateAllFileHandledInfo(info, first_file);
          }),
      TheTree(ATree) {
  // Each chunk's places as decoded (the chunk step takes them).
  KeepChunkPlaces = true;
  if (TheTree == nullptr) return;
  // In text order with the chunks still counted (see QueueStep).
  TheTree->QueueStep([tree = TheTree, afile_bytes_done, name = FullFilename()] {
    tree->file_bytes_done = afile_bytes_done;
    tree->ftemp_stats = TOne_text_stats_rec{};
    tree->ftemp_stats.sttr_basis = tree->fOverall_Stats.sttr_basis;
    tree->ftemp_stats.filename = name;
  });
}

bool TWordlistBufferProcessor::SetupTheBuffer() {
  const bool ok = TBufferProcessor::SetupTheBuffer();
  const TWordListHolderLink* link = WordListHolderLinkOf(Holder());
  const bool has_index = (TheTree != nullptr && TheTree->WLH.index != nullptr) ||
                         (link != nullptr && link->HolderHasIndexHandler());
  Retaining_Section_Starts = fTagHandler != nullptr && fTagHandler->HasSectionTags && has_index;
  if (fTagHandler != nullptr) fTagHandler->SetPreProcessTagFoundHandler(nullptr);
  if (ok && TheTree != nullptr) {
    const int64_t size = FileHandledInfo.FileSize;
    TheTree->QueueStep(
        [tree = TheTree, size] { tree->fOverall_Stats.text_size += static_cast<uint32_t>(size > 0 ? size : 0); });
  }
  return ok;
}

// 1. The result is whether no stop was asked for (stop state below 2).
// 2. With the cut-low-case setting, words that begin in lower case are cut;
//    a case-insensitive list (case_sensitive 0, read now from the shared
//    settings) upper-cases the chunk.
// 3. The tree gets the text's marker flags; the running-word count before
//    the chunk is kept.
// 4. The tree cuts and counts the chunk.
// 5. The running words of the chunk go to both statistics records. Unit
//    start positions run on across chunks (they are not rebased per chunk,
//    which would lengthen the units of the third and later chunks).
//
// The reader leaves its sentence-end, unwanted-tag and word-character
// passes out of the pipeline to this step (TheTree->LeavesReaderPassesToChunks).
// On one thread they run here, before step 2, in stripes with the
// upper-casing (unless low-case words are cut, which must see their result
// before the chunk is upper-cased).
//
// With several threads (TheTree->CountsInParallel) the chunk is queued after
// step 2's cutting, its memory handed over: a worker runs those passes on
// it, upper-cases and cuts it, and the tree
// counts it in order (steps 3 to 5) while later chunks are read. A text's
// last chunk with nothing queued before it is counted at once as on one
// thread (the text ends with it, so it would only be waited for), unless
// texts are counted behind the reading (the next text is read meanwhile).
bool TWordlistBufferProcessor::ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) {
  bool result = rt::StopState() < 2;
  if (TheTree == nullptr) return false;
  const bool cut_low_case = GetCutLowCase() != 0;
  // A text's last chunk with nothing queued before it (above all the one
  // chunk of a short text) is counted here at once: queued, it would only
  // be waited for.
  const bool queue = TheTree->CountsInParallel() &&
                     (TheTree->CountsBehindTexts() || !(FinalChunk() && TheTree->NothingQueued()));
  // The places as decoded: upper-casing or blanking may change a
  // character's UTF-8 length.
  std::swap(places_, ChunkPlacesAsDecoded());
  settings::TWordlist_settings_rec shared{};
  GetWordlistSettings(&shared);
  const bool upper = CaseSensitive(shared) == 0;
  // The reader's word-character passes, left to this step: on the worker
  // that cuts the chunk, or here.
  TWordCharacterPass pass;
  // On this thread the passes left to this step and the upper-casing walk
  // a UTF-16 chunk together, in stripes that stay in the cache.
  const bool capitalised = !queue && !cut_low_case && (TagPassesDeferred() || WordCharactersDeferred()) &&
                           RunChunkStepPassesHere(upper);
  // The marker and unwanted-tag passes left to this step come first: on the
  // worker with the word characters, or here.
  if (!capitalised && TagPassesDeferred()) {
    if (queue && !cut_low_case && WordCharactersDeferred()) {
      pass.tags = DeferredTagPasses();
    } else {
      RunDeferredTagPassesHere();
    }
  }
  if (WordCharactersDeferred() && !capitalised) {
    pass.settings = WordCharacterSettings();
    if (queue && !cut_low_case) {
      pass.wanted = true;
    } else if (Wchar_Kinds() != nullptr) {
      PrepareWordCharacters(ChunkIsUnicode(), Buffer(), Wchar_Kinds(), static_cast<size_t>(ValidBufferCharacters()),
                            pass.settings);
    }
  }
  if (cut_low_case) CutLowerCaseWords();
  TTagsFoundArray found{};
  for (size_t k = 0; k < found.size(); ++k) found[k] = BufferDetails.Arr_OfTextMarkersFound[k];
  const bool unicode = ChunkIsUnicode();
  void* text = unicode ? static_cast<void*>(TextW()) : static_cast<void*>(TextA());

  if (queue) {
    if (!result) return false;
    // The chunk's memory goes with it (no copy); the next chunk is read
    // into a spare job's. Raw bytes decoded into the conversion buffer stay.
    const bool in_raw = ChunkTextInRawBytes();
    const std::function<void(TChunkBuffers&)> hand_over = [this, in_raw](TChunkBuffers& b) {
      SwapChunkMemory(in_raw ? &b.raw : nullptr, in_raw ? nullptr : &b.wide, &b.kinds);
    };
    return TheTree->QueueChunk(text, Wchar_Kinds(), ValidBufferCharacters(), ChunkStartByte(), unicode, upper,
                               TextLCID(), TextCodePage(), found, &hand_over, &pass, &places_);
  }
  if (upper && !capitalised) Capitalise();
  const int32_t running_before = TheTree->RunningWords();
  TheTree->SetArrayOfTagsFound(found);
  if (result) result = TheTree->Processed_Buffer(text, Wchar_Kinds(), ValidBufferCharacters(), places_, unicode);
  if (result) TheTree->AddChunkRunningWords(running_before);
  return result;
}

void TWordlistBufferProcessor::RunParts(size_t n, const std::function<void(size_t)>& part) {
  // Parts are asked for only while chunks are cut on workers: they run
  // there, so that no more threads than cores compete (a part waiting for a
  // core would hold the reader up). Without workers, one after another.
  if (n >= 2 && parts_ >= 2 && TheTree != nullptr && TheTree->RunPartsOnWorkers(n, part)) return;
  TBufferProcessor::RunParts(n, part);
}

bool TWordlistBufferProcessor::ReadAndProcess(int32_t text_number) {
  bool ok = false;
  // With several threads the chunk memory is the run's: sized buffers from
  // a spare job to read into, given back when the text is read.
  const std::function<void(TChunkBuffers&)> swap = [this](TChunkBuffers& b) {
    SwapChunkMemory(&b.raw, &b.wide, &b.kinds);
  };
  if (TheTree != nullptr) TheTree->SwapSpareChunkMemory(swap, true);
  // The word-character passes run in the chunk step: with several threads
  // on the workers, and the reader's own passes in parts.
  DeferWordCharacters = TheTree != nullptr && TheTree->LeavesReaderPassesToChunks();
  DeferTagPasses = DeferWordCharacters;
  PrepareInParts = TheTree != nullptr && TheTree->CountsInParallel();
  parts_ = PrepareInParts ? static_cast<size_t>(std::max(WordlistThreads(), 1)) : 1;
  try {
    ok = TBufferProcessor::ReadAndProcess(text_number);
  } catch (...) {
    if (TheTree != nullptr) {
      TheTree->SwapSpareChunkMemory(swap, false);
      TheTree->DropQueuedChunks();
    }
    throw;
  }
  if (TheTree != nullptr) TheTree->SwapSpareChunkMemory(swap, false);
  // Behind the reading, the text's end step finds out whether a stop left
  // its chunks uncounted.
  if (TheTree != nullptr && !TheTree->CountsBehindTexts()) {
    TheTree->StartSortKeysAhead();
    const bool counted = TheTree->CountQueuedChunks();
    ok = counted && ok;
  }
  return ok;
}

}  // namespace qs
