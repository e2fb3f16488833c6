// An index "<dir>/cats" of three texts (THE CAT SAT. THE CAT RAN | A CAT SAT
// ON THE MAT | THE CAT SAT), opened again for reading. Type numbers: THE 0,
// CAT 1, SAT 2, RAN 3, A 4, ON 5, MAT 6; a sentence ends at token 2, texts
// end at tokens 5, 11 and 14.
#pragma once

#include "index_test_support.h"
#include "reader/TagHandler.h"
#include "texts/ChosenTextsList.h"

namespace qs::test {

class CatsIndexTest : public IndexTest {
 protected:
  void SetUp() override {
    SetAllDefaults();
    settings::TTextsett_rec32 ts{};
    GetTextSettings(&ts);
    ts.lang.lcid = 0x0409;
    ts.lang.win_codepage = 1252;
    SetTextSettings(&ts);
    IndexTest::SetUp();
    tags = std::make_unique<TTextTagHandler>(0x0409, 1252, ts.ignore_tags);
    tags->LoadCurrentTextMarkers();
  }
  std::unique_ptr<T_WholeWordlistHolder> NewHolder() {
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, tags.get(),
                                                   nullptr);
  }
  void Build() {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    for (const fs::path& p : {Text("one.txt", "The cat sat. The cat ran. "), Text("two.txt", "A cat sat on the mat. "),
                              Text("three.txt", "The cat sat. ")})
      ASSERT_TRUE(texts.ToolAddAFile(U16(p.string())));
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base("cats.tokens"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(3, {u"cats"}));
  }
  // Builds the index and opens it for reading in `holder`.
  TIndexHandler& Open() {
    Build();
    return OpenNamed("cats");
  }
  // Builds an index "<dir>/<name>" of one text.
  void BuildOneText(const std::string& name, const std::string& text) {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    ASSERT_TRUE(texts.ToolAddAFile(U16(Text(name + ".txt", text).string())));
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base(name + ".tokens"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(1, {}));
  }
  // Opens the index "<dir>/<name>" for reading in a new `holder`.
  TIndexHandler& OpenNamed(const std::string& name) {
    holder = NewHolder();
    EXPECT_TRUE(holder->OpenAnIndexAndLoadWords(Base(name)).first);
    return *dynamic_cast<TIndexHandler*>(holder->IndexHandler());
  }
  // 10,000 words: THE every other word (5,000 times, more than 4,096), each
  // between two of 200 other words in a fixed random order; a sentence ends
  // every 17 words.
  static std::string TextOfAFrequentWord() {
    std::string text;
    uint32_t r = 4242;
    for (int k = 0; k < 10000; ++k) {
      if (k % 2 == 0) {
        text += "the";
      } else {
        r = r * 1103515245u + 12345u;
        const uint32_t n = (r >> 8) % 200;
        text += std::string("w") + static_cast<char>('a' + n / 26) + static_cast<char>('a' + n % 26);
      }
      text += k % 17 == 16 ? ". " : " ";
    }
    return text;
  }
  std::unique_ptr<TTextTagHandler> tags;
  std::unique_ptr<T_WholeWordlistHolder> holder;
};

}  // namespace qs::test
