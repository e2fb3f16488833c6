// A reader that asks for its UTF-16 chunks to be classified in parts gets
// the very kinds and text of one classified whole, wherever the cuts fall:
// between the halves of surrogate pairs (which must not be parted), beside
// lone halves, NULs and ASCII runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/BufferProcessor.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace {

using namespace qs;
namespace fs = std::filesystem;

class PartsReader : public TBufferProcessor {
 public:
  PartsReader(const TChosenFileDetailsFullRec& d, size_t parts)
      : TBufferProcessor(nullptr, true, false, false, lt_wordlist, d, nullptr, nullptr, nullptr), parts_(parts) {}
  size_t PartsWanted() const override { return parts_; }
  void RunParts(size_t n, const std::function<void(size_t)>& part) override {
    ran_in_parts = ran_in_parts || n > 1;
    // Backwards: no part may lean on one before it.
    for (size_t j = n; j-- > 0;) part(j);
  }
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    const int32_t n = ValidBufferCharacters();
    text.append(TextW(), static_cast<size_t>(n));
    kinds.insert(kinds.end(), Wchar_Kinds(), Wchar_Kinds() + n + 2);
    return true;
  }
  std::u16string text;
  std::vector<uint16_t> kinds;
  bool ran_in_parts = false;

 private:
  size_t parts_;
};

TEST(ClassifyParts, PartsGiveTheKindsOfTheWhole) {
  test::UseUniqueSettingsBlock("cp");
  SetupSetstoreSharing();
  rt::SetStopState(0);
  const fs::path dir = fs::temp_directory_path() / ("qs_classify_parts_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Mostly surrogate pairs, so that a cut often falls between two halves.
  std::mt19937 rng(7);
  std::u16string text;
  while (text.size() < 1'500'000) {
    switch (rng() % 10) {
      case 0: text += u"the word "; break;
      case 1: text.push_back(0); break;                       // a NUL, made a space
      case 2: text.push_back(u'\xD83D'); break;               // a lone high half
      case 3: text.push_back(u'\xDE00'); break;               // a lone low half
      case 4: text += u"\u00E9\u4E2D"; break;
      default: text += u"\U0001F600"; break;
    }
  }
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  std::ofstream(dir / "pairs.txt", std::ios::binary) << bytes;
  TChosenFileDetailsFullRec d;
  d.folder = rt::Utf8ToUtf16(dir.string());
  d.short_name = u"pairs.txt";

  PartsReader whole(d, 1);
  ASSERT_TRUE(whole.SetupTheBuffer() && whole.ReadAndProcess(1));
  ASSERT_FALSE(whole.ran_in_parts);
  ASSERT_GE(whole.text.size(), text.size());
  for (size_t parts : {2, 3, 5, 7, 16}) {
    PartsReader split(d, parts);
    ASSERT_TRUE(split.SetupTheBuffer() && split.ReadAndProcess(1));
    EXPECT_TRUE(split.ran_in_parts);
    ASSERT_EQ(split.text, whole.text) << parts << " parts";
    ASSERT_EQ(split.kinds, whole.kinds) << parts << " parts";
  }
  fs::remove_all(dir);
}

}  // namespace
