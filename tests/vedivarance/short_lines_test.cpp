// Lines kept short: past the list's budget of whole lines a line holds only
// the words it is sorted and counted by, and its whole text is read again
// from its source when it is shown, saved or exported. A run whose lines are
// all kept short must show, save and count exactly what a run of whole
// lines does, whatever the text: UTF-8 of one to four bytes, a U+FFFD in the
// text (whose bytes the search counts short), tags, lines cut at the ends of
// chunks, an 8-bit text read by its code page.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "platform/process_state.h"
#include "reader/BufferProcessorChunks.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/VedivaranceMerge.h"
#include "vedivarance/VedivaranceStreams.h"

namespace qs::test {
namespace {

class ShortLines : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    // Short lines are read again from their texts unless a test holds them in strips.
    TVedivaranceList::SetLineStripBytesForTests(0);
    SetFastMinimalProcessing(1, 0);
    Conc([](auto& c) {
      c.CollocMinFreq = 1;
      c.CollocMinLength = 1;
      c.ClusterSettingsMinFreq = 2;
    });
  }
  void TearDown() override {
    TVedivaranceList::SetWholeLineBytesForTests(-1);
    TVedivaranceList::SetLineStripBytesForTests(-1);
    SetChunkBytesForTests(0);
    VedivaranceRig::TearDown();
  }

  // What a run shows and saves: every line's record and text, every line as
  // drawn, and its lines and derived lists as saved.
  struct Seen {
    std::vector<std::string> lines;
    std::vector<std::u16string> drawn;
    std::vector<uint8_t> file;
    int32_t short_lines = 0;
  };
  Seen RunAndLook(const std::vector<fs::path>& texts, const std::u16string& words) {
    holder.reset();
    EXPECT_TRUE(Run(texts, words));
    Seen s;
    s.lines = LineBytes();
    for (int32_t r = 0; r < List().Count(); ++r) {
      s.drawn.push_back(List().BuildDisplayedLine(r));
      if (Line(r).kept_from >= 0) ++s.short_lines;
    }
    // The lines and the lists counted from them as the vedivarance file
    // holds them (the rest of the file notes the run's time).
    TQSMemoryStream out;
    EXPECT_TRUE(SaveVedivaranceList(out, List()));
    for (TQSBaseLemmaMatchCapableList* l : {holder->fClusterList.get(), holder->fCollocateList.get(),
                                            holder->fConcPlotList.get(), holder->fPatternsList.get()}) {
      EXPECT_TRUE(l != nullptr);
      if (l) {
        EXPECT_TRUE(l->SaveToStream(out));
      }
    }
    s.file = out.Bytes();
    return s;
  }
  // A text of about 60 KB with a line of THE every few words, all its lines
  // to be kept short.
  fs::path ManyShortLines(const std::string& name) {
    std::string text;
    for (int k = 0; text.size() < (size_t{60} << 10); ++k) text += "a line of " + std::to_string(k) + " the end. ";
    TVedivaranceList::SetWholeLineBytesForTests(0);
    return Text(name, text);
  }
  // strip_bytes: the bytes of the strips the short lines may take (0: all
  // are read again from their texts).
  void ExpectSameShortAndWhole(const std::vector<fs::path>& texts, const std::u16string& words,
                               int64_t strip_bytes = 0) {
    TVedivaranceList::SetWholeLineBytesForTests(int64_t{1} << 40);  // every line whole
    const Seen whole = RunAndLook(texts, words);
    TVedivaranceList::SetWholeLineBytesForTests(0);
    TVedivaranceList::SetLineStripBytesForTests(strip_bytes);
    const Seen kept_short = RunAndLook(texts, words);
    TVedivaranceList::SetLineStripBytesForTests(0);
    ASSERT_GT(whole.lines.size(), 20u);
    EXPECT_EQ(whole.short_lines, 0);
    EXPECT_GT(kept_short.short_lines, static_cast<int32_t>(kept_short.lines.size()) / 2);
    ASSERT_EQ(whole.lines.size(), kept_short.lines.size());
    for (size_t i = 0; i < whole.lines.size(); ++i) {
      ASSERT_EQ(whole.lines[i], kept_short.lines[i]) << "line " << i;
      ASSERT_EQ(whole.drawn[i], kept_short.drawn[i]) << "line " << i;
    }
    EXPECT_TRUE(whole.file == kept_short.file);
  }
};

std::string Repeated(const std::vector<std::string>& pieces, size_t bytes) {
  std::string out;
  for (size_t k = 0; out.size() < bytes; ++k) out += pieces[k % pieces.size()];
  return out;
}

TEST_F(ShortLines, ShownSavedAndCountedAsWholeLinesWhateverTheText) {
  // Chunks of 16 KiB: many lines are cut at a chunk's start or end.
  SetChunkBytesForTests(16 << 10);
  const std::string utf8 = Repeated(
      {"The cat sat on the mat; ",
       "caf\xC3\xA9 \xE2\x80\x9Cthe\xE2\x80\x9D \xF0\x9F\x98\x80 the end.\n\n",
       "a U+FFFD \xEF\xBF\xBD in the text moves the count of bytes. ",
       "<b>the</b> tagged <i>word</i> the<p>\n",
       "In 1,234.5 cases   the\t\trule held\r\n"},
      40 << 10);
  // Latin-1: not UTF-8, read by the code page.
  const std::string latin1 = Repeated({"D\xE9j\xE0 the caf\xE9 na\xEFve. ", "The \xA3 and the \xB5 sign.\n"}, 20 << 10);
  ExpectSameShortAndWhole({Text("utf8.txt", utf8), Text("latin1.txt", latin1)}, u"the");
}

// Short lines held in strips (the texts of lines found one after another
// share most of their units) are shown, saved and counted as whole lines
// are, with no text read again: on the plain path and on lines built ahead,
// and when the strips are spent partway and later lines are read again.
TEST_F(ShortLines, LinesHeldInStripsAreTheWholeLinesWithoutReadingTheTexts) {
  SetChunkBytesForTests(16 << 10);
  const std::string utf8 = Repeated(
      {"The cat sat on the mat; ",
       "caf\xC3\xA9 \xE2\x80\x9Cthe\xE2\x80\x9D \xF0\x9F\x98\x80 the end.\n\n",
       "a U+FFFD \xEF\xBF\xBD in the text moves the count of bytes. ",
       "<b>the</b> tagged <i>word</i> the<p>\n", "In 1,234.5 cases   the\t\trule held\r\n"},
      40 << 10);
  const std::string latin1 = Repeated({"D\xE9j\xE0 the caf\xE9 na\xEFve. ", "The \xA3 and the \xB5 sign.\n"}, 20 << 10);
  // Few hits in a text: its lines are built on the plain path.
  const std::string sparse = Repeated({"far apart the words lie here, one line a sentence and more. "}, 700);
  const std::vector<fs::path> texts = {Text("utf8.txt", utf8), Text("latin1.txt", latin1), Text("sparse.txt", sparse)};
  for (const int64_t strips : {int64_t{1} << 30, int64_t{16} << 10}) {
    const int64_t before = TVedivaranceList::LineReadingsForTests();
    ExpectSameShortAndWhole(texts, u"the", strips);
    // Lines rebuilt at the chunks' edges (for their whole context) are held whole.
    int32_t in_strips = 0, whole = 0;
    for (int32_t r = 0; r < List().Count(); ++r) {
      in_strips += Line(r).strip ? 1 : 0;
      whole += !Line(r).strip && Line(r).kept_from < 0 ? 1 : 0;
    }
    if (strips > (int64_t{1} << 20)) {
      EXPECT_EQ(in_strips + whole, List().Count());
      EXPECT_LT(whole * 4, List().Count());
      EXPECT_EQ(TVedivaranceList::LineReadingsForTests(), before);
      // The strips hold the shared units once: far less than the lines.
      int64_t strip_bytes = 0, line_units = 0;
      std::vector<const TLineStrip*> seen;
      for (int32_t r = 0; r < List().Count(); ++r) {
        line_units += Line(r).whole_units;
        const TLineStrip* strip = Line(r).strip.get();
        if (strip && std::find(seen.begin(), seen.end(), strip) == seen.end()) {
          seen.push_back(strip);
          strip_bytes += static_cast<int64_t>(strip->HeldBytes());
        }
      }
      EXPECT_LT(strip_bytes * 4, line_units * 2);
    } else {
      EXPECT_GT(in_strips, 0);
      EXPECT_LT(in_strips, List().Count());
    }
  }
  // The lines stand when their texts are gone.
  TVedivaranceList::SetLineStripBytesForTests(-1);
  holder.reset();
  ASSERT_TRUE(Run(texts, u"the"));
  std::vector<std::u16string> shown;
  for (int32_t r = 0; r < List().Count(); ++r) shown.push_back(List().VedivaranceEntry(r)->LineAsString());
  for (const fs::path& p : texts) fs::remove(p);
  for (int32_t r = 0; r < List().Count(); ++r)
    ASSERT_EQ(List().VedivaranceEntry(r)->LineAsString(), shown[static_cast<size_t>(r)]) << r;
}

// The scale of a frequent word: a line every few words over a text far
// larger than a chunk, every line past the whole lines kept short. The
// strips hold the lines' whole texts out of memory (the list's lines grow
// by their records, not by their texts), and every line is read back
// whole, as the module reads it, without one text read again.
TEST_F(ShortLines, AFrequentWordsStripsStayOutOfMemoryAndNoTextIsReadAgain) {
  SetChunkBytesForTests(64 << 10);
  std::string text;
  for (int k = 0; text.size() < (size_t{3} << 20); ++k)
    text += "word " + std::to_string(k % 997) + " of the text and " + std::to_string(k % 31) + " more.\n";
  const std::vector<fs::path> texts = {Text("frequent.txt", text)};
  TVedivaranceList::SetWholeLineBytesForTests(0);
  TVedivaranceList::SetLineStripBytesForTests(-1);
  ASSERT_TRUE(Run(texts, u"the"));
  const int32_t rows = List().Count();
  ASSERT_GT(rows, 80000);
  int64_t in_memory = 0, held = 0;
  int32_t whole = 0;  // lines rebuilt at the chunks' edges (held whole)
  std::vector<const TLineStrip*> seen;
  for (int32_t r = 0; r < rows; ++r) {
    const TLineStrip* strip = Line(r).strip.get();
    if (!strip) {
      ASSERT_LT(Line(r).kept_from, 0) << r;
      ++whole;
      continue;
    }
    if (std::find(seen.begin(), seen.end(), strip) != seen.end()) continue;
    seen.push_back(strip);
    in_memory += static_cast<int64_t>(strip->bytes.capacity());
    held += static_cast<int64_t>(strip->HeldBytes());
  }
  // About the text's characters once, all in the scratch file.
  EXPECT_GT(held, static_cast<int64_t>(text.size()) / 2);
  EXPECT_EQ(in_memory, 0);
  const int64_t before = TVedivaranceList::LineReadingsForTests();
  std::vector<char16_t> units(static_cast<size_t>(kMaxCharactersToSave) + 3);
  EXPECT_LT(whole * 4, rows);
  for (int32_t r = 0; r < rows; ++r) {
    const THitlinerEntryRec& rec = Line(r);
    if (!rec.strip) continue;
    const size_t n = CopyLineFromStrip(rec, true, units.data(), units.size());
    ASSERT_EQ(n, static_cast<size_t>(rec.whole_units)) << r;
    // The words the line was sorted by stand where its kept part has them.
    std::u16string wide;
    const void* kept = LineUnitsAt(rec, static_cast<size_t>(rec.kept_from), HeldLineUnits(rec, true), true, wide);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(std::u16string_view(units.data() + rec.kept_from, HeldLineUnits(rec, true)),
              std::u16string_view(static_cast<const char16_t*>(kept), HeldLineUnits(rec, true)))
        << r;
  }
  EXPECT_EQ(TVedivaranceList::LineReadingsForTests(), before);
}

TEST(LineStrips, ALinePlacedWhereItAgreesWithTheEndOfTheStrip) {
  struct Case {
    std::vector<std::u16string> lines;
    std::u16string strip;
    std::vector<size_t> at;
  };
  const std::vector<Case> cases = {
      // Overlapping, then one inside the last, then one sharing nothing.
      {{u"abcdef", u"cdefgh", u"efg", u"xyz"}, u"abcdefghxyz", {0, 2, 4, 8}},
      // A repeated unit: the first place where all they share agrees.
      {{u"aaab", u"aabc"}, u"aaabc", {0, 1}},
      // The same line twice, and an empty one.
      {{u"hello", u"hello", u""}, u"hello", {0, 0, 5}},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes;
    TStripTail tail;
    std::vector<size_t> at;
    for (const std::u16string& line : c.lines) at.push_back(AddLineToStrip(bytes, 2, tail, line.data(), line.size()));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2), c.strip);
    EXPECT_EQ(at, c.at);
  }
}

// Lines with tag runs (tags touching the hit) are kept short as well, and
// are shown, saved and counted as whole lines are.
TEST_F(ShortLines, LinesWithTagRunsAreKeptShortAndShownAsWhole) {
  tags = std::make_unique<THitlinerTextTagHandler>(0x0409, 1252);
  tags->RefreshFromSettings(nullptr);
  const std::string text = Repeated({"The cat sat on <b>the</b> mat; ", "<i>the</i> end of the <b>line</b>. ",
                                     "and \xC3\xA9 <u>the</u> rest\n"},
                                    40 << 10);
  const fs::path p = Text("tagged.txt", text);
  ExpectSameShortAndWhole({p}, u"the");
  int32_t short_with_runs = 0;
  for (int32_t r = 0; r < List().Count(); ++r)
    short_with_runs += Line(r).kept_from >= 0 && Line(r).tag_positions_in_line.Count() > 0 ? 1 : 0;
  EXPECT_GT(short_with_runs, List().Count() / 4);
}

// A sort by the whole line and the duplicate test read each short line's
// text back once (a chunk of its text at a time), not once a comparison;
// they find what whole lines find, and the lines are short again after.
TEST_F(ShortLines, ASortByTheWholeLineAndTheDuplicateTestReadEachTextOnce) {
  Conc([](auto& c) { c.sort_keys[0] = 29; });
  SetRemoveDuplicatesAutomatically(1, 1);
  std::string text;
  for (int k = 0; text.size() < (size_t{120} << 10); ++k)
    text += "line " + std::to_string(k % 700) + " of the text, the end. ";
  const std::vector<fs::path> texts = {Text("sorted.txt", text)};
  ExpectSameShortAndWhole(texts, u"the");
  TVedivaranceList::SetWholeLineBytesForTests(0);
  const int64_t before = TVedivaranceList::LineReadingsForTests();
  holder.reset();
  ASSERT_TRUE(Run(texts, u"the"));
  ASSERT_GT(List().Count(), 1000);
  EXPECT_LT(TVedivaranceList::LineReadingsForTests() - before, List().Count() / 8);
  SetRemoveDuplicatesAutomatically(1, 0);
}

// Rows drawn in their order read their short lines' texts ahead, a chunk
// at a time, though whole lines (asked for nothing) stand between them:
// sorted by the number before the hit, the lines found early (whole) and
// late (short) alternate.
TEST_F(ShortLines, RowsDrawnInOrderAmongWholeLinesAreReadAhead) {
  std::string text;
  for (int k = 0; text.size() < (size_t{120} << 10); ++k)
    text += "a line of " + std::to_string(k * 7919 % 1000) + " the end. ";
  // Lines of about 2 KB: about the first half of those found are kept whole.
  TVedivaranceList::SetWholeLineBytesForTests(int64_t{6} << 20);
  ASSERT_TRUE(Run({Text("mixed.txt", text)}, u"the"));
  int32_t short_lines = 0;
  for (int32_t r = 0; r < List().Count(); ++r) short_lines += Line(r).kept_from >= 0 ? 1 : 0;
  ASSERT_GT(short_lines, List().Count() / 4);
  ASSERT_LT(short_lines, List().Count() * 3 / 4);
  const int64_t before = TVedivaranceList::LineReadingsForTests();
  // Each row twice, as an export asks for it once a cell.
  for (int32_t r = 0; r < List().Count(); ++r) {
    const std::u16string first = List().BuildDisplayedLine(r);
    EXPECT_EQ(List().BuildDisplayedLine(r), first) << "row " << r;
  }
  EXPECT_LT(TVedivaranceList::LineReadingsForTests() - before, List().Count() / 8);
}

// A pass in row order finds its short lines where they were read ahead:
// each is the whole text WholeLine gives.
TEST_F(ShortLines, LinesReadAheadAreFoundInPlace) {
  ASSERT_TRUE(Run({ManyShortLines("many.txt")}, u"the"));
  int32_t found = 0;
  for (int32_t r = 0; r < List().Count(); ++r) {
    List().WholeLinesAheadFor(r);
    const TVedivaranceEntry* e = List().VedivaranceEntry(r);
    ASSERT_NE(e, nullptr);
    ASSERT_GE(e->data().kept_from, 0) << r;
    const auto* ahead = static_cast<const char16_t*>(List().LineReadAheadFor(*e));
    if (ahead == nullptr) continue;
    ++found;
    THolderWord keep;
    EXPECT_EQ(std::u16string(ahead), std::u16string(static_cast<const char16_t*>(e->WholeLine(keep)))) << r;
  }
  EXPECT_GT(found, List().Count() / 2);
}

// A save asked to stop (Ctrl-C) is abandoned: the short lines after the stop
// are not read back (each would be tried in vain, one by one).
TEST_F(ShortLines, ASaveAskedToStopReadsNoMoreLinesBack) {
  ASSERT_TRUE(Run({ManyShortLines("stopped.txt")}, u"the"));
  ASSERT_GT(List().Count(), 1000);
  const int64_t before = TVedivaranceList::LineReadingsForTests();
  rt::SetStopState(2);
  TQSMemoryStream out;
  SaveVedivaranceList(out, List());
  rt::SetStopState(0);
  EXPECT_EQ(TVedivaranceList::LineReadingsForTests() - before, 0);
}

// A stop left from an earlier run (a stopped computation, a stop asked in a
// host's callback) does not cut the reading of short lines: they are drawn
// whole, one by one and read ahead, and the stop stands afterwards.
TEST_F(ShortLines, AStopLeftFromEarlierDoesNotCutTheLinesReadBack) {
  const fs::path text = ManyShortLines("left.txt");
  ASSERT_TRUE(Run({text}, u"the"));
  ASSERT_GT(List().Count(), 1000);
  std::vector<std::u16string> drawn;
  for (int32_t r = 0; r < List().Count(); ++r) drawn.push_back(List().BuildDisplayedLine(r));
  holder.reset();
  ASSERT_TRUE(Run({text}, u"the"));
  rt::SetStopState(2);
  for (int32_t r : {7, 500, 3}) EXPECT_EQ(List().BuildDisplayedLine(r), drawn[static_cast<size_t>(r)]) << r;
  for (int32_t r = 0; r < List().Count(); ++r)
    ASSERT_EQ(List().BuildDisplayedLine(r), drawn[static_cast<size_t>(r)]) << "row " << r;
  EXPECT_EQ(rt::StopState(), 2);
  rt::SetStopState(0);
}

TEST_F(ShortLines, AShortLineWhoseTextIsGoneShowsItsWordsInPlace) {
  TVedivaranceList::SetWholeLineBytesForTests(0);
  const fs::path p = Text("gone.txt", Repeated({"one two the three four five. "}, 4000));
  ASSERT_TRUE(Run({p}, u"the"));
  ASSERT_GT(List().Count(), 10);
  const THitlinerEntryRec& rec = Line(3);
  ASSERT_GE(rec.kept_from, 0);
  const std::u16string before = List().VedivaranceEntry(3)->LineAsString();
  fs::remove(p);
  const std::u16string after = List().VedivaranceEntry(3)->LineAsString();
  // The same length, the hit and its neighbours where they were, blanks elsewhere.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(static_cast<size_t>(rec.base.midpoint), 3), u"the");
  const size_t kept = static_cast<size_t>(rec.kept_from);
  EXPECT_EQ(after.substr(kept, 20), before.substr(kept, 20));
  EXPECT_EQ(after.find_first_not_of(u' '), static_cast<size_t>(rec.kept_from));
  // The text's status is not touched by showing a line.
  EXPECT_NE(holder->TextFilesWithSearchWord().GetAFileStatus(0, true), fs_missing);
}

TEST_F(ShortLines, AShortLineWhoseTextChangedShowsItsWordsInPlace) {
  // One letter changed far from the hit, the text as long as before: the
  // line read again is not the line found, and only its words are shown.
  TVedivaranceList::SetWholeLineBytesForTests(0);
  const std::string text = Repeated({"one two the three four five. "}, 4000);
  const fs::path p = Text("changed.txt", text);
  ASSERT_TRUE(Run({p}, u"the"));
  const THitlinerEntryRec& rec = Line(40);
  ASSERT_GE(rec.kept_from, 0);
  const std::u16string before = List().VedivaranceEntry(40)->LineAsString();
  std::string edited = text;
  edited[rec.base.byte_position + 400] ^= 0x20;  // a letter's case, 400 characters on
  std::ofstream(p, std::ios::binary) << edited;
  const std::u16string after = List().VedivaranceEntry(40)->LineAsString();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.find_first_not_of(u' '), static_cast<size_t>(rec.kept_from));
  EXPECT_EQ(after.substr(static_cast<size_t>(rec.base.midpoint), 3), u"the");
}

TEST(LineHash, EveryUnitAndTheOrderOfItsPartsCount) {
  std::u16string line;
  for (int i = 0; i < 1000; ++i) line.push_back(static_cast<char16_t>(u'a' + (i * 7) % 26));
  const uint64_t h = WholeLineHash(line.data(), line.size(), true);
  EXPECT_NE(h, 0u);
  for (size_t at : {size_t{0}, size_t{31}, size_t{32}, size_t{500}, size_t{991}, size_t{999}}) {
    std::u16string changed = line;
    changed[at] ^= 1;
    EXPECT_NE(WholeLineHash(changed.data(), changed.size(), true), h) << at;
  }
  // Two steps of 32 units swapped, and one unit fewer.
  std::u16string swapped = line;
  std::swap_ranges(swapped.begin(), swapped.begin() + 32, swapped.begin() + 32);
  EXPECT_NE(WholeLineHash(swapped.data(), swapped.size(), true), h);
  EXPECT_NE(WholeLineHash(line.data(), line.size() - 1, true), h);
  // The same bytes as 8-bit units hash alike.
  EXPECT_EQ(WholeLineHash(line.data(), 2 * line.size(), false), h);
}

TEST_F(ShortLines, AMergedShortLineKeepsItsWholeText) {
  TVedivaranceList::SetWholeLineBytesForTests(0);
  auto texts = [](T_WholeHitlinerHolder& h) {
    std::vector<std::u16string> out;
    for (int32_t r = 0; r < h.VedivaranceList().Count(); ++r)
      out.push_back(h.VedivaranceList().VedivaranceEntry(r)->LineAsString());
    return out;
  };
  ASSERT_TRUE(Run({Text("a.txt", Repeated({"alpha the cat sat. "}, 3000))}, u"the"));
  std::unique_ptr<T_WholeHitlinerHolder> other = std::move(holder);
  std::vector<std::u16string> expected = texts(*other);
  ASSERT_TRUE(Run({Text("b.txt", Repeated({"beta the dog ran. "}, 3000))}, u"the"));
  ASSERT_GE(Line(0).kept_from, 0);
  for (const std::u16string& t : texts(*holder)) expected.push_back(t);
  ASSERT_TRUE(holder->MergeWith(*other, u"other.cnc"));
  std::vector<std::u16string> merged = texts(*holder);
  std::sort(expected.begin(), expected.end());
  std::sort(merged.begin(), merged.end());
  EXPECT_TRUE(merged == expected);
}

// The kept part holds one byte a unit where every unit of it is below 256
// (Latin-1 letters included); a unit above keeps it in UTF-16. Either way
// its words read as the text's.
TEST_F(ShortLines, AShortLineHoldsOnlyTheUnitsOfItsWords) {
  TVedivaranceList::SetWholeLineBytesForTests(0);
  Conc([](auto& c) { c.CharactersToSaveOnDisk = 3000; });
  const struct {
    const char* piece;
    bool narrow;
    std::u16string before;  // the word left of the hit
  } cases[] = {
      {"one two caf\xC3\xA9 the three four five six seven. ", true, u"caf\u00E9"},
      {"one two gr\xC5\x91" "f the three four five six seven. ", false, u"gr\u0151f"},
  };
  for (const auto& c : cases) {
    holder.reset();
    ASSERT_TRUE(Run({Text(c.narrow ? "narrow.txt" : "wide.txt", Repeated({c.piece}, 20000))}, u"the"));
    ASSERT_GT(List().Count(), 100);
    // From the second line on: the first has little text before it.
    for (int32_t r = 1; r < List().Count(); r += 37) {
      const THitlinerEntryRec& rec = Line(r);
      ASSERT_GE(rec.kept_from, 0);
      EXPECT_GT(rec.whole_units, 2000);
      EXPECT_EQ(rec.kept_narrow, c.narrow) << "row " << r;
      // Eleven words of up to five letters and their spaces.
      EXPECT_LT(HeldLineUnits(rec, true), 80u) << "row " << r;
      const TSortInfoRec left = SortInfoAtPosition(rec, 49);
      std::u16string wide;
      const auto* word = static_cast<const char16_t*>(LineUnitsAt(
          rec, static_cast<size_t>(rec.base.midpoint + left.start_position), static_cast<size_t>(left.coll_length), true, wide));
      ASSERT_NE(word, nullptr) << "row " << r;
      EXPECT_EQ(std::u16string(word, static_cast<size_t>(left.coll_length)), c.before) << "row " << r;
      EXPECT_EQ(List().SearchWordInLine(rec), u"the") << "row " << r;
    }
  }
}

// A search of the lines by a word anywhere in them reads a short line's
// whole text, not only the part it keeps.
TEST_F(ShortLines, AWordFarFromTheHitFindsItsShortLine) {
  TVedivaranceList::SetWholeLineBytesForTests(0);
  Conc([](auto& c) { c.CharactersToSaveOnDisk = 3000; });
  const std::string half = Repeated({"one two the three four five six seven. "}, 10000);
  ASSERT_TRUE(Run({Text("far.txt", half + "unicorn " + half)}, u"the"));
  const int32_t row = List().Find_PosWordStr(u"unicorn", false, false, false, false, 0);
  ASSERT_GE(row, 0);
  const THitlinerEntryRec& rec = Line(row);
  ASSERT_GE(rec.kept_from, 0);
  ASSERT_TRUE(rec.kept_narrow);
  EXPECT_NE(List().VedivaranceEntry(row)->LineAsString().find(u"unicorn"), std::u16string::npos);
  const std::u16string kept(static_cast<const char*>(rec.conc_line.get()),
                            static_cast<const char*>(rec.conc_line.get()) + HeldLineUnits(rec, true));
  EXPECT_EQ(kept.find(u"unicorn"), std::u16string::npos);  // found by its whole text alone
}

}  // namespace
}  // namespace qs::test
