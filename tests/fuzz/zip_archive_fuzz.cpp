// Fuzz target: ZIP archives through the platform layer: open, list, find,
// read each entry whole (with a small cap), its start, and in pieces. No
// entry may expand beyond the cap or its declared size.
// fuzz-links: corpusrt
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/zip_archive.h"
#include "tests/fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs::rt;
  static const qs::fuzz::InputFile file("a.zip");
  if (!file.Write(data, size)) return 0;
  ZipArchive z;
  if (!z.Open(file.Path16())) return 0;
  z.SortedShortNames();
  z.Comment();
  constexpr uint64_t kCap = 1 << 20;
  const int64_t n = z.EntryCount();
  for (int64_t i = 0; i < n && i < 16; ++i) {
    ZipEntryDetails d;
    if (!z.EntryDetails(i, &d)) continue;
    z.FindEntry(d.name);
    z.FindEntry(d.name, true);
    std::string bytes;
    if (z.ExtractToMemory(i, &bytes, kCap) && (bytes.size() > kCap || bytes.size() != d.size)) __builtin_trap();
    z.ExtractStart(i, &bytes, 4096);
    if (auto in = z.OpenEntry(i, kCap)) {
      char buf[777];
      uint64_t total = 0;
      for (int64_t r; (r = in->Read(buf, sizeof buf)) > 0;) total += static_cast<uint64_t>(r);
      if (total > kCap) __builtin_trap();
    }
  }
  return 0;
}
