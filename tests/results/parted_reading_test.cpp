// A reader that has its chunks decoded, classified and searched in parts
// gets, chunk by chunk, the very text, kinds and chunk ends of the reader
// that does each on one thread: multi-byte sequences at the cuts, a damaged
// stretch in a later part of a UTF-8 text (U+FFFD), invalid UTF-8 in a later
// part of a first chunk (the fall-back to the code page), a UTF-8 signature,
// HTML entities, NULs, UTF-16 with surrogate pairs, a text that ends inside
// a sequence, and a multi-word-unit tag across a cut.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/BufferProcessor.h"
#include "results/PartHelpers.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace {

using namespace qs;
namespace fs = std::filesystem;

struct Chunks {
  bool ok = false;
  bool in_parts = false;
  bool from_utf8 = false;
  std::vector<int32_t> starts;
  std::u16string text;
  std::vector<uint16_t> kinds;
};

class PartedReader : public TBufferProcessor {
 public:
  PartedReader(TTextoriumholder* h, const TChosenFileDetailsFullRec& d, size_t parts, TPartHelpers* helpers)
      : TBufferProcessor(h, true, false, false, lt_wordlist, d, nullptr, nullptr, nullptr),
        parts_(parts),
        helpers_(helpers) {
    PrepareInParts = parts > 1;
  }
  size_t PartsWanted() const override { return parts_; }
  void RunParts(size_t n, const std::function<void(size_t)>& part) override {
    got.in_parts = got.in_parts || n > 1;
    if (helpers_) {
      helpers_->Run(n, part);
      return;
    }
    // Backwards: no part may lean on one before it.
    for (size_t j = n; j-- > 0;) part(j);
  }
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    const size_t n = static_cast<size_t>(ValidBufferCharacters());
    got.starts.push_back(ChunkStartByte());
    got.text.append(TextW(), n);
    got.kinds.insert(got.kinds.end(), Wchar_Kinds(), Wchar_Kinds() + n + 2);
    return true;
  }
  Chunks got;

 private:
  size_t parts_;
  TPartHelpers* helpers_;
};

Chunks Read(const fs::path& file, size_t parts, TPartHelpers* helpers = nullptr) {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  TTextoriumholder holder(nullptr, nullptr, nullptr, ts, false, false, nullptr, nullptr);
  holder.SetUnicode(true);
  TChosenFileDetailsFullRec d;
  d.folder = rt::Utf8ToUtf16(file.parent_path().string());
  d.short_name = rt::Utf8ToUtf16(file.filename().string());
  PartedReader reader(&holder, d, parts, helpers);
  reader.got.ok = reader.SetupTheBuffer() && reader.ReadAndProcess(1);
  reader.got.from_utf8 = reader.FileHandledInfo.ConvertedFromUTF8 != 0;
  return reader.got;
}

// Words, NULs, line ends and characters of two, three and four bytes.
std::string MixedUtf8(std::mt19937& rng, size_t bytes, bool ascii_only = false) {
  const char* const pieces[] = {"the ", "word, ", "\r\n", "3.14 ", "a-b ", "\xC3\xA9", "\xE4\xB8\xAD",
                                "\xF0\x9F\x98\x80", "\xF0\x90\x90\xA8 ", ""};
  std::string s;
  while (s.size() < bytes) {
    const size_t k = rng() % (ascii_only ? 5 : std::size(pieces));
    if (k == std::size(pieces) - 1) s.push_back('\0');
    else s += pieces[k];
  }
  return s;
}

TEST(PartedReading, PartsGiveTheChunksOfTheWhole) {
  test::UseUniqueSettingsBlock("pr");
  SetupSetstoreSharing();
  rt::SetStopState(0);
  ASSERT_EQ(SetWordListClusterTag(u"<mwu>"), 1);
  ASSERT_EQ(SetIgnoreTagsSpan(40), 1);
  const fs::path dir = fs::temp_directory_path() / ("qs_parted_reading_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::mt19937 rng(17);
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;  // read as UTF-8 throughout
  };
  std::vector<Case> cases;
  // Three chunks and a short fourth that ends inside a four-byte sequence.
  cases.push_back({"mixed", MixedUtf8(rng, 6'500'000) + "end \xF0\x9F\x98", true});
  // Valid multi-byte UTF-8 first; then bad bytes late in the second chunk.
  {
    std::string s = MixedUtf8(rng, 4'000'000);
    s.insert(3'600'000, "\xE9t\xE9 \x80\x80\x80\x80\x80 \xF0\x9F");
    cases.push_back({"damaged", s, true});
  }
  // No multi-byte sequence before a Latin-1 byte late in the first chunk:
  // the code page reads the text from there on.
  {
    std::string s = MixedUtf8(rng, 3'000'000, true);
    s.insert(1'800'000, "caf\xE9 ");
    s += "\xC3\xA9 end";
    cases.push_back({"fallback", s, false});
  }
  cases.push_back({"signature", "\xEF\xBB\xBF" + MixedUtf8(rng, 2'500'000), true});
  {
    std::string s = "<html><body>";
    while (s.size() < 1'500'000) s += "caf&eacute; &amp; &#x1F600; &lt;b&gt; \xC3\xA9t\xC3\xA9 &nbsp;x ";
    cases.push_back({"html", s + "</body></html>", true});
  }
  {
    std::string s("\xFF\xFE", 2);
    while (s.size() < 1'000'000) {
      const char16_t* piece = rng() % 3 ? u"\U0001F600" : (rng() % 2 ? u"ab " : u"\0");
      for (size_t k = 0; k == 0 || piece[k] != 0; ++k) {
        s.push_back(static_cast<char>(piece[k] & 0xFF));
        s.push_back(static_cast<char>(piece[k] >> 8));
        if (piece[k] == 0) break;
      }
    }
    cases.push_back({"utf16", s, false});
  }
  // Unit tags across the cuts of two, three and eight parts (the chunk has
  // one unit more than the text: the closing space); "<" before them
  // begins no tag.
  for (size_t parts : {2, 3, 8}) {
    for (int shift : {-4, -1, 0}) {
      std::string s;
      while (s.size() < 900'000) s += rng() % 8 ? "plain words " : "a<b ";
      const size_t at = (s.size() + 1) / parts * (parts - 1) + shift;
      s.replace(at, 21, "<mwu>New York</mwu> ");
      cases.push_back({"mwu", s, true});
    }
  }

  TPartHelpers helpers(3);
  for (const Case& c : cases) {
    const fs::path file = dir / (std::string(c.name) + ".txt");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    const Chunks whole = Read(file, 1);
    ASSERT_TRUE(whole.ok) << c.name;
    ASSERT_FALSE(whole.in_parts) << c.name;
    EXPECT_EQ(whole.from_utf8, c.utf8) << c.name;
    for (size_t parts : {2, 3, 8}) {
      for (TPartHelpers* h : {static_cast<TPartHelpers*>(nullptr), &helpers}) {
        const Chunks split = Read(file, parts, h);
        const std::string what = std::string(c.name) + ", " + std::to_string(parts) + " parts" + (h ? ", helpers" : "");
        ASSERT_TRUE(split.ok) << what;
        EXPECT_TRUE(split.in_parts) << what;
        EXPECT_EQ(split.from_utf8, whole.from_utf8) << what;
        ASSERT_EQ(split.starts, whole.starts) << what;
        ASSERT_EQ(split.text, whole.text) << what;
        ASSERT_EQ(split.kinds, whole.kinds) << what;
      }
    }
    // The cases reach what they are named for.
    const std::string name = c.name;
    if (name == "damaged") {
      EXPECT_NE(whole.text.find(u'\xFFFD'), std::u16string::npos);
    }
    if (name == "fallback") {
      EXPECT_NE(whole.text.find(u"caf\u00E9 "), std::u16string::npos);
    }
    if (name == "mixed") {
      EXPECT_EQ(whole.text.substr(whole.text.size() - 2), u"\xFFFD ");
    }
    if (name == "mixed") {
      EXPECT_GE(whole.starts.size(), 4u);
    }
    if (name == "html") {
      EXPECT_NE(whole.text.find(u"\U0001F600 <b> \u00E9t\u00E9"), std::u16string::npos);
    }
    if (name == "mwu") {
      EXPECT_EQ(whole.kinds[whole.text.find(u" York")], kKindMultiWordUnitJoin);
    }
  }
  SetWordListClusterTag(u"");
  fs::remove_all(dir);
}

// The helpers run every part once, on the calling thread too, and hand the
// first failure back; a job begun on helpers that are busy runs in turn.
TEST(PartedReading, HelpersRunEveryPartOnce) {
  TPartHelpers helpers(3);
  for (size_t n : {1, 2, 5, 64}) {
    std::vector<int> runs(n, 0);
    helpers.Run(n, [&](size_t j) { ++runs[j]; });
    EXPECT_EQ(runs, std::vector<int>(n, 1)) << n;
  }
  EXPECT_THROW(helpers.Run(8, [](size_t j) {
    if (j == 5) throw std::runtime_error("part");
  }),
               std::runtime_error);
  std::vector<int> inner_runs(4, 0);
  helpers.Run(2, [&](size_t j) {
    if (j == 0) helpers.Run(4, [&](size_t k) { ++inner_runs[k]; });
  });
  EXPECT_EQ(inner_runs, std::vector<int>(4, 1));
  const std::shared_ptr<TPartHelpers> two = SharedPartHelpers(2);
  EXPECT_EQ(SharedPartHelpers(1), two);
}

// Helpers asleep when a job begins all come to it, without the thread that
// began it waking each: parts that wait for one another (each until all
// have begun) all begin, whether the job runs on the calling thread too
// or on the helpers alone.
TEST(PartedReading, SleepingHelpersAllComeToAJob) {
  using Clock = std::chrono::steady_clock;
  TPartHelpers helpers(3);
  ASSERT_EQ(helpers.Helpers(), 3u);
  for (int round = 0; round < 6; ++round) {
    const bool alone = round % 2 == 1;
    const int parts = alone ? 3 : 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // every helper asleep
    std::atomic<int> begun{0};
    std::atomic<bool> all_met{true};
    auto part = [&](size_t) {
      ++begun;
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (begun.load() < parts && Clock::now() < until) std::this_thread::yield();
      if (begun.load() < parts) all_met = false;
    };
    if (alone) {
      helpers.Start(static_cast<size_t>(parts), part);
      // Finish would take the parts not begun: first the helpers are given time to.
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (begun.load() < parts && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      helpers.Finish();
    } else {
      helpers.Run(static_cast<size_t>(parts), part);
    }
    EXPECT_TRUE(all_met) << "round " << round;
    EXPECT_EQ(begun.load(), parts);
  }
}

}  // namespace
