/*
 * Checks the tag lists from two sides: as swap files, whose exact bytes are compared with
 * hand-built ones, and as user tag files, whose lines go through ParseATagItem. CheckTagPartners
 * links opening and closing tags by index once the items are in. The later tests cover entity
 * replacement against a loaded table and HTML escaping. Tests that use the swap file point the
 * temp folder at a TempDir and put the saved folder back at the end.
 */
#include "reader/TagSwapLists.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "reader/EntityTable.h"
#include "reader/HtmlText.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "tests/support/fifo.h"

namespace qs {
namespace {

// Takes two digits at a time and skips spaces between pairs, so "FD FF" gives FD, FF. The bound i
// + 1 keeps substr on a full pair; a lone last digit is dropped.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

void PutI32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length in front counts UTF-16 units, not bytes, and there is no terminator: "<p>" gives 03
// 00 00 00 and then six bytes of text.
void PutStr(std::vector<uint8_t>& b, const std::u16string& s) {
  PutI32(b, static_cast<int32_t>(s.size()));
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qs_tags_XXXXXX";
    // mkdtemp fills in the X's of tmpl and returns that same buffer, so the name is copied into
    // path_ before the local array goes away.
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::u16string Folder() const { return rt::Utf8ToUtf16(path_); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

// A keep list with fixed style colours (tag text, tag background, base background).
#define KEEP_LIST(name)                 \
  TTagsToKeepList name(0x0409, 1252); \
  name.SetColourStyle({0x111111, 0x222222, 0x333333})

// ---- swap files -------------------------------------------------------------

TEST(TagSwapFiles, OldLayoutReadsAndIsWrittenBackInTheCurrentOne) {
  // First value 3 (positive): no version field; items of the 12-byte layout.
  std::vector<uint8_t> old;
  PutI32(old, 3);
  const char16_t* tags[] = {u"<p>", u"</p>", u"<b>"};
  for (int i = 0; i < 3; ++i) {
    old.push_back(static_cast<uint8_t>(i));  // tag_type
    // Low and high byte of a 16-bit -1. With the type, the media flag and two 4-byte colours the
    // fixed part is 1 + 2 + 1 + 4 + 4 = 12 bytes.
    old.push_back(0xFF);                     // partner -1
    old.push_back(0xFF);
    old.push_back(i == 2 ? 1 : 0);           // media
    PutI32(old, 0x0000FF);                   // foreground
    PutI32(old, 0xFFFFFF);                   // background
    PutStr(old, tags[i]);
    PutStr(old, i == 2 ? u"bold" : u"");
  }
  TQSMemoryStream in(old);
  TTagsToKeepList list(0x0409, 1252);
  ASSERT_TRUE(list.LoadFromStream(in));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Version(), 0);
  EXPECT_EQ(list.Items()[1].tag, u"</p>");
  EXPECT_EQ(list.Items()[1].tag_type, on_tag);
  EXPECT_TRUE(list.Items()[2].isMediaTag);
  EXPECT_EQ(list.Items()[2].description, u"bold");
  EXPECT_EQ(list.Items()[0].foreground_colour, 0xFF);
  EXPECT_EQ(list.Items()[0].added, TAddedTagData{});

  TQSMemoryStream out;
  ASSERT_TRUE(list.SaveToStream(out));
  const auto& b = out.Bytes();
  // -3, version 1, then the first item's 84 fixed bytes.
  std::vector<uint8_t> head = Hex("FD FF FF FF 01 00 00 00 00 FF FF 00 FF 00 00 00 FF FF FF 00");
  // The head is 20 bytes: count, version and the 12 bytes the old layout has too. The other 72 of
  // the 84 fixed bytes follow it up to offset 92, where the tag's length begins.
  ASSERT_GE(b.size(), head.size() + 72);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + head.size()), head);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 92), std::vector<uint8_t>(72, 0));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 92, b.begin() + 102), Hex("03 00 00 00 3C 00 70 00 3E 00"));
  // The version field adds 4 bytes and each of the three items 72, so 92 old bytes become 312.
  EXPECT_EQ(b.size(), old.size() + 4 + 3 * 72);

  TQSMemoryStream again(b);
  TTagsToKeepList reread(0x0409, 1252);
  ASSERT_TRUE(reread.LoadFromStream(again));
  EXPECT_EQ(reread.Version(), 1);
  EXPECT_EQ(reread.Items(), list.Items());
}

TEST(TagSwapFiles, TranslationItemsRoundTrip) {
  TTagsToTranslateList list(0x0409, 1252);
  list.Add({u'\u00E9', 0x302, u"&eacute;"});
  list.Add({u'>', 0x210, u"&gt;"});
  TQSMemoryStream out;
  ASSERT_TRUE(list.SaveToStream(out));
  // Count -2, version 1, then the first item's character and its short_C1 value, 0x302, as two
  // 16-bit values with the low byte first.
  EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 12),
            Hex("FE FF FF FF 01 00 00 00 E9 00 02 03"));
  TQSMemoryStream in(out.Bytes());
  TTagsToTranslateList back(0x0409, 1252);
  ASSERT_TRUE(back.LoadFromStream(in));
  EXPECT_EQ(back.Items(), list.Items());
}

TEST(TagSwapFiles, BadFilesGiveFalseWithoutCrashing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b;
    PutI32(b, -2000000000);  // huge count, nothing follows
    PutI32(b, 1);
    cases.push_back({"huge count", b});
  }
  {
    std::vector<uint8_t> b;
    // INT32_MIN has no positive counterpart in 32 bits, so a reader that simply negated the count
    // would overflow.
    PutI32(b, INT32_MIN);
    PutI32(b, 1);
    cases.push_back({"minimum count", b});
  }
  {
    std::vector<uint8_t> b;
    PutI32(b, -1);
    PutI32(b, 7);  // unknown version
    cases.push_back({"unknown version", b});
  }
  {
    std::vector<uint8_t> b;
    PutI32(b, -1);
    PutI32(b, 1);
    b.resize(b.size() + 40);  // cut inside the fixed part
    cases.push_back({"truncated record", b});
  }
  {
    std::vector<uint8_t> b;
    PutI32(b, -1);
    PutI32(b, 1);
    // A complete fixed part of zeros, so that the load gets as far as the string length and has to
    // fail there.
    b.resize(b.size() + 84);
    PutI32(b, 0x7FFFFFFF);  // tag length far beyond the file
    b.push_back(0x41);
    cases.push_back({"huge string length", b});
  }
  cases.push_back({"three bytes", Hex("FF FF FF")});
  for (const auto& c : cases) {
    TQSMemoryStream s(c.bytes);
    TTagsToDeleteList list(0x0409, 1252);
    EXPECT_FALSE(list.LoadFromStream(s)) << c.what;
    EXPECT_EQ(list.Count(), 0u) << c.what;
  }
  // A cut-short file keeps the items read so far.
  TTagsToTranslateList t(0x0409, 1252);
  t.Add({u'a', 0x382, u"&a;"});
  t.Add({u'b', 0x382, u"&b;"});
  TQSMemoryStream out;
  ASSERT_TRUE(t.SaveToStream(out));
  std::vector<uint8_t> cut = out.Bytes();
  // The three bytes fall within the second item, so the load reports failure yet keeps "&a;".
  cut.resize(cut.size() - 3);
  TQSMemoryStream in(cut);
  TTagsToTranslateList back(0x0409, 1252);
  EXPECT_FALSE(back.LoadFromStream(in));
  EXPECT_EQ(back.Count(), 1u);
}

TEST(TagSwapFiles, TempFileRoundTripAndMissingFile) {
  TempDir dir;
  const std::u16string saved = rt::TempFolder();
  rt::SetTempFolder(dir.Folder());
  KEEP_LIST(list);
  list.ParseATagItem(u"<s>");
  EXPECT_FALSE(list.LoadFromTempFile());  // missing: unchanged
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.TempFilename(), dir.Folder() + u"/tags_to_keep.dat");
  ASSERT_TRUE(list.SavedToTempfile());
  KEEP_LIST(back);
  ASSERT_TRUE(back.LoadFromTempFile());
  EXPECT_EQ(back.Items(), list.Items());
  // A damaged file: false and a failure text.
  dir.Write("tags_to_keep.dat", std::string("\xFF\xFF\xFF\x7F", 4));
  rt::ClearFailureMessage();
  // The four bytes just written are 0x7FFFFFFF, a positive count, which selects the old layout
  // with no items behind it.
  EXPECT_FALSE(back.LoadFromTempFile());
  EXPECT_FALSE(rt::FailureMessage().empty());
  rt::SetTempFolder(saved);
}

// A FIFO named as the swap file or as a user's tag file is refused at once.
TEST(TagSwapFiles, FifoInsteadOfAFileDoesNotBlock) {
  TempDir dir;
  const std::u16string saved = rt::TempFolder();
  rt::SetTempFolder(dir.Folder());
  KEEP_LIST(list);
  // A plain POSIX open of a FIFO for reading waits until a writer appears, so a load that did not
  // look at the kind of file first could hang here.
  qs::test::ScopedFifo swap(dir.File("tags_to_keep.dat"));
  ASSERT_TRUE(swap.ok());
  bool got = true;
  EXPECT_TRUE(swap.ReturnsPromptly<bool>([&] { return list.LoadFromTempFile(); }, &got));
  EXPECT_FALSE(got);
  qs::test::ScopedFifo user(dir.File("keep.tag"));
  ASSERT_TRUE(user.ok());
  got = true;
  EXPECT_TRUE(user.ReturnsPromptly<bool>(
      [&] { return list.ReadFromUserSpecifiedFile(rt::Utf8ToUtf16(user.path())); }, &got));
  EXPECT_FALSE(got);
  rt::SetTempFolder(saved);
}

// ---- user tag files -----------------------------------------------------------

TEST(TagFileItems, KeepListSwitchesAndColours) {
  KEEP_LIST(l);
  l.ParseATagItem(u"<hi> /colour=\"red ON red\"");
  l.ParseATagItem(u"<x> /play media");
  l.ParseATagItem(u"<note> /color=\"Light Blue\" /description \"a note\" /tagstring_only");
  l.ParseATagItem(u"<plain>");
  l.ParseATagItem(u"<grey> /colour=\"Grey ON Cream\"");
  ASSERT_EQ(l.Count(), 5u);
  EXPECT_EQ(l.Items()[0].foreground_colour, 0);         // same colours: black on white
  EXPECT_EQ(l.Items()[0].background_colour, 0xFFFFFF);
  EXPECT_TRUE(l.Items()[1].isMediaTag);
  EXPECT_EQ(l.Items()[1].tag, u"<x>");
  // LightBlue has red AD, green D8 and blue E6. The space in "Light Blue" does not matter, and as
  // no ON part names a background, the style has to supply it.
  EXPECT_EQ(l.Items()[2].foreground_colour, 0xE6D8AD);  // LightBlue, red in the low byte
  EXPECT_EQ(l.Items()[2].background_colour, 0x333333);  // the style's base background
  EXPECT_EQ(l.Items()[2].description, u"a note");
  EXPECT_EQ(l.Items()[2].added.isTagForTagStringOnlyDisplay, 1);
  EXPECT_EQ(l.Items()[3].foreground_colour, 0x111111);  // the style's tag colours
  EXPECT_EQ(l.Items()[3].background_colour, 0x222222);
  EXPECT_EQ(l.Items()[3].partner, -1);
  EXPECT_EQ(l.Items()[4].foreground_colour, 0x808080);  // "Grey" is the web "Gray"
  EXPECT_EQ(l.Items()[4].background_colour, 0xF0FFFF);  // Cream is Ivory
  EXPECT_EQ(l.BadLines(), 0);

  // A bad line adds no item and raises BadLines by one, so the item count stays 5 while BadLines
  // goes from 0 to 3.
  l.ParseATagItem(u"x");                              // no brackets: a bad line
  l.ParseATagItem(u"<y> /colour=\"red");              // no closing quote
  l.ParseATagItem(u"<z> /description \"unfinished");
  EXPECT_EQ(l.Count(), 5u);
  EXPECT_EQ(l.BadLines(), 3);
}

TEST(TagFileItems, ExclusionAndTranslationItems) {
  TTagsToDeleteList ex(0x0409, 1252);
  ex.ParseATagItem(u"<script>");
  // The opening tag alone is a bad line in this list, while the form with * between both tags is
  // stored whole, as one item.
  EXPECT_EQ(ex.BadLines(), 1);
  ex.ParseATagItem(u"<script>*</script> /description \"scripts\"");
  ASSERT_EQ(ex.Count(), 1u);
  EXPECT_EQ(ex.Items()[0].tag, u"<script>*</script>");
  EXPECT_EQ(ex.Items()[0].description, u"scripts");
  EXPECT_EQ(ex.Items()[0].tag_type, on_middle_and_off_again_tag);

  TTagsToTranslateList tr(0x0409, 1252);
  tr.ParseATagItem(u"&eacute; \u00E9");
  tr.ParseATagItem(u"&bigA; #65");
  tr.ParseATagItem(u"&hexB; #x42");
  tr.ParseATagItem(u"&c; {99}");
  ASSERT_EQ(tr.Count(), 4u);
  EXPECT_EQ(tr.Items()[0], (TTranslateTagRec{u'\u00E9', 0x302, u"&eacute;"}));
  EXPECT_EQ(tr.Items()[1].short_form, u'A');
  EXPECT_EQ(tr.Items()[1].short_C1, 0x381);
  EXPECT_EQ(tr.Items()[2].short_form, u'B');
  EXPECT_EQ(tr.Items()[3].short_form, u'c');
  // The first two lack one of the two parts, the third has no valid digits after #, and 70000 is
  // above 65535 and does not fit the 16-bit short_form.
  for (const char16_t* bad : {u"x", u"#65", u"&q; #zz", u"&q; #70000"}) tr.ParseATagItem(bad);
  EXPECT_EQ(tr.Count(), 4u);
  EXPECT_EQ(tr.BadLines(), 4);
}

TEST(TagFileItems, PartnersPairOpeningAndClosingTags) {
  KEEP_LIST(l);
  for (const char16_t* t : {u"<p>", u"<b>", u"</p>", u"<i*>"}) l.ParseATagItem(t);
  l.CheckTagPartners();
  EXPECT_EQ(l.Items()[0].tag_type, on_tag);
  EXPECT_EQ(l.Items()[0].partner, 2);
  EXPECT_EQ(l.Items()[2].tag_type, off_tag);
  EXPECT_EQ(l.Items()[2].partner, 0);
  EXPECT_EQ(l.Items()[1].partner, -1);
  // A single tag without a counterpart is unique_tag. The repeated "<c>" of the next test differs:
  // it becomes on_tag, still with partner -1.
  EXPECT_EQ(l.Items()[1].tag_type, unique_tag);
  EXPECT_EQ(l.IndexOf(l.Items()[2]), 2);
}

// Repeated tags: every item takes the first tag of its key of the other
// kind; a key with one kind only gets types but no partners.
TEST(TagFileItems, PartnersOfRepeatedTags) {
  KEEP_LIST(l);
  for (const char16_t* t : {u"<a>", u"<c>", u"<a>", u"</a>", u"< /a>", u"<c>", u"</a>"}) l.ParseATagItem(t);
  // Items 0 and 2 both point at 3, the first closing tag, and 3, 4 and 6 all point back at 0, so
  // partner links need not be mutual. "< /a>" has the same key despite its space.
  l.CheckTagPartners();
  const std::vector<std::pair<TTag_OnOffUnique, int32_t>> want = {
      {on_tag, 3}, {on_tag, -1}, {on_tag, 3}, {off_tag, 0}, {off_tag, 0}, {on_tag, -1}, {off_tag, 0}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(l.Items()[i].tag_type, want[i].first) << i;
    EXPECT_EQ(l.Items()[i].partner, want[i].second) << i;
  }
}

// Partners past 32,767 are kept in memory; the swap file, whose partner
// field has 16 bits, refuses such a list instead of wrapping it.
TEST(TagFileItems, PartnersBeyondSixteenBits) {
  TempDir dir;
  const std::u16string saved = rt::TempFolder();
  rt::SetTempFolder(dir.Folder());
  KEEP_LIST(l);
  // Fills indexes 0 to 32999 with distinct tags, which puts "<a>" at 33000 and "</a>" at 33001,
  // both above 32,767.
  for (int i = 0; i < 33000; ++i) l.ParseATagItem(u"<t" + rt::Utf8ToUtf16(std::to_string(i)) + u">");
  l.ParseATagItem(u"<a>");
  l.ParseATagItem(u"</a>");
  l.CheckTagPartners();
  EXPECT_EQ(l.Items()[33000].partner, 33001);
  EXPECT_EQ(l.Items()[33001].partner, 33000);
  EXPECT_FALSE(l.SavedToTempfile());
  KEEP_LIST(back);
  EXPECT_FALSE(back.LoadFromTempFile());  // nothing half-written
  rt::SetTempFolder(saved);
}

TEST(TagFileReading, FilesInEveryEncoding) {
  TempDir dir;
  // UTF-16 big-endian with a byte-order mark, a comment, quotes around a
  // comma, and a line separator.
  std::u16string text = u"; a comment, with a comma\r\n<a> /description \"x, y\",<b>\n\n<c>";
  std::string be = "\xFE\xFF";
  for (char16_t c : text) {
    be.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c & 0xFF));
  }
  dir.Write("be.txt", be);
  KEEP_LIST(l);
  ASSERT_TRUE(l.ReadFromUserSpecifiedFile(rt::Utf8ToUtf16(dir.File("be.txt"))));
  // The comment line gives no item, and its comma splits nothing. A comma outside quotes starts
  // the next item; the quoted one stays in the description.
  ASSERT_EQ(l.Count(), 3u);
  EXPECT_EQ(l.Items()[0].description, u"x, y");
  EXPECT_EQ(l.Items()[2].tag, u"<c>");

  // 8-bit text in the list's code page.
  dir.Write("ansi.txt", "<\xE9t\xE9>\n");
  KEEP_LIST(a);
  ASSERT_TRUE(a.ReadFromUserSpecifiedFile(rt::Utf8ToUtf16(dir.File("ansi.txt"))));
  ASSERT_EQ(a.Count(), 1u);
  EXPECT_EQ(a.Items()[0].tag, u"<\u00E9t\u00E9>");

  // A NUL byte: the question is answered "no" and nothing is parsed.
  dir.Write("hole.txt", std::string("<a>\n<b>\0<c>", 11));
  KEEP_LIST(h);
  // Declining still returns true, unlike the missing file below, so a caller has to look at
  // Count() to see that nothing came in.
  EXPECT_TRUE(h.ReadFromUserSpecifiedFile(rt::Utf8ToUtf16(dir.File("hole.txt"))));
  EXPECT_EQ(h.Count(), 0u);

  EXPECT_FALSE(h.ReadFromUserSpecifiedFile(rt::Utf8ToUtf16(dir.File("missing.txt"))));
}

// ---- entities -----------------------------------------------------------------

TEST(Entities, ReplacementFollowsTheRules) {
  TEntityRecList table;
  table.LoadUpDefaults();
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"&#x41;", u"A"},
      {u"&#65", u"A"},
      {u"&#65;B", u"AB"},
      {u"&#X41;", u"&#X41;"},          // capital X: not a reference
      {u"&gt ", u"&gt "},              // a space instead of ";" does not match "&gt;"
      {u"&GT;", u">"},                 // case is ignored
      {u"a&lt;b&ast;", u"a<b*"},
      {u"&#0;", u"&#0;"},
      {u"&#x1F600;", u"\U0001F600"},   // above U+FFFF: a surrogate pair
      {u"&#x110000;", u"&#x110000;"},  // beyond Unicode: left as it is
      {u"&#xD800;", u"&#xD800;"},
      {u"&#99999999999999999999;", u"&#99999999999999999999;"},
      {u"x&", u"x&"},                  // "&" at the very end is kept
      {u"&unknown; &", u"&unknown; &"},
  };
  // A numeric reference is replaced even when the text ends before its ";", as in "&#65", but a
  // named one has to match in full. U+1F600 lies 0xF600 above 0x10000, which splits into the
  // surrogates D83D and DE00. The input is repeated in UTF-8 so that a failure shows which case it
  // was.
  for (const auto& c : cases) EXPECT_EQ(ReplaceEntities(c.in, table), c.out) << rt::Utf16ToUtf8(c.in);

  std::u16string buf = u"&gt;&gt;xyz";
  buf.push_back(0);
  // The length passed leaves out the terminator. Each "&gt;" shrinks from four units to one, so 11
  // units become 5, and the check of buf below includes the new terminator at index 5.
  const size_t n = ReplaceEntitiesInPlace(buf.data(), buf.size() - 1, table);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(buf.substr(0, 6), std::u16string(u">>xyz\0", 6));
  // This is the table that EntityTable() gives, not the local one; it holds three entries although
  // this test loaded nothing into it.
  EXPECT_EQ(EntityTable().Count(), 3u);
}

TEST(Entities, FileReplacesTheTable) {
  TempDir dir;
  dir.Write("html_entities.txt", "&eacute;\t233\n&copy; \xA9\n; comment\nbogus 1\n&zero; 0\n");
  TEntityRecList table;
  table.LoadUpDefaults();
  ASSERT_TRUE(table.LoadedFromFile(rt::Utf8ToUtf16(dir.File("html_entities.txt"))));
  // The comment and the line without an entity add nothing. The defaults are gone as well, so
  // "&gt;" stays unreplaced further down.
  ASSERT_EQ(table.Count(), 3u);
  EXPECT_EQ(table[0].human, u"&eacute;");
  EXPECT_EQ(table[0].char_num, 233);
  EXPECT_EQ(table[0].len, 8);
  EXPECT_EQ(table[1].char_num, 0xA9);  // the character itself
  EXPECT_EQ(table[2].char_num, 0);  // 0 never replaces
  EXPECT_EQ(ReplaceEntities(u"caf&eacute; &gt; &zero;", table), u"caf\u00E9 &gt; &zero;");
  EXPECT_FALSE(table.LoadedFromFile(rt::Utf8ToUtf16(dir.File("none.txt"))));
}

TEST(HtmlText, EscapingAndColouredTags) {
  EXPECT_EQ(HtmlEscaped(u"a<b>&\"c\\ \u00E9\u0100"), u"a&lt;b&gt;&amp;&quot;c&#92; &#233;\u0100");
  // The colour has red in its low byte, so 0x0000FF is written as #FF0000. "<z" has no closing
  // bracket and is copied without escaping or colour.
  EXPECT_EQ(TagsAsColouredHtml(u"x <w NN1>y <z", 0x0000FF),
            u"x <font color = \"#FF0000\">&lt;w NN1&gt;</font>y <z");
}

}  // namespace
}  // namespace qs
