// The seed indexes of the fuzz target open and read well; then, for about a
// second, mutated copies (byte flips, overwritten words, cuts) must each end
// cleanly. (The libFuzzer target in fuzz/ runs the same entry with coverage
// guidance.)
#include <chrono>
#include <random>

#include "index_test_support.h"
#include "tests/indexes/fuzz/index_reader_fuzz_entry.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("if"));

// The directory gives its entries in no fixed order, so the code below treats each seed alike.
std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& e : fs::directory_iterator(QS_TEST_FIXTURES "/fuzz")) seeds.push_back(FileBytes(e.path()));
  return seeds;
}

TEST_F(IndexTest, FuzzSeedsOpenAndMutationsEndCleanly) {
  const std::vector<std::vector<uint8_t>> seeds = Seeds();
  // A file added to the fixture folder needs this count changed.
  ASSERT_EQ(seeds.size(), 2u);
  for (const std::vector<uint8_t>& s : seeds) {
    // A seed is three files in one: token length and type length (4 bytes each), the token bytes,
    // the type bytes, and the markup as whatever remains.
    uint32_t token_len = 0, type_len = 0;
    std::memcpy(&token_len, s.data(), 4);
    std::memcpy(&type_len, s.data() + 4, 4);
    WriteBytes(Path("seed.tokens"), {s.begin() + 8, s.begin() + 8 + token_len});
    WriteBytes(Path("seed.types"), {s.begin() + 8 + token_len, s.begin() + 8 + token_len + type_len});
    WriteBytes(Path("seed.markup"), {s.begin() + 8 + token_len + type_len, s.end()});
    auto h = NewHolder();
    TIndexHandler x(h.get(), &h->StatsList(), Base("seed"), ifom_read);
    ASSERT_TRUE(x.LoadedTheFiles());
    EXPECT_GE(x.Types(), 2);
    EXPECT_EQ(x.MarkupSections().Items().size(), 1u);
    EXPECT_EQ(x.TypeFileNotes(), std::vector<std::u16string>{u"note"});
    EXPECT_EQ(x.ListOfAllContextsToAWord(x.WidestringFromPointer(x.WordFromWordType(0))).size(),
              static_cast<size_t>(x.PointerFromWordType(0)->freq));
  }
  // The fixed start repeats the sequence of draws, but how many mutations fit into the second
  // depends on the machine.
  std::mt19937 rng(7);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < until) {
    std::vector<uint8_t> b = seeds[rng() % seeds.size()];
    switch (rng() % 3) {
      case 0:
        // Offsets start at 8, so the two length fields stay as they were.
        for (int k = 0; k < 4; ++k) b[8 + rng() % (b.size() - 8)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1: {
        // Subtracting 12 leaves room for four bytes: with 112 bytes, the last start is 107 and the
        // write ends at 110.
        const size_t at = 8 + rng() % (b.size() - 12);
        const int32_t values[] = {0, -1, 1, 0x7FFFFFFF, INT32_MIN, 61, 4, 3352};
        PutI32(b, at, values[rng() % 8]);
        break;
      }
      default:
        // Keeps the lengths but drops at least one byte, so they can promise more than is left.
        b.resize(8 + rng() % (b.size() - 8));
    }
    // No result is checked here: a mutation fails the test by crashing or throwing.
    fuzz::ReadIndexBytes(b.data(), b.size());
  }
}

}  // namespace
}  // namespace qs
