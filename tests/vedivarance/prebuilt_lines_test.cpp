// Lines built ahead by the workers: a run over the machine's own text gives
// the same lines, records and order with one worker (every line built as its
// hit comes) and with several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "search_rig.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shared_block_environment.h"

namespace qs::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vpl"));

using PrebuiltLines = VedivaranceRig;

// The licence texts every Debian system carries, one after another.
std::string LicenceTexts() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
    if (f.is_regular_file()) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    all += bytes.str();
  }
  return all;
}

// A line's text, record (its file date aside) and outer positions as one number.
size_t LineDigest(const std::u16string& text, THitlinerEntryRecBase base, size_t outer_positions) {
  base.textfile_date = 0;
  const std::string bytes(reinterpret_cast<const char*>(&base), sizeof(base));
  return std::hash<std::u16string>{}(text) ^ (std::hash<std::string>{}(bytes) * 31) ^ (outer_positions * 1000003);
}

TEST_F(PrebuiltLines, OneWorkerOrSeveralGiveTheSameLines) {
  const std::string licences = LicenceTexts();
  if (licences.size() < 100000) GTEST_SKIP() << "no licence texts on this machine";
  // Over two chunks of the reader, with multi-byte UTF-8 and short lines at its ends.
  std::string text = "\xC3\xA9t\xC3\xA9 the \xE2\x80\x9Cthe\xE2\x80\x9D ";
  while (text.size() < (size_t{5} << 19)) text += licences;
  text += " and the";
  const fs::path file = Text("licences.txt", text);
  struct Case {
    std::u16string words;
    int32_t wanted;
    int32_t characters;
  } cases[] = {{u"the", 2147483646, 1000}, {u"the/and", 5000, 80}};
  for (const Case& c : cases) {
    std::vector<std::vector<size_t>> runs;
    for (const char* threads : {"1", "2", "3"}) {
      ScopedEnv env;
      env.Set("CORPUS_THREADS", threads);
      Conc([&](auto& s) {
        s.EntriesWantedPerSW = c.wanted;
        s.CharactersToSaveOnDisk = c.characters;
      });
      holder.reset();
      ASSERT_TRUE(Run({file}, c.words));
      std::vector<size_t> lines;
      for (int32_t r = 0; r < List().Count(); ++r)
        lines.push_back(LineDigest(LineText(r), Line(r).base,
                                   static_cast<size_t>(Line(r).other_left_collocs.Count() +
                                                       Line(r).other_right_collocs.Count())));
      runs.push_back(std::move(lines));
    }
    ASSERT_GT(runs[0].size(), 1000u);
    EXPECT_EQ(runs[0], runs[1]) << "two workers, " << c.characters << " characters";
    EXPECT_EQ(runs[0], runs[2]) << "three workers, " << c.characters << " characters";
  }
}

}  // namespace
}  // namespace qs::test
