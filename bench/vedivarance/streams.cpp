// Saving and reading a vedivarance list: a vedivarance of a common word made
// over the machine's own text (support/real_text_corpus.h, about 20 MB in one
// text) is saved to memory and read back, a few times each. Printed: lines,
// bytes of the stored list, and MB/s and lines/s of each way.
//
//   bench_vedivarance_streams [word [megabytes]]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/machine_text_vedivarance.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/VedivaranceStreams.h"

int main(int argc, char** argv) {
  using namespace qs;
  using Clock = std::chrono::steady_clock;
  const std::u16string word = argc > 1 ? rt::Utf8ToUtf16(argv[1]) : u"the";
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 20;
  const auto made = bench::VedivaranceOfMachineText("vdstreams", word, megabytes);
  if (!made) return 1;
  T_WholeHitlinerHolder& holder = *made;
  TVedivaranceList& list = holder.VedivaranceList();
  std::printf("\"%s\": %d lines from %zu MB of the machine's text\n", rt::Utf16ToUtf8(word).c_str(), list.Count(),
              megabytes);

  constexpr int kRounds = 3;
  TQSMemoryStream s;
  double save_s = 0, read_s = 0;
  bool ok = true;
  for (int i = 0; i < kRounds && ok; ++i) {
    s.Clear();
    Clock::time_point t = Clock::now();
    ok = SaveVedivaranceList(s, list);
    save_s += std::chrono::duration<double>(Clock::now() - t).count();
    TVedivaranceList back(&holder, &MakeEntryOf<TVedivaranceEntry>, 0);
    TVedivaranceListReadContext ctx;
    ok = ok && s.Seek(0);
    t = Clock::now();
    ok = ok && ReadVedivaranceList(s, back, ctx) && back.Count() == list.Count();
    read_s += std::chrono::duration<double>(Clock::now() - t).count();
  }
  const double mb = static_cast<double>(s.Size()) / 1e6;
  std::printf("stored list %.1f MB; save %.0f MB/s (%.0f lines/s); read %.0f MB/s (%.0f lines/s)%s\n", mb,
              mb * kRounds / save_s, list.Count() * kRounds / save_s, mb * kRounds / read_s,
              list.Count() * kRounds / read_s, ok ? "" : "; FAILED");
  return ok ? 0 : 1;
}
