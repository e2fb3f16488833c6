// A vedivarance of one word over about `megabytes` MB of the machine's own
// text (support/real_text_corpus.h), for the benchmarks of what is made from
// a vedivarance. It takes a settings block of its own (named after `name`
// and the process), factory defaults and the vedivarance tool, writes the
// text into a temporary folder, runs the search and removes the folder.
// Empty when the text cannot be written or the run fails.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/VedivaranceHolder.h"

namespace bench {

inline std::unique_ptr<qs::T_WholeHitlinerHolder> VedivaranceOfMachineText(const std::string& name,
                                                                            const std::u16string& word,
                                                                            size_t megabytes) {
  using namespace qs;
  std::string tmp = "/tmp/" + name + "XXXXXX";
  if (mkdtemp(tmp.data()) == nullptr) return nullptr;
  const std::string dir = tmp;
  setenv("SETSTORE_SHM_SUFFIX", (name + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(1);
  rt::SetRunWithoutErrorMessages(true);
  const std::string one = dir + "/one.txt";
  std::unique_ptr<T_WholeHitlinerHolder> holder;
  {
    const RealTexts corpus((megabytes + 10) << 20);
    if (corpus.WriteOneText(one, megabytes * 1000 * 1000)) {
      TSharedChosenFilesClass texts(false, nullptr, 1);
      texts.ToolAddAFile(rt::PathFromUtf8(one));
      holder = std::make_unique<T_WholeHitlinerHolder>(nullptr, nullptr, nullptr, lt_vedivarance, false, false,
                                                       nullptr, nullptr);
      TSearchWordItems sw(0x0409);
      sw.AddedSearchWords(word);
      TVedivaranceRunRec run{.texts = texts, .search_words = sw};
      if (!holder->MakeVedivarance(run)) holder.reset();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return holder;
}

}  // namespace bench
