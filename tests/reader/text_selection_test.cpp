/*
 * Checks two stages of text selection. Whole-text criteria decide whether a text is wanted at all,
 * using entries built from fixed-layout records and searched by FindSelectEntry. Within-text
 * selection then works on a chunk in place: it overwrites unwanted parts with spaces and marks
 * their kinds, so the length and the positions of the remaining characters do not change. Both
 * stages take the text together with an array of character kinds, which the helpers prepare.
 */
#include "reader/TextSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/char_kinds.h"

namespace qs {
namespace {

std::vector<uint16_t> KindsOf(const std::u16string& t) {
  std::vector<uint16_t> k(t.size() + 2, 0);
  rt::GetCharKindsW(t.data(), t.size(), k.data());
  return k;
}

// match_B is switched on exactly when a B text is given, so a call without b makes an entry that
// checks only A, and C if there is one.
settings::TSelectTextFile_RecW Rec(const std::u16string& a, int32_t n = 0, const std::u16string& b = u"",
                                   const std::u16string& c = u"") {
  return SelectRecordOf(a, b, c, n, !b.empty());
}

// The verdict arrives through the reference argument, and true means the text is rejected. The
// call's own return value is a separate matter and is expected to be true for each text tried
// here.
bool NotWanted(const TTextSelectionCriteria& c, const std::u16string& text) {
  auto kinds = KindsOf(text);
  bool not_wanted = false;
  EXPECT_TRUE(c.MeetsSelectionCriteria(text.data(), kinds.data(), text.size(), not_wanted));
  return not_wanted;
}

TEST(TextSelection, RecordLayout) {
  auto r = SelectRecordOf(u"AB", u"\x1B", u"C", 7, true);
  // The record is checked as raw bytes. Texts are UTF-16 with the low byte first, so 'B' is at 2,
  // and A, B and C start 162 bytes apart, at 0, 162 and 324; N and the match_B flag come after
  // them.
  EXPECT_EQ(r.data[0], 'A');
  EXPECT_EQ(r.data[2], 'B');
  EXPECT_EQ(r.data[162], 27);
  EXPECT_EQ(r.data[324], 'C');
  EXPECT_EQ(r.data[488], 7);
  EXPECT_EQ(r.data[493], 1);
  TSelectTextEntry e = SelectEntryFromRecord(r, 1252);
  EXPECT_EQ(e.A, u"AB");
  EXPECT_EQ(e.A8, "AB");
  EXPECT_EQ(e.N, 7);
  EXPECT_TRUE(e.match_B);
}

TEST(TextSelection, WholeTextCriteria) {
  {
    TTextSelectionCriteria c;
    c.StoreSelectionCriterion(1, Rec(u"alpha"), 1252);
    c.StoreSelectionCriterion(4, Rec(u"beta"), 1252);
    EXPECT_TRUE(c.CheckingBetween());
    EXPECT_TRUE(NotWanted(c, u"only alpha here"));  // group 2 used and not found
    EXPECT_FALSE(NotWanted(c, u"alpha and beta"));
    EXPECT_TRUE(NotWanted(c, u"nothing"));
  }
  {
    TTextSelectionCriteria c;
    c.StoreSelectionCriterion(1, Rec(u"alpha"), 1252);
    c.StoreSelectionCriterion(2, Rec(u"gamma"), 1252);
    EXPECT_FALSE(NotWanted(c, u"a gamma text"));  // one entry of a group is enough
  }
  {
    TTextSelectionCriteria c;
    c.StoreSelectionCriterion(1, Rec(u"alpha"), 1252);
    c.StoreSelectionCriterion(13, Rec(u"draft"), 1252);
    EXPECT_TRUE(NotWanted(c, u"alpha draft"));  // exclusion wins
    EXPECT_FALSE(NotWanted(c, u"alpha final"));
  }
  {
    TTextSelectionCriteria c;
    c.StoreSelectionCriterion(3, Rec(u""), 1252);  // empty A: not stored
    EXPECT_FALSE(c.CheckingBetween());
    EXPECT_FALSE(NotWanted(c, u"anything"));
  }
  // Entry 5 holds the mask of its whole group, 16 + 32 + 64 = 112. This agrees with the cases
  // above: 1 and 4 are in different groups and both must match, while 1 or 2 is enough.
  EXPECT_EQ(BuildSelectionGroupTable()[5], (1u << 4) | (1u << 5) | (1u << 6));
}

TEST(TextSelection, ClassPatternAndFollowingText) {
  // A, then one or more digits, then a letter.
  TSelectTextEntry e = SelectEntryFromRecord(Rec(u"No", 0, u"\x1B\x1E"), 1252);
  for (auto [text, at] : std::vector<std::pair<std::u16string, long>>{
           {u"No12a", 0}, {u"No12 ", -1}, {u"Noa", -1}, {u"x No7b", 2}, {u"No", -1}}) {
    auto k = KindsOf(text);
    EXPECT_EQ(FindSelectEntry(e, text.data(), k.data(), text.size(), 0), at) << rt::CharKindW(text[0]);
  }
  // Only the first occurrence of A is tried.
  std::u16string t = u"No. No1a";
  auto k = KindsOf(t);
  EXPECT_EQ(FindSelectEntry(e, t.data(), k.data(), t.size(), 0), -1);
  // C must occur after A.
  TSelectTextEntry ec = SelectEntryFromRecord(Rec(u"from", 0, u"", u"to"), 1252);
  std::u16string t2 = u"to from";
  EXPECT_EQ(FindSelectEntry(ec, t2.data(), nullptr, t2.size(), 0), -1);
  std::u16string t3 = u"from here to";
  EXPECT_EQ(FindSelectEntry(ec, t3.data(), nullptr, t3.size(), 0), 0);
  // The 8-bit copy serves 8-bit chunks.
  std::string a = "x No42z";
  std::vector<uint16_t> ka(a.size() + 2, 0);
  rt::GetCharKindsA(a.data(), a.size(), 1252, ka.data());
  EXPECT_EQ(FindSelectEntry(e, a.data(), ka.data(), a.size(), 0), 2);
}

// text must stay declared before kinds: members are initialised in that order, and kinds is
// computed from the text member because t has already been moved from.
struct Chunk {
  std::u16string text;
  std::vector<uint16_t> kinds;
  explicit Chunk(std::u16string t) : text(std::move(t)), kinds(KindsOf(text)) {}
};

TEST(TextSelection, LineStartsAreCut) {
  TWithinTextSelection w;
  Chunk c(u"12345abc\n67890def\nxy");
  EXPECT_TRUE(w.HandleOnlyPartsOfText(c.text.data(), c.kinds.data(), c.text.size(), 5));
  EXPECT_EQ(c.text, u"     abc\n     def\nxy");  // the last line is shorter than 5: handling ends
  // The second line starts at index 9, so 0 to 4 and 9 to 13 are the cut ranges, and both ends of
  // each are checked. Index 5, the first "a", keeps its ordinary kind.
  for (int i : {0, 4, 9, 13}) EXPECT_EQ(c.kinds[i], kKindCutPart);
  EXPECT_EQ(c.kinds[5], 0x382);
  EXPECT_EQ(w.Parts_of_text_counts().cut_count, 2);

  Chunk up_to_letter(u"12. Word\n--x");
  w.HandleOnlyPartsOfText(up_to_letter.text.data(), up_to_letter.kinds.data(), up_to_letter.text.size(), -1);
  EXPECT_EQ(up_to_letter.text, u"    Word\n -x");  // the character before the letter stays

  Chunk to_tab(u"id1\tone\nid22\ttwo");
  w.HandleOnlyPartsOfText(to_tab.text.data(), to_tab.kinds.data(), to_tab.text.size(), -2);
  EXPECT_EQ(to_tab.text, u"   \tone\n    \ttwo");

  Chunk long_line(std::u16string(120, u'a') + u"\tb");
  const std::u16string before = long_line.text;
  w.HandleOnlyPartsOfText(long_line.text.data(), long_line.kinds.data(), long_line.text.size(), -2);
  EXPECT_EQ(long_line.text, before);  // more than 100 characters: not cut
}

TEST(TextSelection, ContextPairsKeepOrCut) {
  // A keep pair (1, 2) whose contexts never occur, no cut pair: all is cut.
  {
    TWithinTextSelection w;
    w.StoreWithinContext(1, Rec(u"<body>", 1), 1252);
    w.StoreWithinContext(2, Rec(u"</body>", 1), 1252);
    Chunk c(u"no such contexts");
    EXPECT_TRUE(w.HandleOnlyPartsOfText(c.text.data(), c.kinds.data(), c.text.size(), 0));
    EXPECT_EQ(c.text, std::u16string(c.text.size(), u' '));
  }
  // A keep pair that occurs: only its span stays.
  {
    TWithinTextSelection w;
    w.StoreWithinContext(1, Rec(u"<body>", 1), 1252);
    w.StoreWithinContext(2, Rec(u"</body>", 1), 1252);
    Chunk c(u"head<body>text</body>tail");
    w.HandleOnlyPartsOfText(c.text.data(), c.kinds.data(), c.text.size(), 0);
    // The kept span runs from the start of the opening context up to the closing one. "</body>" is
    // itself cut, and its 7 units with the 4 of "tail" make 11 spaces.
    EXPECT_EQ(c.text, u"    <body>text" + std::u16string(11, u' '));
    EXPECT_EQ(w.Parts_of_text_counts().keep_count, 1);
  }
  // A cut pair (15, 16): its spans are cut, the rest stays.
  {
    TWithinTextSelection w;
    w.StoreWithinContext(15, Rec(u"[", 1), 1252);
    w.StoreWithinContext(16, Rec(u"]", 1), 1252);
    Chunk c(u"a [x] b [yy] c [unclosed");
    w.HandleOnlyPartsOfText(c.text.data(), c.kinds.data(), c.text.size(), 0);
    // A cut span has the same limits: "[" goes and "]" stays. An opening context with no closing
    // one after it cuts nothing.
    EXPECT_EQ(c.text, u"a   ] b    ] c [unclosed");
    EXPECT_EQ(w.Parts_of_text_counts().cut_count, 2);
    w.ClearBeforeMulti_fileProcessing();
    EXPECT_EQ(w.Parts_of_text_counts().cut_count, 0);
  }
  // A pair with N = 0 is not set; with no pair set the chunk stays whole.
  {
    TWithinTextSelection w;
    w.StoreWithinContext(1, Rec(u"[", 0), 1252);
    w.StoreWithinContext(2, Rec(u"]", 1), 1252);
    Chunk c(u"a [x] b");
    // N = 0 on the opening side is enough to switch the pair off, even though the closing side has
    // N = 1. The result is then false, where the pairs above that cut everything gave true.
    EXPECT_FALSE(w.HandleOnlyPartsOfText(c.text.data(), c.kinds.data(), c.text.size(), 0));
    EXPECT_EQ(c.text, u"a [x] b");
  }
}

}  // namespace
}  // namespace qs
