// Fuzz target: a word-list index read with its statistics file (".stats",
// the texts the token records number). The input is cut into the four files
//   UInt32 token-file length, UInt32 type-file length, UInt32 stats length,
//   the token file, the type file, the ".stats" file, the rest as the markup
// then the index is opened read-only; every type's chain is walked, a phrase
// searched, clusters of 2-3 words counted and the index data exported.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "indexes/IndexClusters.h"
#include "indexes/IndexHandler.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "tests/fuzz/fuzz_settings.h"
#include "wordlists/WholeWordlistHolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  namespace fs = std::filesystem;
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qs_index_stats_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("qs_index_stats_fuzz_" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  if (size < 12) return 0;
  uint32_t len[3];
  std::memcpy(len, data, 12);
  size_t left = size - 12;
  const auto* p = reinterpret_cast<const char*>(data + 12);
  const char* names[] = {"f.tokens", "f.types", "f.stats"};
  for (int k = 0; k < 3; ++k) {
    if (len[k] > left) return 0;
    std::ofstream(dir / names[k], std::ios::binary | std::ios::trunc).write(p, len[k]);
    p += len[k];
    left -= len[k];
  }
  std::ofstream(dir / "f.markup", std::ios::binary | std::ios::trunc).write(p, static_cast<std::streamsize>(left));
  rt::SetStopState(0);
  rt::SetCurrentTool(0);
  T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  const std::string base = (dir / "f").string();
  TIndexHandler index(&holder, &holder.StatsList(), std::u16string(base.begin(), base.end()), ifom_read);
  if (!index.LoadedTheFiles()) return 0;
  std::u16string phrase, first;
  try {
    for (const TIndexTypeRec* t : index.TypeIndexTree.Records()) {
      const std::u16string word = index.WidestringFromPointer(t->w);
      if (first.empty()) first = word;
      if (phrase.size() < 64) phrase += (phrase.empty() ? u"" : u" ") + word;
      index.ForEachPlaceOf(*t, [](int64_t, const TTokensFileRec&) {});
    }
    (void)index.AllContextsOf(phrase);
    index.IndexSettings.cluster_settings.min_size = 2;
    index.IndexSettings.cluster_settings.max_size = 3;
    index.IndexSettings.cluster_settings.min_freq = 1;
    index.IndexSettings.cluster_settings.min_texts = 1;
    index.IndexSettings.cluster_settings.max_working_percentage = 100;
    index.OnClusterAddToWordlist = [](TIndexHandler& h, const TClusterAddInfo& c) {
      (void)h.TypeRecArrayToString(c.word_info->neighbours);
    };
    index.ComputeClusters();
    const std::string out = (dir / "export.txt").string();
    index.ExportData(std::u16string(out.begin(), out.end()), 0, first);
  } catch (const std::runtime_error&) {
    // "Index Seek problem": a record that cannot be read ends the walk.
  }
  return 0;
}
