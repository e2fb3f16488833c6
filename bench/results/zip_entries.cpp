// Texts inside ZIP archives: an archive of about 1 MB holding one entry of
// 1 GiB of zeros read as a text (peak resident memory growth while reading,
// which must not follow the entry's size), and the kind check of three such
// entries chosen as texts (only each entry's start is expanded).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/encodings.h"
#include "results/BufferProcessor.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "texts/ChosenTextsFile.h"

namespace {

namespace fs = std::filesystem;
// Compresses runs of zeros into small archives on first use, then times the suite's reader and its
// kind check on them. MakeArchive has libzip pull the bytes from Zeros, so the full text is never
// held in memory while the archive is made. The size below ties the parts together: it sets where
// the source ends, the size the source reports and the character count that proves a whole read.
// Peak memory is a figure of the whole process, so the order of steps decides what it covers.
constexpr zip_uint64_t kEntryBytes = zip_uint64_t{1} << 30;

// A libzip source of kEntryBytes zeros, produced as it is compressed.
zip_int64_t Zeros(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  // The state is a heap counter of the bytes still to give, allocated in MakeArchive and deleted
  // by the free command below.
  auto* left = static_cast<zip_uint64_t*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: *left = kEntryBytes; return 0;
    case ZIP_SOURCE_READ: {
      // Once the counter is down to 0 this gives 0 bytes, which libzip takes as the end of the
      // data.
      const zip_uint64_t n = std::min(len, *left);
      std::memset(data, 0, n);
      *left -= n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // libzip uses just the fields flagged here, so a field filled in below without its flag
      // would be ignored.
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      st->size = kEntryBytes;
      st->mtime = 0;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: delete left; return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The list must end with -1. No seek command is in it, so libzip can only read this source
      // forwards.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
  }
}

fs::path MakeArchive(const std::string& name, int entries) {
  // The archive sits in a folder of its own with the same name, as in three.zip/three.zip, so a
  // search of that folder meets no other archive.
  const fs::path p = fs::temp_directory_path() / ("qs_bench_zip_" + std::to_string(::getpid())) / name / name;
  fs::create_directories(p.parent_path());
  // The benchmark library may call a benchmark function several times, and later calls reuse the
  // archive made by the first.
  if (fs::exists(p)) return p;
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (int i = 0; i < entries; ++i) {
    zip_source_t* s = zip_source_function(z, Zeros, new zip_uint64_t(0));
    zip_file_add(z, ("zeros" + std::to_string(i) + ".txt").c_str(), s, 0);
  }
  // The compression happens here: zip_file_add only registers the sources, and closing the archive
  // runs their callbacks.
  zip_close(z);
  return p;
}

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // This is a high-water mark, in KiB on Linux. It never falls during the process.
  return u.ru_maxrss;
}

void SetUpBlock() {
  static bool done = false;
  if (done) return;
  const std::string suffix = "benchzip" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  SetupSetstoreSharing();
  done = true;
}

qs::settings::TTextsett_rec32 Settings() {
  qs::settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  return ts;
}

class Holder : public qs::TTextoriumholder {
 public:
  Holder() : TTextoriumholder(nullptr, nullptr, nullptr, Settings(), false, false, nullptr, nullptr) {}
};

class Reader : public qs::TBufferProcessor {
 public:
  using TBufferProcessor::TBufferProcessor;
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    // Adds up the characters of each chunk and keeps none of the text, so the count costs no
    // memory of its own.
    chars += static_cast<uint64_t>(ValidBufferCharacters());
    return Wchar_Kinds() != nullptr;
  }
  uint64_t chars = 0;
};

void BM_ReadOneGibibyteZipEntry(benchmark::State& state) {
  SetUpBlock();
  const fs::path archive = MakeArchive("one.zip", 1);
  state.counters["archive_KiB"] = static_cast<double>(fs::file_size(archive)) / 1024.0;
  Holder h;
  h.SetUnicode(false);
  qs::TChosenFileDetailsFullRec d;
  d.folder = qs::rt::Utf8ToUtf16(archive.string());
  d.short_name = u"zeros0.txt";
  d.zip_entry = 1;
  // Taken after the archive is made, so that memory used in compressing is not counted as growth
  // from reading.
  const long before = PeakRssKiB();
  uint64_t chars = 0;
  for (auto _ : state) {
    Reader r(&h, true, false, false, qs::lt_wordlist, d, nullptr, nullptr, nullptr);
    if (!r.SetupTheBuffer() || !r.ReadAndProcess(1)) state.SkipWithError("reading failed");
    chars = r.chars;
  }
  // At one character per byte, a whole read counts 1,073,741,824 characters.
  if (chars < kEntryBytes) state.SkipWithError("entry not read whole");
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}
BENCHMARK(BM_ReadOneGibibyteZipEntry)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KindCheckOfThreeGibibyteEntries(benchmark::State& state) {
  const fs::path archive = MakeArchive("three.zip", 3);
  for (auto _ : state) {
    qs::TQSFileDetails c(false, 0);
    if (c.AddedFolderContents(qs::rt::Utf8ToUtf16(archive.parent_path().string()), u"*.txt", false, true) < 3)
      state.SkipWithError("entries not found");
    bool mixed = false, some8 = false;
    c.CheckForUnicode(true, mixed, some8);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
}
BENCHMARK(BM_KindCheckOfThreeGibibyteEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
