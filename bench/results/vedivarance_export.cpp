// Exporting one vedivarance as text and as a workbook, in one run: the lines
// of a frequent word in a book of real text (support/real_text_corpus.h,
// about 4 MB by default) are computed once through the script API and saved
// as UTF-16 text and as .xlsx, each export timed alone (best of three).
// Printed: lines, seconds of each export, lines per second, the ratio of the
// workbook to the text (the aim: at most about 3), and the files' sizes.
//
//   bench_results_vedivarance_export [word [megabytes]]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/ApiLibrary.h"
#include "corpusapi.h"
#include "platform/encodings.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds of the fastest of three saves of the vedivarance in `format`
// (0 text, 2 workbook) as `path`.
double BestSave(const std::string& path, uint8_t format) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    if (!SaveVedivarance(qs::rt::Utf8ToUtf16(path).c_str(), format, nullptr)) {
      std::fprintf(stderr, "the export as %s failed\n", path.c_str());
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

double MiB(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1048576.0 : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : "the";
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 4.0;
  const std::string suffix = "bench_vexport" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  const fs::path dir = fs::temp_directory_path() / ("qs_bench_vexport_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string book = (dir / "book.txt").string();
  const bench::RealTexts corpus(static_cast<size_t>(megabytes * 1048576.0));
  if (!corpus.WriteOneText(book, static_cast<size_t>(megabytes * 1048576.0))) {
    std::fprintf(stderr, "no real text found on this machine\n");
    return 1;
  }
  qs::api::LoadCorpusapi();
  SetAllDefaults();
  ReadSettingsAndSetupWindowMessaging(0, nullptr, nullptr);
  SetCurrentTool(1);
  AddAFileToProcess(qs::rt::Utf8ToUtf16(book).c_str());
  SetupSearchWords(0);
  AddASearchWord(qs::rt::Utf8ToUtf16(word).c_str(), 0);
  const auto start = Clock::now();
  if (!ComputeVedivarance(nullptr, nullptr)) {
    char16_t why[512] = {};
    GetLastFailureMessage(why, 511);
    std::fprintf(stderr, "the vedivarance could not be computed: %s\n", qs::rt::Utf16ToUtf8(why).c_str());
    return 1;
  }
  const double made = std::chrono::duration<double>(Clock::now() - start).count();
  const int32_t lines = GetVedivaranceCount();
  const std::string txt = (dir / "v.txt").string(), xlsx = (dir / "v.xlsx").string();
  const double text_s = BestSave(txt, 0);
  const double book_s = BestSave(xlsx, 2);
  std::printf("%s in %.1f MB of real text: %d lines (computed in %.2f s)\n", word.c_str(), megabytes, lines, made);
  std::printf("text export:     %.3f s  %9.0f lines/s  %6.1f MiB\n", text_s, lines / text_s, MiB(txt));
  std::printf("workbook export: %.3f s  %9.0f lines/s  %6.1f MiB\n", book_s, lines / book_s, MiB(xlsx));
  std::printf("workbook / text: %.2f\n", book_s / text_s);
  fs::remove_all(dir);
  qs::api::UnloadCorpusapi();
  return 0;
}
