// The keywords batch workbook: the summary sheets by frequency and
// alphabetically, the details sheet, one sheet per list, a word equal to a
// pivot key, no workbook without key words, and awkward list titles. The
// saved .xlsx is unzipped and its XML read back.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "keywords/KWWorkbook.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "platform/workbook.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "tests/support/test_folder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Each test feeds small word lists through one holder, lets the batch code save the workbook, and
// checks the outcome on disk or in memory. The fixture opens the workbook before the test body
// runs; the body then makes a run object, calls WriteList once per text and finishes the workbook.
// The run's tree gathers words across those calls, while the holder's single key-word list is
// refilled each time. ReadBook turns the saved archive into sheet names and cell texts, so numbers
// are compared as strings.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kwbook"));

std::u16string U16(const std::string& s) { return rt::Utf8ToUtf16(s); }

// Decodes the five XML entities. The ampersand goes last: "&amp;lt;" must end as the literal text
// "&lt;", and decoding it first would turn that into "<".
std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> ents[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                                      {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [e, c] : ents)
    for (size_t p; (p = s.find(e)) != std::string::npos;) s.replace(p, std::strlen(e), c);
  return s;
}

// The sheets of an .xlsx: names in order, and each sheet's cells by
// reference ("B3") as text.
struct Book {
  std::vector<std::string> names;
  std::vector<std::map<std::string, std::string>> cells;
};

// An entry of the archive read whole ("" when missing).
std::string Entry(zip_t* z, const std::string& name) {
  std::string out;
  zip_stat_t st;
  // The size has to be known, because it sets the buffer length for the single read below.
  if (zip_stat(z, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return out;
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) return out;
  out.resize(st.size);
  const zip_int64_t n = zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  // zip_fread gives -1 on error, which becomes an empty string; a short read is cut to the bytes
  // received.
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// An archive that can't be opened yields an empty Book, so tests assert on the names before
// indexing the cells.
Book ReadBook(const fs::path& file) {
  Book b;
  int err = 0;
  zip_t* z = zip_open(file.string().c_str(), ZIP_RDONLY, &err);
  if (!z) return b;
  const std::string wb = Entry(z, "xl/workbook.xml");
  const std::regex sheet("<sheet [^>]*name=\"([^\"]*)\"");
  for (std::sregex_iterator it(wb.begin(), wb.end(), sheet), end; it != end; ++it)
    b.names.push_back(Unescape((*it)[1]));
  std::vector<std::string> shared;
  const std::string ss = Entry(z, "xl/sharedStrings.xml");
  const std::regex si("<si>(.*?)</si>");
  const std::regex t("<t[^>]*>([^<]*)</t>");
  // Cells refer to shared strings by position, so each matched item is pushed even when its text
  // is empty. Text split into several runs is joined: "AB" and "C" give "ABC".
  for (std::sregex_iterator it(ss.begin(), ss.end(), si), end; it != end; ++it) {
    const std::string item = (*it)[1];
    std::string text;
    for (std::sregex_iterator jt(item.begin(), item.end(), t); jt != end; ++jt) text += (*jt)[1];
    shared.push_back(Unescape(text));
  }
  // Groups are the reference, the attributes, the ending and the body. The attribute match is lazy
  // so that "/>" is seen as the end of an empty cell; a greedy one would take the slash and run on
  // to the next cell's closing tag.
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(/>|>(.*?)</c>)");
  const std::regex v("<v>([^<]*)</v>");
  // Pairs the first name with sheet1.xml, the second with sheet2.xml and so on. A sheet missing
  // from the archive still adds an empty map, keeping names and cells aligned.
  for (size_t k = 1; k <= b.names.size(); ++k) {
    const std::string xml = Entry(z, "xl/worksheets/sheet" + std::to_string(k) + ".xml");
    std::map<std::string, std::string> m;
    for (std::sregex_iterator it(xml.begin(), xml.end(), cell), end; it != end; ++it) {
      const std::string attrs = (*it)[2], body = (*it)[4];
      std::smatch x;
      std::string text;
      if (attrs.find("t=\"s\"") != std::string::npos && std::regex_search(body, x, v)) {
        const size_t i = std::stoul(x[1]);
        // With t="s" the value is an index, not text; one beyond the table shows as "?" and fails
        // a comparison instead of reading out of bounds.
        text = i < shared.size() ? shared[i] : "?";
      } else if (attrs.find("t=\"inlineStr\"") != std::string::npos) {
        for (std::sregex_iterator jt(body.begin(), body.end(), t); jt != end; ++jt) text += (*jt)[1];
        text = Unescape(text);
      } else if (std::regex_search(body, x, v)) {
        text = x[1];
      }
      m[(*it)[1]] = text;
    }
    b.cells.push_back(std::move(m));
  }
  zip_close(z);
  return b;
}

class KwWorkbookTest : public ::testing::Test {
 protected:
  fs::path dir;
  std::unique_ptr<T_WholeKeywordsHolder> h;
  void SetUp() override {
    dir = qs::test::FreshTestFolder("kwbook_");
    h = std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                nullptr);
    h->ResultsToExcelFilename = U16((dir / "batch.xlsx").string());
    h->KWs()->SetGridHeadings(h->KWs()->CopyOfBaseHeadings());
    h->DoStartAnExcelFile(exc_in_kw_batch, h->KWs());
  }
  void TearDown() override { fs::remove_all(dir); }

  // Fills the holder's key-word list as a batch step would, then writes it.
  void WriteList(TKWWorkbookRun& run, int32_t n, const std::string& source,
                 const std::vector<std::pair<std::u16string, int32_t>>& words) {
    // The same list object serves each call, so its sheet must be written before the next call
    // clears it.
    TKeyWordList& l = *h->KWs();
    l.ClearButNotGridHeadings();
    for (const auto& [w, f] : words) {
      TKeyword_entry_rec d{};
      d.frequency = f;
      d.keyness = 10;
      l.Add(std::make_unique<TKeyWordEntry>(&l, d, h->NewWordFromString(w), nullptr, nullptr));
    }
    // Zeroing first keeps the tail of a longer earlier name from surviving behind a shorter one.
    std::memset(l.KWSettings.source_text_name, 0, sizeof l.KWSettings.source_text_name);
    const std::u16string s = U16(source);
    std::copy(s.begin(), s.end(), l.KWSettings.source_text_name);
    WriteKeyWordListSheet(n, l, *h, run.tree);
  }
};

TEST_F(KwWorkbookTest, SummaryDetailsAndListSheets) {
  ASSERT_NE(h->ExcelBook(), nullptr);
  EXPECT_EQ(h->ExcelBook()->ExcelSheetCount(), 3);
  TKWWorkbookRun run(h.get());
  WriteList(run, 1, "/texts/a.txt", {{u"THE", 10}, {u"CAT", 4}});
  WriteList(run, 2, "/texts/b.txt", {{u"THE", 5}, {u"DOG", 3}});
  FinishKeywordsWorkbook(*h, run.tree);
  EXPECT_EQ(h->ExcelBook(), nullptr);  // saved and closed
  const Book b = ReadBook(dir / "batch.xlsx");
  ASSERT_EQ(b.names, (std::vector<std::string>{"Frequency", "Alphabetical", "Details", "A.TXT", "B.TXT"}));
  const auto& s1 = b.cells[0];
  EXPECT_EQ(s1.at("A1"), "SORT: FREQUENCY");
  const char* byFreq[][3] = {{"THE", "15", "2"}, {"CAT", "4", "1"}, {"DOG", "3", "1"}};
  const char* byWord[][3] = {{"CAT", "4", "1"}, {"DOG", "3", "1"}, {"THE", "15", "2"}};
  // Data starts in row 3, column B: r = 0, c = 1 is C3, the total for THE, 10 + 5 = 15, found in 2
  // lists.
  for (int r = 0; r < 3; ++r) {
    const std::string row = std::to_string(r + 3);
    for (int c = 0; c < 3; ++c) {
      const std::string col(1, static_cast<char>('B' + c));
      EXPECT_EQ(b.cells[0].at(col + row), byFreq[r][c]) << col + row;
      EXPECT_EQ(b.cells[1].at(col + row), byWord[r][c]) << col + row;
    }
  }
  // Three distinct words fill rows 3 to 5, so row 6 must hold none.
  EXPECT_EQ(s1.count("B6"), 0u);
  const auto& s3 = b.cells[2];
  EXPECT_EQ(s3.at("B2"), "A.TXT");
  EXPECT_EQ(s3.at("C2"), "B.TXT");
  // Details columns are alphabetical, although THE was added before CAT.
  EXPECT_EQ(s3.at("B3"), "CAT");
  EXPECT_EQ(s3.at("B4"), "THE");
  EXPECT_EQ(s3.at("C3"), "DOG");
  EXPECT_EQ(s3.at("C4"), "THE");
  // A list's sheet: title, headings in row 2, its rows in the list's order.
  const auto& s4 = b.cells[3];
  EXPECT_EQ(s4.at("A1"), "A.TXT");
  EXPECT_EQ(s4.at("B2"), "Key word");
  EXPECT_EQ(s4.at("C2"), "Freq.");
  EXPECT_EQ(s4.at("B3"), "THE");
  EXPECT_EQ(s4.at("C3"), "10");
  EXPECT_EQ(b.cells[4].at("B4"), "DOG");
}

TEST_F(KwWorkbookTest, PivotKeyWordsAndEmptyRows) {
  TKWWorkbookRun run(h.get());
  // "M_8z" equals a pivot key of the tree; a row of frequency 0 and a row
  // without a word stay out of the summary.
  WriteList(run, 1, "/t/x.txt", {{u"M_8z", 2}, {u"ZERO", 0}, {u"", 7}});
  WriteList(run, 2, "/t/y.txt", {{u"M_8z", 3}});
  FinishKeywordsWorkbook(*h, run.tree);
  // Only M_8z remains, with 2 + 3 = 5 occurrences over two lists.
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].s, u"M_8z");
  EXPECT_EQ(run.results[0].freq, 5);
  EXPECT_EQ(run.results[0].n, 2);
}

TEST_F(KwWorkbookTest, NoKeyWordsNoWorkbook) {
  TKWWorkbookRun run(h.get());
  WriteList(run, 1, "/t/x.txt", {});
  FinishKeywordsWorkbook(*h, run.tree);
  EXPECT_FALSE(fs::exists(dir / "batch.xlsx"));
}

TEST_F(KwWorkbookTest, SaveFailureIsReportedAndTheBookClosed) {
  TKWWorkbookRun run(h.get());
  // The folder is never created, so saving must fail. Changing the path after SetUp has opened the
  // workbook relies on the name being read at save time.
  h->ResultsToExcelFilename = U16((dir / "missing" / "batch.xlsx").string());
  WriteList(run, 1, "/t/x.txt", {{u"ONE", 1}});
  // Cleared so that the message found below comes from this save.
  rt::ClearFailureMessage();
  FinishKeywordsWorkbook(*h, run.tree);
  EXPECT_EQ(h->ExcelBook(), nullptr);
  EXPECT_NE(rt::FailureMessage().find(u"batch.xlsx"), std::u16string::npos);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Excel wants sheet names that are unique, at most 31 characters long and free of colons. Two
// texts here share a file name, and the third breaks both other limits.
TEST_F(KwWorkbookTest, AwkwardTitlesStillOpen) {
  TKWWorkbookRun run(h.get());
  const std::string longName = "/t/" + std::string(40, 'q') + ":x.txt";
  WriteList(run, 1, "/t/same.txt", {{u"ONE", 1}});
  WriteList(run, 2, "/u/same.txt", {{u"TWO", 1}});
  WriteList(run, 3, longName, {{u"THREE", 1}});
  FinishKeywordsWorkbook(*h, run.tree);
  const Book b = ReadBook(dir / "batch.xlsx");
  // Three summary sheets plus three lists.
  ASSERT_EQ(b.names.size(), 6u);
  EXPECT_EQ(b.names[3], "SAME.TXT");
  EXPECT_NE(b.names[4], b.names[3]);
  EXPECT_LE(b.names[5].size(), 31u);
  EXPECT_EQ(b.names[5].find(':'), std::string::npos);
  // The details sheet keeps the full title.
  EXPECT_EQ(b.cells[2].at("D2").size(), 40u + 6u);
}

}  // namespace
}  // namespace qs
