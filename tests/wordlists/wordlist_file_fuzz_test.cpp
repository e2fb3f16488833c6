// The word-list file reader under mutated input, in process: the seed files
// of fixtures/holder read well; then, for a few seconds, byte flips,
// overwritten counts and lengths, cuts and insertions must each end in a
// clean true or false, quickly. (The libFuzzer target in fuzz/ runs the same
// entry with coverage guidance.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "tests/wordlists/fuzz/wordlist_file_fuzz_entry.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("fz"));

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& e : fs::directory_iterator(QS_TEST_FIXTURES "/holder")) {
    if (e.path().extension() != ".lst") continue;
    std::ifstream f(e.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return seeds;
}

TEST(WordlistFileFuzz, SeedsReadWell) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 2u);
  for (const auto& s : seeds) EXPECT_TRUE(fuzz::ReadWordlistFileBytes(s.data(), s.size()));
}

TEST(WordlistFileFuzz, MutatedFilesEndCleanly) {
  const auto seeds = Seeds();
  ASSERT_FALSE(seeds.empty());
  std::mt19937_64 rng(20240613);
  const int32_t interesting[] = {0, -1, 1, 0x7FFFFFFF, INT32_MIN, 0x10000, 0x40000000, 255, 1 << 20};
  const auto start = std::chrono::steady_clock::now();
  double slowest = 0;
  int runs = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    std::vector<uint8_t> b = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits && !b.empty(); ++k) {
      const size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0:
          b[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          if (at + 4 <= b.size()) {
            const int32_t v = interesting[rng() % std::size(interesting)];
            std::memcpy(b.data() + at, &v, 4);
          }
          break;
        case 2:
          b.resize(at);
          break;
        default:
          b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
          break;
      }
    }
    const auto t0 = std::chrono::steady_clock::now();
    fuzz::ReadWordlistFileBytes(b.data(), b.size());
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ++runs;
  }
  EXPECT_GT(runs, 100);
  EXPECT_LT(slowest, 2.0);
}

}  // namespace
}  // namespace qs
