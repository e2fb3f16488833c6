// The scratch file: bytes appended from several threads read back where
// each append put them, by copy and in place across the file's growth, and
// no name left in the temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/scratch_file.h"

namespace qs::rt {
namespace {

TEST(ScratchFile, BytesReadBackWhereTheyWereWrittenAndNoNameLeft) {
  const std::optional<std::u16string> folder = PrivateTempFolder();
  ASSERT_TRUE(folder);
  const auto names = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Utf16ToUtf8(*folder))) ++n;
    return n;
  };
  const size_t names_before = names();
  std::shared_ptr<ScratchFile> file = ScratchFile::Make();
  ASSERT_TRUE(file);
  EXPECT_EQ(names(), names_before);
  EXPECT_EQ(file->MappedAt(0, 1), nullptr);  // nothing written yet
  // Four threads append pieces of their own; each piece is read back at its offset.
  constexpr int kThreads = 4, kPieces = 200;
  std::vector<std::vector<uint64_t>> at(kThreads, std::vector<uint64_t>(kPieces));
  const auto piece = [](int t, int k) {
    return std::string(static_cast<size_t>(1 + (k * 37 + t) % 3000), char('a' + t));
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kPieces; ++k) {
        const std::string s = piece(t, k);
        ASSERT_TRUE(file->Append(s.data(), s.size(), at[t][k]));
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kPieces; ++k) {
      const std::string s = piece(t, k);
      std::string copy(s.size(), '\0');
      ASSERT_TRUE(file->ReadAt(at[t][k], copy.data(), copy.size()));
      EXPECT_EQ(copy, s);
      const char* in_place = file->MappedAt(at[t][k], s.size());
      ASSERT_NE(in_place, nullptr);
      EXPECT_EQ(std::string(in_place, s.size()), s);
    }
  // Grown past its mapping: mapped again; what was read before stays readable.
  const char* first = file->MappedAt(at[0][0], 1);
  uint64_t later = 0;
  ASSERT_TRUE(file->Append("tail", 4, later));
  ASSERT_NE(file->MappedAt(later, 4), nullptr);
  EXPECT_EQ(std::string(file->MappedAt(later, 4), 4), "tail");
  EXPECT_EQ(*first, 'a');
  // Past the end: refused.
  char c = 0;
  EXPECT_FALSE(file->ReadAt(file->Size(), &c, 1));
  EXPECT_EQ(file->MappedAt(file->Size(), 1), nullptr);
}

}  // namespace
}  // namespace qs::rt
