// An index built from three texts through the word-list holder, opened again
// read-only: the index word list, type numbers, places of words and
// phrases, the export, the lemma consistency check, a read-only save, ranks,
// and backing up and deleting the files before a new build.
#include "index_test_support.h"
#include "reader/TagHandler.h"
#include "indexes/IndexFileBackup.h"
#include "results/StatsList.h"
#include "tests/support/shared_block_environment.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WordList.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "platform/encodings.h"

#include <fstream>
#include <map>

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("iq"));

// Factory text settings (English locale): full stops end sentences.
class IndexQueryTest : public IndexTest {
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
  std::unique_ptr<TTextTagHandler> tags;
  void Choose(TSharedChosenFilesClass& texts) {
    for (const fs::path& p : {Text("one.txt", "The cat sat. The cat ran. "), Text("two.txt", "A cat sat on the mat. "),
                              Text("three.txt", "The cat sat. ")})
      ASSERT_TRUE(texts.ToolAddAFile(U16(p.string())));
  }
  // Builds the index "<dir>/cats" from the three texts.
  void Build(const std::string& name = "cats") {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    Choose(texts);
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base(name + ".tokens"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    EXPECT_EQ(h->StatsList().Overall_stats.types, 7);
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(3, {u"built for a test"}));
  }
  // Builds the index "<dir>/dogs" from one other text.
  void BuildDogs() {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    ASSERT_TRUE(texts.ToolAddAFile(U16(Text("four.txt", "A dog sat. A dog ran far away today. ").string())));
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base("dogs.tokens"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(1, {}));
  }
  static TIndexHandler& Index(T_WholeWordlistHolder& h) { return *dynamic_cast<TIndexHandler*>(h.IndexHandler()); }
  static std::vector<int32_t> Places(const TTokenRecAndPlaceList& l) {
    std::vector<int32_t> r;
    for (const TTokenAndPlaceRec& p : l) r.push_back(p.index_place);
    return r;
  }
};

TEST_F(IndexQueryTest, ThreeTextsGiveTypesChainsAndMarkers) {
  Build();
  const std::vector<uint8_t> t = FileBytes(Path("cats.tokens"));
  ASSERT_EQ(I32(t, 57), 15);
  auto type_of = [&](int i) { return static_cast<uint32_t>(I32(t, 61 + 16 * i)); };
  EXPECT_EQ(type_of(2), 0x20000002u);
  for (int i = 0; i < 15; ++i) {
    const bool end = i == 5 || i == 11 || i == 14;
    EXPECT_EQ(type_of(i) & 0xF0000000u, end ? 0x80000000u : (i == 2 ? 0x20000000u : 0u)) << i;
  }
  auto h = NewHolder();
  ASSERT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats.types")).first);
  EXPECT_EQ(h->ListType(), lt_wordlist_index);
  EXPECT_EQ(h->GetWordList(lt_wordlist_index)->Count(), 7);
  TIndexHandler& x = Index(*h);
  EXPECT_EQ(x.Types(), 7);
  EXPECT_EQ(x.TotalTokensInIndex, 15);
  const std::vector<std::u16string> words = {u"THE", u"CAT", u"SAT", u"RAN", u"A", u"ON", u"MAT"};
  for (uint32_t n = 0; n < words.size(); ++n) {
    EXPECT_EQ(x.WordNumberFromWord(words[n]), n);
    EXPECT_EQ(x.WidestringFromPointer(x.WordFromWordType(n)), words[n]);
  }
  EXPECT_EQ(x.WordNumberFromWord(u"ZZ"), 0xFFFFFFFFu);
  const TIndexTypeRec* the = x.PointerFromWordType(0);
  EXPECT_EQ(the->freq, 4);
  EXPECT_EQ(the->n_texts, 3);
  EXPECT_EQ(Places(x.ListOfAllContextsToAWord(u"THE")), (std::vector<int32_t>{0, 3, 10, 12}));
  EXPECT_EQ(x.PointerFromWordType(2)->word_type_num, 2u);  // SAT first ended a sentence
  bool noted = false;
  for (const std::u16string& n : h->MainNotes()) noted = noted || n == u"built for a test";
  EXPECT_TRUE(noted);
}

TEST(IndexTypeList, StreamBytesAndBadCounts) {
  TIndexTypeRec a{}, b{};
  a.first_token_place = 1;
  a.last_token_place = 0x0102;
  a.word_type_num = 7;
  a.last_running_word_count = -1;
  a.n_texts = 2;
  a.freq = 3;
  a.spare[0] = 0xAA;
  int word = 0;
  a.w = &word;  // never written
  b.word_type_num = 0x0FFFFFFF;
  TIndexTypeList list;
  list.items = {&a, &b};
  TQSMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  std::vector<uint8_t> want = {0x02, 0x00, 0x00, 0x00,  // two records
                               0x00,                    // status
                               0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
                               0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                               0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // spare
                               0, 0, 0, 0};                            // where the word pointer was
  std::vector<uint8_t> second(40, 0);
  second[8] = 0xFF, second[9] = 0xFF, second[10] = 0xFF, second[11] = 0x0F;
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(s.Bytes(), want);

  std::vector<uint8_t> bytes = want;
  bytes[4] = 3;  // a status kept as read
  TQSMemoryStream in(bytes);
  TIndexTypeList back;
  ASSERT_TRUE(back.ReadFromStream(in));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.status, 3);
  EXPECT_EQ(std::memcmp(back[0], &a, kTypeRecBytes), 0);
  EXPECT_EQ(back[0]->w, nullptr);
  EXPECT_EQ(back[1]->word_type_num, 0x0FFFFFFFu);
  back.Clear();
  EXPECT_EQ(back.size(), 0u);
  EXPECT_EQ(back.status, 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> negative = want, too_many = want, cut(want.begin(), want.end() - 1);
  negative[3] = 0x80;
  too_many[0] = 3;
  for (const Case& c : {Case{"negative count", negative}, Case{"count beyond the bytes", too_many},
                        Case{"cut short", cut}, Case{"no status", {0, 0, 0, 0}}}) {
    TQSMemoryStream bad(c.bytes);
    TIndexTypeList l;
    EXPECT_FALSE(l.ReadFromStream(bad)) << c.what;
    EXPECT_EQ(l.size(), 0u) << c.what;
  }
}

TEST_F(IndexQueryTest, SortedTypesRoundTripThroughTheirStream) {
  Build();
  auto h = NewHolder();
  ASSERT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  TIndexHandler& x = Index(*h);
  x.SetupSortedWords();
  const TIndexTypeList& sorted = x.TypeIndexTree.SortedWords;
  ASSERT_EQ(sorted.size(), 7u);
  EXPECT_EQ(sorted.pertenceA, &x);
  TQSMemoryStream s;
  ASSERT_TRUE(sorted.SaveToStream(s));
  EXPECT_EQ(s.Size(), 5 + 7 * 40);
  s.Seek(0);
  TIndexTypeList back(&x);
  ASSERT_TRUE(back.ReadFromStream(s));
  ASSERT_EQ(back.size(), sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(std::memcmp(back[i], sorted[i], kTypeRecBytes), 0) << i;
    EXPECT_EQ(back[i]->w, nullptr);
  }
  // A, CAT, MAT, ON, RAN, SAT, THE
  EXPECT_EQ(back[0]->word_type_num, 4u);
  EXPECT_EQ(back[6]->word_type_num, 0u);
  EXPECT_EQ(back[6]->freq, 4);
  // The look-ups still halve over the tree's own records.
  EXPECT_EQ(x.WordNumberFromWord(u"MAT"), 6u);
}

TEST_F(IndexQueryTest, PlacesOfWordsAndPhrasesStayInsideTheirTexts) {
  Build();
  auto h = NewHolder();
  ASSERT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  TIndexHandler& x = Index(*h);
  EXPECT_EQ(Places(x.ListOfAllContextsToAWord(u"CAT")), (std::vector<int32_t>{1, 4, 7, 13}));
  THitlinerJumpToList cat;
  x.AddListOfAllContextsTo(u"CAT", cat);
  std::vector<int32_t> texts;
  for (const auto& j : cat.Items()) texts.push_back(j.text);
  EXPECT_EQ(texts, (std::vector<int32_t>{0, 0, 1, 2}));
  EXPECT_EQ(cat[1].byte_position, 17);  // the byte in the file where the word starts
  EXPECT_EQ(x.AllContextsOf(u"CAT").Items(), cat.Items());
  EXPECT_EQ(x.AllContextsOf(u"THE CAT").Items(), (std::vector<THitlinerJumpToHolder>{{0, 0}, {0, 13}, {2, 0}}));
  struct Case {
    const char16_t* phrase;
    int32_t hits;
  } cases[] = {{u"CAT THE", 0}, {u"RAN A", 0}, {u"THE ZZ", 0}, {u"", 0}, {u"  SAT  ON ", 1}, {u"THE CAT SAT", 2}};
  for (const Case& c : cases) EXPECT_EQ(x.AllContextsOf(c.phrase).Count(), c.hits) << std::string(c.phrase, c.phrase + std::char_traits<char16_t>::length(c.phrase));
  EXPECT_TRUE(x.ListOfAllContextsToAWord(u"ZZ").empty());
}

TEST_F(IndexQueryTest, ExportListsTextAndSentenceLengths) {
  Build();
  auto h = NewHolder();
  ASSERT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  TIndexHandler& x = Index(*h);
  const fs::path out = Path("export.txt");
  ASSERT_TRUE(x.ExportData(U16(out.string()), 1, u"mat"));
  const std::vector<uint8_t> b = FileBytes(out);
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFE);
  std::string text;
  for (size_t i = 2; i + 1 < b.size(); i += 2) text += static_cast<char>(b[i]);
  EXPECT_EQ(text, "3 texts\r\nword lengths:\r\n6,6,3\r\nMAT: 1 entries found\r\n" + (dir / "two.txt").string() +
                      "\r\nbyte positions\r\n17\r\n4 sentences\r\nword lengths:\r\n3,3,6,3\r\n");
}

TEST_F(IndexQueryTest, JoinedLemmasTakeTheirTextsFromTheIndex) {
  Build();
  TSharedChosenFilesClass texts(false, nullptr, 0);
  Choose(texts);
  auto h = NewHolder();
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist, converted));
  TQSWordList& wl = h->WordList();
  const int32_t ran = wl.Find_Word(u"RAN"), mat = wl.Find_Word(u"MAT");
  ASSERT_GE(ran, 0);
  ASSERT_TRUE(wl.Join(ran, mat, false));
  h->CheckLemmasForConsistency(Base("cats"));
  int32_t r = wl.Find_Word(u"RAN");
  EXPECT_EQ(wl.WordlistData(false, r).n_texts, 2);
  ASSERT_TRUE(h->ComputedRankOrdersOfWords());
  int32_t the = wl.Find_Word(u"THE");
  EXPECT_EQ(h->RankOrders[static_cast<size_t>(the)], 0);
  // A missing index changes nothing.
  auto other = NewHolder();
  other->CheckLemmasForConsistency(Base("absent"));
  EXPECT_EQ(other->IndexHandler(), nullptr);
}

TEST_F(IndexQueryTest, AReadOnlySaveKeepsEveryRecord) {
  Build();
  const std::vector<uint8_t> tokens = FileBytes(Path("cats.tokens"));
  const std::vector<uint8_t> types = FileBytes(Path("cats.types"));
  auto h = NewHolder();
  ASSERT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  h->MainNotes().push_back(u"a later note");
  ASSERT_TRUE(h->SaveToFile(Base("cats.types"), 0, 0, 0));
  EXPECT_EQ(FileBytes(Path("cats.tokens")), tokens);
  const std::vector<uint8_t> after = FileBytes(Path("cats.types"));
  const size_t records_end = static_cast<size_t>(Index(*h).TypeStream()->fGridHeadingsStart);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + records_end),
            std::vector<uint8_t>(types.begin(), types.begin() + records_end));
  // Under another name a read-only index is not saved.
  EXPECT_FALSE(h->SaveToFile(Base("elsewhere"), 0, 0, 0));
  EXPECT_FALSE(fs::exists(Path("elsewhere.stats")));
  auto again = NewHolder();
  ASSERT_TRUE(again->OpenAnIndexAndLoadWords(Base("cats")).first);
  bool noted = false;
  for (const std::u16string& n : Index(*again).TypeFileNotes()) noted = noted || n == u"a later note";
  EXPECT_TRUE(noted);
}

// Two texts built, the third added later: the same records as one build
// of all three (text numbers and running words go on from the index's).
TEST_F(IndexQueryTest, TextsAddedLaterContinueTheIndex) {
  Build();
  const std::vector<uint8_t> whole_tokens = WithoutBuildIdentity(FileBytes(Path("cats.tokens")));
  const std::vector<uint8_t> whole_types = WithoutBuildIdentity(FileBytes(Path("cats.types")));
  fs::rename(Path("three.txt"), Path("later.txt"));
  fs::remove(Path("cats.tokens"));
  fs::remove(Path("cats.types"));
  {
    TSharedChosenFilesClass texts(false, nullptr, 0);
    for (const char* name : {"one.txt", "two.txt"}) ASSERT_TRUE(texts.ToolAddAFile(U16(Path(name).string())));
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base("cats"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(2, {}));
  }
  TSharedChosenFilesClass texts(false, nullptr, 0);
  ASSERT_TRUE(texts.ToolAddAFile(U16(Path("later.txt").string())));
  auto h = NewHolder();
  ASSERT_TRUE(h->StartAnIndexHandler(Base("cats"), ifom_add));
  ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
  int32_t converted = 0;
  ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
  ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(1, {}));
  // One build identity in the files of the build added to (a new one).
  const std::vector<uint8_t> tokens = WithoutBuildIdentity(FileBytes(Path("cats.tokens")));
  ASSERT_EQ(tokens.size(), whole_tokens.size());
  EXPECT_TRUE(std::equal(tokens.begin(), tokens.begin() + 61 + 16 * 15, whole_tokens.begin()));
  const std::vector<uint8_t> types = WithoutBuildIdentity(FileBytes(Path("cats.types")));
  const size_t records_end = static_cast<size_t>(Index(*h).TypeStream()->fGridHeadingsStart);
  ASSERT_GE(whole_types.size(), records_end);
  EXPECT_TRUE(std::equal(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(records_end), whole_types.begin()));
  bool noted = false;
  for (const std::u16string& n : Index(*h).TypeFileNotes()) noted = noted || n == u"adding to index";
  EXPECT_TRUE(noted);
  EXPECT_EQ(h->StatsList().Count(), 3);
}

TEST_F(IndexQueryTest, SelectedWordsAndTheirName) {
  Build();
  auto h = NewHolder();
  ASSERT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  TIndexHandler& x = Index(*h);
  EXPECT_EQ(x.ProcessSelectionName(), u"all");
  x.process_selection = ipt_selected;
  x.AddToItemsToProcess(u"cat", true);
  EXPECT_EQ(x.ItemsToProcess, std::vector<std::u16string>{u"CAT"});
  EXPECT_EQ(x.ProcessSelectionName(), u"CAT");
  x.AddToItemsToProcess("mat", false);
  EXPECT_EQ(x.ProcessSelectionName(), u"selected");
  x.process_selection = ipt_text_file;
  EXPECT_EQ(x.ProcessSelectionName(), u"text file");
  x.process_selection = static_cast<TIndexProcessTypes>(7);
  EXPECT_EQ(x.ProcessSelectionName(), u"other");
  // Lemma look-ups: the head word's type number, a variant's place, -1 when absent.
  EXPECT_EQ(x.AddHeadWordToExtras(true, u"SAT", 9), 2);
  EXPECT_EQ(x.AddHeadWordToExtras(true, u"ZZ", 9), -1);
  EXPECT_GE(x.AddVariantToExtras(true, u"MAT", 1, 2), 0);
  EXPECT_EQ(x.AddVariantToExtras(true, u"ZZ", 1, 2), -1);
  const std::vector<std::u16string> lines = x.DetailsOfCurrentSettings(true);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], u"minimum index frequency: 1");
  EXPECT_EQ(x.DetailsOfCurrentSettings(false).size(), 1u);
}

TEST_F(IndexQueryTest, BackedUpFilesMakeRoomForANewBuild) {
  Build();
  ASSERT_TRUE(TryToBackupIndexFiles(Base("cats")));
  for (const char* ext : {".tokens", ".types", ".stats", ".markup"}) {
    EXPECT_FALSE(fs::exists(Path(std::string("cats") + ext))) << ext;
    EXPECT_TRUE(fs::exists(Path(std::string("cats") + ext + ".bak"))) << ext;
  }
  ASSERT_TRUE(TryToDeleteIndexFiles(Base("cats")));
  Build();
  ASSERT_TRUE(TryToBackupIndexFiles(Base("cats")));  // replaces the older backups
  auto h = NewHolder();
  EXPECT_FALSE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
}

TEST_F(IndexQueryTest, AFailedRenameDeletesNothing) {
  Build();
  fs::create_directories(Path("cats.types.bak/inside"));  // a folder that rename cannot replace
  EXPECT_FALSE(TryToBackupIndexFiles(Base("cats")));
  EXPECT_FALSE(rt::FailureMessage().empty());
  EXPECT_TRUE(fs::exists(Path("cats.types")));
}

// A build's own names: "~index-build.", a hash of the whole name and the
// process id.
std::string RunMark(const std::string& stem) {
  uint32_t h = 2166136261u;
  for (unsigned char c : stem) h = (h ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return "~index-build." + std::string(hex) + "." + std::to_string(::getpid());
}

// A built index goes in place of the old one whole, or not at all.
TEST_F(IndexQueryTest, ABuiltIndexReplacesTheOldOneWholeOrNotAtAll) {
  Build();
  const std::vector<uint8_t> old_tokens = FileBytes(Path("cats.tokens"));
  const std::u16string built = IndexBuildName(Base("cats"));
  const std::string run = "cats" + RunMark("cats");
  EXPECT_EQ(built, Base(run + ".tokens"));
  EXPECT_EQ(IndexBuildName(Base("my.cats.idx")), Base("my.cats" + RunMark("my.cats") + ".tokens"));
  // "\" is part of a name: the extension is what follows the last dot.
  EXPECT_EQ(IndexFileNames(u"p.r\\q")[0], u"p.tokens");
  EXPECT_EQ(IndexFileNames(u"d.x/p.r\\q.x")[1], u"d.x/p.r\\q.types");
  Build(run);
  // The old ".types" cannot be kept aside (a folder holds the name it is kept
  // under) after the old ".tokens" was.
  fs::create_directories(Path(run + ".old.types/inside"));
  rt::ClearFailureMessage();
  EXPECT_FALSE(PutIndexFilesInPlace(built, Base("cats")));
  EXPECT_FALSE(rt::FailureMessage().empty());
  // The old index is as it was, the built one where it was built.
  EXPECT_EQ(FileBytes(Path("cats.tokens")), old_tokens);
  EXPECT_FALSE(fs::exists(Path(run + ".old.tokens")));
  for (const char* ext : {".tokens", ".types", ".stats", ".markup"}) EXPECT_TRUE(fs::exists(Path(run + ext))) << ext;
  EXPECT_FALSE(fs::exists(Path(run + ".swap")));

  fs::remove_all(Path(run + ".old.types"));
  ASSERT_TRUE(PutIndexFilesInPlace(built, Base("cats")));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("~index-build"), std::string::npos) << e.path();
  for (const char* ext : {".tokens", ".types", ".stats", ".markup"})
    EXPECT_TRUE(fs::exists(Path(std::string("cats") + ext))) << ext;
  auto h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  RemoveIndexFiles(Base("cats"));
  EXPECT_FALSE(fs::exists(Path("cats.tokens")));
}

// A run killed at any step of putting a new index in place: the next build
// or open finds the old index whole or the new one whole, and nothing of the
// build stays; at no step is a file of the index missing for a reader.
TEST_F(IndexQueryTest, AKillAtAnyStepOfTheSwapIsFinishedOrUndoneLater) {
  const std::string run = "cats" + RunMark("cats");
  const std::vector<std::string> exts = {".tokens", ".types", ".stats", ".markup"};
  // Files that tell the two indexes apart; the new one has no ".markup", so
  // the old one's must go too.
  std::map<std::string, std::vector<uint8_t>> old_files, new_files;
  const auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  for (const std::string& e : exts) old_files[e] = put("cats" + e, "old" + e);
  for (const std::string e : {".tokens", ".types", ".stats"}) new_files[e] = put(run + e, "new" + e);
  const fs::path keep = Path("keep");
  fs::create_directories(keep);
  for (const auto& e : fs::directory_iterator(dir)) if (e.is_regular_file()) fs::copy_file(e.path(), keep / e.path().filename());
  // Steps: the marker, 4 old files kept, 3 moves, the old ".markup" removed,
  // the marker removed, 4 kept names removed.
  for (int step = 0; step <= 14; ++step) {
    SCOPED_TRACE(step);
    for (const auto& e : fs::directory_iterator(dir)) if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(keep)) fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
    ASSERT_TRUE(PutIndexFilesInPlace(IndexBuildName(Base("cats")), Base("cats"), step));
    for (const std::string e : {".tokens", ".types", ".stats"}) EXPECT_TRUE(fs::exists(Path("cats" + e))) << e;
    if (step % 2 == 0) {
      auto h = NewHolder();  // opening finishes the swap
      h->OpenAnIndexAndLoadWords(Base("cats"));
    } else {
      RemoveDeadIndexBuilds(Base("cats"));  // so does the next build
    }
    const bool is_new = FileBytes(Path("cats.tokens")) == new_files[".tokens"];
    const auto& want = is_new ? new_files : old_files;
    for (const std::string& e : exts) {
      if (want.count(e)) EXPECT_EQ(FileBytes(Path("cats" + e)), want.at(e)) << e;
      else EXPECT_FALSE(fs::exists(Path("cats" + e))) << e;
    }
    // Once the marker is written the swap is finished, never undone.
    EXPECT_EQ(is_new, step >= 1);
    // A reader leaves files without a marker to the next build.
    RemoveDeadIndexBuilds(Base("cats"));
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string f = e.path().filename().string();
      EXPECT_EQ(f.find("~index-build"), std::string::npos) << f;
    }
  }
}

// A reader that comes while another run is putting a new index in place
// waits for the swap instead of failing on a mix of the two indexes, and
// opens the new one whole.
TEST_F(IndexQueryTest, AReaderWaitsForASwapUnderWay) {
  Build();
  BuildDogs();
  const std::vector<uint8_t> dogs_tokens = FileBytes(Path("dogs.tokens"));
  // The swapping run: a build that holds its lock until it ends below.
  auto swapper = std::make_unique<IndexBuild>(Base("cats"));
  ASSERT_TRUE(swapper->Claimed());
  const std::string run = "cats" + RunMark("cats");
  for (const char* ext : {".tokens", ".types", ".stats", ".markup"})
    if (fs::exists(Path(std::string("dogs") + ext))) fs::rename(Path(std::string("dogs") + ext), Path(run + ext));
  // Stopped after the marker, the four old files kept and the new ".tokens" moved in.
  ASSERT_TRUE(PutIndexFilesInPlace(Base(run + ".tokens"), Base("cats"), 6));
  ASSERT_TRUE(fs::exists(Path(run + ".swap")));
  EXPECT_TRUE(IndexSwapUnderWay(Base("cats")));
  // The run ends (as killed: the next opening finishes its swap) a moment later.
  std::thread ender([&swapper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    swapper.reset();
  });
  auto h = NewHolder();
  const bool opened = h->OpenAnIndexAndLoadWords(Base("cats")).first;
  ender.join();
  EXPECT_TRUE(opened) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_EQ(FileBytes(Path("cats.tokens")), dogs_tokens);
  EXPECT_FALSE(fs::exists(Path(run + ".swap")));
}

// An earlier release built under "STEM~building.PID" and set the old files
// aside as ".bak": its marker left by a kill is finished; without a marker
// nothing of those names is touched.
TEST_F(IndexQueryTest, AnEarlierReleasesSwapIsFinishedFromItsMarkerOnly) {
  const auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  };
  const auto text = [&](const std::string& name) {
    const std::vector<uint8_t> b = FileBytes(Path(name));
    return std::string(b.begin(), b.end());
  };
  const std::string gone = "cats~building.999999999";  // no such process
  const std::vector<std::string> exts = {".tokens", ".types", ".stats"};
  for (const std::string& e : exts) put("cats" + e + ".bak", "old" + e);
  for (const std::string& e : exts) put(gone + e, "new" + e);
  // Nothing proves these are leftovers: they stay.
  FinishInterruptedIndexSwap(Base("cats"));
  for (const std::string& e : exts) {
    EXPECT_EQ(text("cats" + e + ".bak"), "old" + e);
    EXPECT_EQ(text(gone + e), "new" + e);
  }
  // Killed after the first new file was moved in: the swap is finished.
  fs::rename(Path(gone + ".tokens"), Path("cats.tokens"));
  put(gone + ".swap", "tokens\ntypes\nstats\n");
  FinishInterruptedIndexSwap(Base("cats"));
  for (const std::string& e : exts) {
    EXPECT_EQ(text("cats" + e), "new" + e);
    EXPECT_FALSE(fs::exists(Path("cats" + e + ".bak")));
    EXPECT_FALSE(fs::exists(Path(gone + e)));
  }
  EXPECT_FALSE(fs::exists(Path(gone + ".swap")));
}

// Only the leftovers of the index being built, of runs that are gone, are
// removed: never a file of another name, however like a build's it looks.
TEST_F(IndexQueryTest, OnlyProvenLeftoversOfTheIndexAreRemoved) {
  const auto put = [&](const std::string& name) { std::ofstream(Path(name), std::ios::binary) << "x"; };
  const std::string mark = RunMark("cats");
  const std::string gone = "cats" + mark.substr(0, mark.rfind('.')) + ".999999999";
  const std::string alive = "cats" + mark.substr(0, mark.rfind('.')) + "." + std::to_string(::getppid());
  const std::vector<std::string> users = {"house~building.notes.txt",
                                          "report~building.v2.doc",
                                          "cats~building.notes.txt",
                                          "cats~building.12.tokens",
                                          "cats.tokens.bak",
                                          "mine.tokens.bak",
                                          "old.tokens.bak",
                                          "cats~index-build.00000000.5.tokens",
                                          "dogs" + RunMark("dogs") + ".tokens",
                                          gone + ".tokens.txt",
                                          gone + ".swap.bak",
                                          alive + ".tokens",
                                          alive + ".swap"};
  for (const std::string& f : users) put(f);
  // The run that is alive holds its marker's lock.
  const int held = ::open(Path(alive + ".swap").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::vector<std::string> leftovers = {gone + ".tokens", gone + ".old.types", gone + ".swap.new",
                                              "cats" + mark + ".stats"};
  for (const std::string& f : leftovers) put(f);
  fs::create_symlink("cats.tokens.bak", Path(gone + ".markup"));
  RemoveDeadIndexBuilds(Base("cats"));
  for (const std::string& f : users) EXPECT_TRUE(fs::exists(Path(f))) << f;
  for (const std::string& f : leftovers) EXPECT_FALSE(fs::exists(Path(f))) << f;
  EXPECT_TRUE(fs::is_symlink(Path(gone + ".markup")));
  // A swap of a run that is alive is left to it.
  EXPECT_TRUE(IndexSwapUnderWay(Base("cats")));
  ::close(held);
}

// Each file of one build carries the build's identity: a file of another
// build is refused even when every count agrees (here: the same texts built
// twice); files of older versions, which carry none, still open.
TEST_F(IndexQueryTest, AFileOfAnotherBuildWithTheSameCountsIsRefused) {
  Build("again");
  Build();
  const std::vector<std::string> exts = {".tokens", ".types", ".stats", ".markup"};
  std::map<std::string, std::vector<uint8_t>> own;
  for (const std::string& e : exts) own[e] = FileBytes(Path("cats" + e));
  for (const std::string& e : exts) {
    SCOPED_TRACE(e);
    for (const std::string& f : exts) WriteBytes(Path("cats" + f), own[f]);
    WriteBytes(Path("cats" + e), FileBytes(Path("again" + e)));
    auto h = NewHolder();
    EXPECT_FALSE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
    EXPECT_NE(rt::FailureMessage().find(u"cats"), std::u16string::npos);
  }
  // As an older version wrote them: no identity anywhere.
  for (const std::string& e : exts) WriteBytes(Path("cats" + e), WithoutBuildIdentity(own[e]));
  auto h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base("cats")).first) << rt::Utf16ToUtf8(rt::FailureMessage());
}

// Files of two builds under one name are refused at open with a failure
// naming the index.
TEST_F(IndexQueryTest, FilesOfDifferentBuildsAreRefused) {
  Build();
  BuildDogs();
  const std::vector<std::string> exts = {".tokens", ".types", ".stats"};
  for (const std::string& e : exts) fs::copy_file(Path("cats" + e), Path("keep" + e));
  for (const char* file : {"dogs.types", "dogs.stats", "dogs.tokens"}) {
    SCOPED_TRACE(file);
    for (const std::string& e : exts)
      fs::copy_file(Path("keep" + e), Path("cats" + e), fs::copy_options::overwrite_existing);
    const std::string name(file);
    fs::copy_file(Path(name), Path("cats" + name.substr(4)), fs::copy_options::overwrite_existing);
    rt::ClearFailureMessage();
    auto h = NewHolder();
    EXPECT_FALSE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
    // A token file too short for the types' places fails earlier, as unreadable.
    if (std::string(file) != "dogs.tokens") {
      EXPECT_NE(rt::FailureMessage().find(u"do not belong together"), std::u16string::npos);
    }
    EXPECT_NE(rt::FailureMessage().find(Base("cats")), std::u16string::npos);
  }
  auto h = NewHolder();
  EXPECT_TRUE(h->OpenAnIndexAndLoadWords(Base("dogs")).first);
}

TEST_F(IndexQueryTest, OneFileOfTheTwoMissingIsReportedNotThrown) {
  Build();
  fs::remove(Path("cats.tokens"));
  auto h = NewHolder();
  EXPECT_FALSE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  EXPECT_NE(rt::FailureMessage().find(u"not found or faulty"), std::u16string::npos);
  // A lone statistics file is no index.
  fs::remove(Path("cats.types"));
  EXPECT_FALSE(h->OpenAnIndexAndLoadWords(Base("cats")).first);
  EXPECT_EQ(h->IndexHandler(), nullptr);
}

}  // namespace
}  // namespace qs
