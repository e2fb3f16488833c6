// The vedivarance exports as a host calls them: search words, a vedivarance
// of tool 1's texts asked for under tool 0, its lines, the hits summary in
// both modes, the count and the release, and the refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corpusapi.h"
#include "setstore7.h"
#include "tests/support/api_text.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::test;

// "cat" 5 times, "dog" 3 times, "fox" never.
const char kPets[] =
    "The cat sat by the door. A dog barked at the cat. The cat ran up the stairs while the dog slept.\n"
    "Later the cat came down, and the dog and the cat shared the warm rug by the fire.\n";
const char kGarden[] = "The garden was quiet. A cat walked along the wall and watched the birds.\n";
const char kWeather[] = "Rain fell all morning on the roofs of the town.\n";

bool Zeroed(const TAPIHitlinerEntryRec& rec) {
  static const TAPIHitlinerEntryRec zero{};
  return std::memcmp(&rec, &zero, sizeof rec) == 0;
}

// Every byte of a filled record past its line's zero unit, and the padding
// after has_percent, is zero.
bool RestZeroed(const TAPIHitlinerEntryRec& rec) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
  const size_t line_end = offsetof(TAPIHitlinerEntryRec, conc_line) +
                          std::char_traits<char16_t>::length(rec.conc_line) * sizeof(char16_t);
  for (size_t at = line_end; at < sizeof rec; ++at)
    if (bytes[at] != 0) return false;
  return bytes[38] == 0 && bytes[39] == 0;
}

class VedivaranceExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpConc();
    for (uint8_t tool : {0, 1}) {
      SetCurrentTool(tool);
      FreeFilesToProcess();
    }
    SetCurrentTool(0);
    for (uint8_t kind = 0; kind < 4; ++kind) {
      SetupSearchWords(kind);
      ClearSearchWords(kind);
    }
    dir = qs::test::FreshTestFolder("vdapi_");
  }
  void TearDown() override {
    qs::test::FreeResultsAndTexts();
    fs::remove_all(dir);
  }
  std::u16string Path(const std::string& name) const { return U16((dir / name).string()); }
  // Writes the text and chooses it for the current tool.
  void Choose(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    ASSERT_EQ(AddAFileToProcess(Path(name).c_str()), -1) << U8(Failure());
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // UTF-16 LE bytes of a file as text (the byte-order mark dropped).
  static std::u16string Utf16File(const fs::path& p) {
    const std::string b = Bytes(p);
    std::u16string out;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      out += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
    return out;
  }
  fs::path dir;
};

TEST_F(VedivaranceExportsTest, VedivaranceUnderToolZeroUsesToolOnesTextsAndLines) {
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  Choose("garden.txt", kGarden);
  SetCurrentTool(0);
  Choose("weather.txt", kWeather);
  ASSERT_EQ(AddASearchWord(u"cat", 0), -1);

  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
  EXPECT_EQ(GetFilesToProcessCount(), 2);  // tool 1 stays current
  ASSERT_EQ(GetVedivaranceCount(), 6);
  bool garden_seen = false;
  for (int32_t row = 0; row < 6; ++row) {
    TAPIHitlinerEntryRec rec;
    std::memset(&rec, 0xAA, sizeof rec);
    VedivaranceLine(&rec, row);
    const std::u16string line = rec.conc_line;
    ASSERT_GE(rec.midpoint, 0) << row;
    ASSERT_LE(static_cast<size_t>(rec.midpoint + rec.hit_characters), line.size()) << row;
    EXPECT_EQ(line.substr(static_cast<size_t>(rec.midpoint), 3), u"cat") << U8(line);
    EXPECT_EQ(rec.hit_characters, 3);
    EXPECT_EQ(rec.sw_number, 0);
    EXPECT_TRUE(rec.filename_num_original == 1 || rec.filename_num_original == 2);
    EXPECT_GE(rec.word_num, 1);
    EXPECT_EQ(rec.sort_positions[11].start_position, 0);
    EXPECT_TRUE(RestZeroed(rec)) << row;
    if (line.find(u"garden") != std::u16string::npos || line.find(u"wall") != std::u16string::npos)
      garden_seen = true;
    EXPECT_EQ(line.find(u"Rain"), std::u16string::npos);  // tool 0's text is not searched
  }
  EXPECT_TRUE(garden_seen);

  // Rows at the count, far past it and below 0, and no vedivarance: zeros.
  for (int32_t row : {6, 1000, -1}) {
    TAPIHitlinerEntryRec rec;
    std::memset(&rec, 0xAA, sizeof rec);
    VedivaranceLine(&rec, row);
    EXPECT_TRUE(Zeroed(rec)) << row;
  }
  VedivaranceLine(nullptr, 0);  // writes nothing
  SetVedivaranceCount(42);
  EXPECT_EQ(GetVedivaranceCount(), 42);
  EXPECT_EQ(FreeUpConc(), -1);
  EXPECT_EQ(FreeUpConc(), -1);  // also with none
  TAPIHitlinerEntryRec rec;
  std::memset(&rec, 0xAA, sizeof rec);
  VedivaranceLine(&rec, 0);
  EXPECT_TRUE(Zeroed(rec));
}

TEST_F(VedivaranceExportsTest, CollocateCountAndRows) {
  SetConcSaveRecCollocatesStopAt(0);
  SetConcSaveRecCollocMinFreq(1);
  SetConcSaveRecCollocMinLength(1);
  SetCurrentTool(1);
  Choose("t.txt", "the black cat sat on the mat. And the black cat ate");
  ASSERT_EQ(AddASearchWord(u"cat", 0), -1);
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
  ASSERT_EQ(GetCollocateCount(), 8);

  TAPICollocateEntryRec rec;
  std::memset(&rec, 0xAA, sizeof rec);
  GetCollocateDetails(&rec, 0);
  EXPECT_EQ(std::u16string(rec.w), u"THE");
  EXPECT_EQ(rec.total, 4);
  EXPECT_EQ(rec.total_left, 3);
  EXPECT_EQ(rec.total_right, 1);
  EXPECT_EQ(rec.most_frequent, 2);
  EXPECT_EQ(rec.sw_number, 0);
  ASSERT_EQ(rec.freqs_used, 11);
  //                                L5 L4 L3 L2 L1 node R1 R2 R3 R4 R5
  const int32_t the[11] = {1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(rec.freqs[k], the[k]) << k;
  for (int k = 11; k < 51; ++k) EXPECT_EQ(rec.freqs[k], 0) << k;
  for (float v : rec.association_values) EXPECT_EQ(v, 0.0f);

  // Past the rows, below them and with no vedivarance: 460 zero bytes.
  static const TAPICollocateEntryRec zero{};
  for (int32_t row : {8, -1}) {
    std::memset(&rec, 0xAA, sizeof rec);
    GetCollocateDetails(&rec, row);
    EXPECT_EQ(std::memcmp(&rec, &zero, sizeof rec), 0) << row;
  }
  GetCollocateDetails(nullptr, 0);  // writes nothing
  EXPECT_EQ(GetCollocateCount(), 8);
  EXPECT_EQ(GetVedivaranceCount(), 2);
  // The counts are written by ComputeVedivarance (and SetVedivaranceCount)
  // alone: the hits summary, which keeps no vedivarance, and freeing leave
  // them, while no row is left to read.
  EXPECT_EQ(ComputeVedivaranceHits(Path("hits.txt").c_str(), 1000, 1, 0), 2) << U8(Failure());
  EXPECT_EQ(GetCollocateCount(), 8);
  EXPECT_EQ(GetVedivaranceCount(), 2);
  std::memset(&rec, 0xAA, sizeof rec);
  GetCollocateDetails(&rec, 0);
  EXPECT_EQ(std::memcmp(&rec, &zero, sizeof rec), 0);
  TAPIHitlinerEntryRec line;
  VedivaranceLine(&line, 0);
  EXPECT_TRUE(Zeroed(line));
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
  EXPECT_EQ(GetCollocateCount(), 8);
  EXPECT_EQ(FreeUpConc(), -1);
  EXPECT_EQ(GetCollocateCount(), 8);
  EXPECT_EQ(GetVedivaranceCount(), 2);
  std::memset(&rec, 0xAA, sizeof rec);
  GetCollocateDetails(&rec, 0);
  EXPECT_EQ(std::memcmp(&rec, &zero, sizeof rec), 0);
}

TEST_F(VedivaranceExportsTest, VedivaranceRefusals) {
  // No texts for tool 1 (tool 0 has some).
  Choose("weather.txt", kWeather);
  ASSERT_EQ(AddASearchWord(u"rain", 0), -1);
  EXPECT_EQ(ComputeVedivarance(nullptr, nullptr), 0);
  EXPECT_NE(Failure().find(u"no texts"), std::u16string::npos) << U8(Failure());
  // Texts but no search word.
  Choose("pets.txt", kPets);
  ClearSearchWords(0);
  EXPECT_EQ(ComputeVedivarance(nullptr, nullptr), 0);
  EXPECT_FALSE(Failure().empty());
  TAPIHitlinerEntryRec rec;
  std::memset(&rec, 0xAA, sizeof rec);
  VedivaranceLine(&rec, 0);
  EXPECT_TRUE(Zeroed(rec));
}

TEST_F(VedivaranceExportsTest, SearchWordLists) {
  EXPECT_EQ(AddASearchWord(u"cat/dog", 0), -1);
  // Nothing added, or a kind above 3: refused with a reason.
  for (const auto& [word, kind] : {std::pair<const char16_t*, uint8_t>{u"", 0}, {u" / ", 3}, {nullptr, 1}, {u"x", 4}}) {
    EXPECT_EQ(AddASearchWord(word, kind), 0) << int(kind);
    EXPECT_FALSE(Failure().empty());
  }
  EXPECT_EQ(SetupSearchWords(9), -1);
  EXPECT_EQ(AddASearchWord(u"x", 9), 0);
  EXPECT_EQ(ClearSearchWords(9), -1);

  EXPECT_EQ(LoadSearchWordsFromFile(Path("missing.txt").c_str(), 0), 0);
  EXPECT_NE(Failure().find(u"missing.txt"), std::u16string::npos);
  std::ofstream(dir / "words.txt") << "fox\n\nrug\n";
  ClearSearchWords(0);
  ASSERT_EQ(LoadSearchWordsFromFile(Path("words.txt").c_str(), 0), -1) << U8(Failure());
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
  EXPECT_EQ(GetVedivaranceCount(), 1);  // "rug" once, "fox" never
}

TEST_F(VedivaranceExportsTest, HitsSummaryOfAllSearchWordsAtOnce) {
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  ASSERT_EQ(AddASearchWord(u"cat/dog", 0), -1);
  SetVedivaranceCount(7);
  const fs::path out = dir / "summary.txt";
  EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 1000, 10, 0), 8) << U8(Failure());
  EXPECT_EQ(GetVedivaranceCount(), 7);  // not its writer
  const std::string bytes = Bytes(out);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::u16string text = Utf16File(out);
  // An empty line, the first block, a line break and the second block.
  ASSERT_EQ(text.substr(0, 2), u"\r\n");
  const size_t second = text.find(u"\r\n(2) dog\t3\t(1) ");
  ASSERT_NE(second, std::u16string::npos) << U8(text);
  ASSERT_EQ(text.substr(2, 12), u"(1) cat\t5\t(1") << U8(text);
  const std::u16string first_block = text.substr(2, second - 2);
  const std::u16string second_block = text.substr(second + 2);
  // Each block shows its own lines, no more than it has.
  for (const auto& [block, word, lines] :
       {std::tuple{first_block, u"cat", 5}, std::tuple{second_block, u"dog", 3}}) {
    size_t shown = 0;
    for (size_t at = 0; (at = block.find(u"\t(", at)) != std::u16string::npos; ++at) {
      ++shown;
      const size_t end = block.find(u"\r\n", at);
      EXPECT_NE(block.substr(at, end - at).find(word), std::u16string::npos) << U8(block);
    }
    EXPECT_EQ(shown, static_cast<size_t>(lines)) << U8(block);
  }
  // Two example lines asked for.
  EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 1000, 2, 0), 8);
  const std::u16string short_text = Utf16File(out);
  EXPECT_NE(short_text.find(u"\t(2) "), std::u16string::npos);
  EXPECT_EQ(short_text.find(u"\t(3) "), std::u16string::npos);

  // A missing folder is made; a name below a regular file cannot be written:
  // the hits stay the result, with a failure text.
  EXPECT_EQ(ComputeVedivaranceHits(Path("new/folder/s.txt").c_str(), 1000, 1, 0), 8);
  EXPECT_TRUE(fs::exists(dir / "new/folder/s.txt"));
  EXPECT_EQ(ComputeVedivaranceHits(Path("summary.txt/s.txt").c_str(), 1000, 1, 0), 8);
  EXPECT_NE(Failure().find(u"could not be written"), std::u16string::npos) << U8(Failure());

  // No hit: no file and 0.
  ClearSearchWords(0);
  ASSERT_EQ(AddASearchWord(u"fox", 0), -1);
  const fs::path none = dir / "none.txt";
  EXPECT_EQ(ComputeVedivaranceHits(U16(none.string()).c_str(), 1000, 10, 0), 0);
  EXPECT_FALSE(fs::exists(none));
}

// A stopped summary counted only part of the hits: nothing is written and
// the previous file stays, for both forms of the summary.
TEST_F(VedivaranceExportsTest, AStoppedHitsSummaryKeepsThePreviousFile) {
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  ASSERT_EQ(AddASearchWord(u"cat/dog", 0), -1);
  const fs::path out = dir / "hits.txt";
  std::ofstream(out, std::ios::binary) << "old";
  for (int16_t by_search_word : {int16_t{0}, int16_t{-1}}) {
    SetProcessMessages([](void*) { StopProcessing(); }, nullptr);
    EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 1000, 1, by_search_word), 0);
    SetProcessMessages(nullptr, nullptr);
    EXPECT_NE(Failure().find(u"stopped"), std::u16string::npos) << U8(Failure());
    EXPECT_EQ(Bytes(out), "old");
  }
  EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 1000, 1, 0), 8) << U8(Failure());
  EXPECT_EQ(Bytes(out).substr(0, 2), "\xFF\xFE");
}

// The summary never replaces what is not a regular file: a FIFO that a
// process reads is written through (the user named it), one that nobody
// reads is refused; a link to a regular file is replaced, not followed; no
// temporary file is left.
TEST_F(VedivaranceExportsTest, HitsSummaryIntoAFifoOrALinkAtItsName) {
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  ASSERT_EQ(AddASearchWord(u"cat", 0), -1);
  const fs::path fifo = dir / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ComputeVedivaranceHits(U16(fifo.string()).c_str(), 1000, 1, 0), 5);
  EXPECT_NE(Failure().find(u"no process reads"), std::u16string::npos) << U8(Failure());
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ComputeVedivaranceHits(U16(fifo.string()).c_str(), 1000, 1, 0), 5) << U8(Failure());
  char bom[2] = {};
  EXPECT_EQ(::read(reader, bom, 2), 2) << "the summary did not go into the FIFO";
  EXPECT_EQ(std::string(bom, 2), "\xFF\xFE");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim, std::ios::binary) << "keep";
  const fs::path link = dir / "link.txt";
  fs::create_symlink(victim, link);
  EXPECT_EQ(ComputeVedivaranceHits(U16(link.string()).c_str(), 1000, 1, 0), 5) << U8(Failure());
  EXPECT_EQ(Bytes(victim), "keep");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(VedivaranceExportsTest, HitsSummaryBySearchWordKeepsTheSearchWords) {
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  Choose("garden.txt", kGarden);
  ASSERT_EQ(AddASearchWord(u"cat/dog", 0), -1);
  const fs::path out = dir / "by_word.txt";
  EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 1000, 1, -1), 9) << U8(Failure());
  const std::u16string text = Utf16File(out);
  // cat: one block per text with lines; dog: its one text.
  EXPECT_NE(text.find(u"(1) cat\t5\t(1) "), std::u16string::npos) << U8(text);
  EXPECT_NE(text.find(u"(1) cat\t1\t(1) "), std::u16string::npos) << U8(text);
  EXPECT_NE(text.find(u"(2) dog\t3\t(1) "), std::u16string::npos) << U8(text);
  // MaxHits 2: the first text giving two lines or more ends that word.
  EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 2, 1, -1), 4);
  // The caller's search words are untouched by searching them one by one.
  ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
  EXPECT_EQ(GetVedivaranceCount(), 9);
  // No texts chosen: 0.
  FreeFilesToProcess();
  EXPECT_EQ(ComputeVedivaranceHits(U16(out.string()).c_str(), 1000, 1, -1), 0);
}

// The stop list named under [VEDIVARANCES] applies from the first run of a
// process, also after a word list loaded its own: its words are no
// collocates, and with "affects search-words too" the lines of its words go.
// A list that cannot be read fails the run, naming it.
TEST_F(VedivaranceExportsTest, TheVedivaranceStopListAppliesFromTheFirstRun) {
  std::ofstream(dir / "cats.txt") << "cat\r\n";
  std::ofstream(dir / "stop.txt") << "the\r\ndog\r\n";
  const auto use_settings = [&](const std::string& vedivarance_list) {
    std::ofstream(dir / "v.ini") << "[WORD LISTS]\nstop list file=" << (dir / "cats.txt").string()
                                 << "\n[VEDIVARANCES]\nstop list file=" << vedivarance_list
                                 << "\nhitliner stop list file affects search-words too=1\n"
                                    "min. collocate frequency=1\nmin. collocate length=1\n";
    SetAllDefaults();  // as each run of a host starts
    ASSERT_EQ(UseSettingsFile(Path("v.ini").c_str()), -1) << U8(Failure());
    ReadSettingsAndSetupWindowMessaging(0, nullptr, nullptr);
  };
  use_settings((dir / "stop.txt").string());
  SetCurrentTool(0);
  Choose("weather.txt", kWeather);
  SetCurrentTool(1);
  Choose("pets.txt", kPets);
  Choose("garden.txt", kGarden);
  ASSERT_EQ(AddASearchWord(u"cat/dog", 0), -1);
  for (const bool after_word_list : {false, true}) {
    SCOPED_TRACE(after_word_list ? "after a word list" : "first run");
    if (after_word_list) {
      SetCurrentTool(0);
      ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << U8(Failure());
    }
    ASSERT_EQ(ComputeVedivarance(nullptr, nullptr), -1) << U8(Failure());
    EXPECT_EQ(GetVedivaranceCount(), 6);  // the cats' lines alone
    ASSERT_GT(GetCollocateCount(), 0);
    TAPICollocateEntryRec rec;
    for (int32_t row = 0; row < GetCollocateCount(); ++row) {
      GetCollocateDetails(&rec, row);
      EXPECT_NE(std::u16string(rec.w), u"THE");
      EXPECT_NE(std::u16string(rec.w), u"DOG");
    }
  }
  const std::string missing = (dir / "missing.txt").string();
  use_settings(missing);
  EXPECT_EQ(ComputeVedivarance(nullptr, nullptr), 0);
  EXPECT_NE(Failure().find(u"stop list " + U16(missing) + u" could not be read"), std::u16string::npos)
      << U8(Failure());
  UseSettingsFile(u"");
}

}  // namespace
