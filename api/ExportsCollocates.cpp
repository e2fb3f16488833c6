// The collocate exports: collocates of every word of a word-list file,
// saved as one text file per word.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "corpusapi.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/process_state.h"
#include "results/Textoriumholder.h"
#include "vedivarance/VedivaranceHolder.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

using namespace qs;
using namespace qs::api;

namespace {

// Runs the cheap checks first, then loads the word list into a fresh word-list holder, and only
// then makes the hitliner holder that computes and saves the collocates. A non-null result must
// have room for two numbers: files saved, then words in the list.
void WholeListCollocatesBody(int32_t* result, const std::u16string& save_folder, const std::u16string& word_list_file) {
  int32_t saved = 0;
  int32_t words = 0;
  // Called before the first check, so a return before the list is counted leaves 0 and 0 rather
  // than the caller's old values.
  auto report = [&] {
    if (result != nullptr) {
      result[0] = saved;
      result[1] = words;
    }
  };
  report();
  if (!SettingsBlockSetUp(u"ComputeAndSaveCollocatesForWholeWordList")) return;
  {
    // Missing, a FIFO, a folder: refused with the reason, before anything is read.
    std::u16string why;
    int64_t size = 0;
    // Opened only as a test and closed at once; ReadWholeFromFile opens the list again by its
    // name.
    const int fd = rt::OpenInputFile(rt::PathToUtf8(word_list_file), &size, &why);
    if (fd < 0) {
      Fail(u"ComputeAndSaveCollocatesForWholeWordList: no word-list file: " + why);
      return;
    }
    ::close(fd);
  }
  if (!LoadWantedLists(u"ComputeAndSaveCollocatesForWholeWordList")) return;
  if (!CreateWordlistHolder(false)) return;
  RefreshHitlinerTagHandler();
  T_WholeWordlistHolder& wl = *State().wordlist_holder;
  if (!wl.ReadWholeFromFile(word_list_file, 0).first) {
    FailUnlessSaid(u"ComputeAndSaveCollocatesForWholeWordList: the word list could not be read: " + word_list_file);
    return;
  }
  if (!FreeHitlinerHolder() || !CreateHitlinerHolder()) return;
  T_WholeHitlinerHolder& h = *State().hitliner_holder;
  const ProgressShowProcedure& show = State().progress_show;
  if (!h.SetProgressShowProc(qs::TShowProgressNOutOfandMessageProc{show.proc, show.context})) return;
  TQSWordList& list = wl.WordList();
  words = list.Count();
  // The total goes out before the long job starts, so a run that saves nothing from a list of 500
  // words still leaves 0 and 500.
  report();
  saved = h.ComputeAndSaveCollocatesForWholeWordList(save_folder, list, wl.StatsList());
  report();
  // Only a run with no file at all counts as a failure here. With 3 saved out of 500 no failure is
  // recorded, and the host has to compare the two numbers.
  if (saved == 0)
    FailUnlessSaid(u"ComputeAndSaveCollocatesForWholeWordList: no collocate file was saved in " + save_folder);
}

}  // namespace

extern "C" {

CORPUSAPI_API void ComputeAndSaveCollocatesForWholeWordList(int32_t* result, const char16_t* save_folder,
                                                           const char16_t* word_list_file) {
  RunExport(
      u"ComputeAndSaveCollocatesForWholeWordList", ExportKind::kJob, 0,
      [&] {
        WholeListCollocatesBody(result, Arg(save_folder), Arg(word_list_file));
        return 0;
      },
      [&] {
        // Clears both slots, so a word total already reported does not outlast a failed run.
        if (result != nullptr) result[0] = result[1] = 0;
      });
}

}  // extern "C"
