// corpus: the script API from a terminal. It loads libCorpusapi.so (which
// loads libSetstore7.so and maps the settings block) with dlopen, takes the
// declared functions with dlsym and runs one job: a word list, or one per
// text, or a word-list index, or the key words of a word list against a
// reference word list, or the lines where search words occur. Exit codes: 0
// done, 1 the job failed, 2 a usage error, 128 + the signal when stopped by
// SIGINT, SIGTERM, SIGHUP or SIGPIPE. The files of host/ are listed in its
// README.md.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "jobs.h"
#include "library.h"
#include "options.h"
#include "output_names.h"
#include "staging.h"
#include "stop.h"
#include "terminal.h"

namespace corpus {
namespace {

int Run(const Options& o) {
  RefuseUnfitOutputNames(o);
  RefuseClashingOutputs(o);
  RefuseOutputsThatAreTexts(o);
  std::atexit(RemoveOutputsAside);
  // The stopping signals are caught before anything is loaded, so an early
  // one is not lost: the run stops at its next progress step.
  CatchStopSignals();
  // Before anything is read: a result that another run writes ends the run.
  LockOutputNames(o);
  // Killed runs' blocks go now and, for a run killed a moment before that
  // had not yet ended, when this run ends.
  RemoveBlocksOfDeadRuns();
  std::atexit(RemoveBlocksOfDeadRuns);
  // Each run has its own settings block unless the caller chose one.
  if (std::getenv("SETSTORE_SHM_SUFFIX") == nullptr) {
    ::setenv("SETSTORE_SHM_SUFFIX", OwnBlockSuffix(::getpid()).c_str(), 1);
    own_block = true;
  }
  LoadApi();
  ShowProgress(!o.quiet && ::isatty(2));
  if (api.shell_wnd() == 0) api.set_all_defaults();
  ChooseSettingsFile(o);
  api.setup(0, Yield, nullptr);
  PrintSettingsWarnings();
  api.set_tool(0);
  NoteTemporaryFiles();
  ExitIfStopped();
  if (o.command == "settings") return RunSettings(o);

  if (o.command == "keywords") return RunKeyWords(o);
  if (o.command == "vedivarance") return RunVedivarance(o);
  if (o.command == "index") return RunIndex(o);
  return RunWordList(o);
}

// The C library's allocator takes huge pages for its heaps when its tunable
// asks for them: a run of a frequent word or a large list makes hundreds of
// megabytes of small blocks, and each fresh 4 KiB page costs a fault. The
// tunable is read only when a process starts, so the host starts itself
// again with it, once; a value the caller gave it stays, and a host that
// cannot start again runs on as it is.
void StartWithHugePagesForTheHeap(char** argv) {
  const char* old = std::getenv("GLIBC_TUNABLES");
  if (old && std::strstr(old, "glibc.malloc.hugetlb")) return;
  const std::string before = old ? old : "";
  const std::string value = before.empty() ? "glibc.malloc.hugetlb=1" : before + ":glibc.malloc.hugetlb=1";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self - 1) return;
  self[n] = '\0';
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv(self, argv);
  if (old) ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
  else ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace corpus

int main(int argc, char** argv) {
  corpus::StartWithHugePagesForTheHeap(argv);
  const corpus::Options o = corpus::Parse(argc, argv);
  const int code = corpus::Run(o);
  corpus::FlushOutput();
  return code;
}
