/*
 * Checks the passes that find tags, text markers and sentence ends in a chunk of text. A chunk is
 * two parallel arrays, the units and one kind for each; a pass reads them and rewrites the kinds,
 * and in some cases the text as well. Tag lists have to be filled and then prepared before a
 * buffer is checked against them, while markers and other settings come in through RefreshFrom.
 * Where the work can be done by scanning, on threads or in stages, the result is compared with
 * that of a plain walk or a single pass over the same input.
 */
#include "reader/TagHandler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "reader/TagDisplay.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// The member text has to be declared before kinds: members are set up in that order, and the size
// of kinds is taken from text after the parameter was moved into it. The two extra zero kinds
// leave room for a look at the unit after the last one.
struct Chunk {
  std::u16string text;
  std::vector<uint16_t> kinds;
  explicit Chunk(std::u16string t) : text(std::move(t)), kinds(text.size() + 2, 0) {
    rt::GetCharKindsW(text.data(), text.size(), kinds.data());
  }
  size_t n() const { return text.size(); }
};

settings::TIgnore_tag_type AngleBrackets() {
  settings::TIgnore_tag_type t{};
  t.start_symbol[0] = u'<';
  t.end_symbol[0] = u'>';
  return t;
}

// Slots are numbered from 14, so slot 17 is element 3. The copy takes the units of text alone and
// the terminating zero comes from the cleared record, so text has to be shorter than m.text.
void SetMarker(TTagHandlerSettings& s, int slot, const std::u16string& text) {
  settings::TStandardTextMarkerRec m{};
  std::memcpy(m.text, text.data(), text.size() * 2);
  std::memcpy(&s.text_settings.standard_markers[slot - 14], &m, sizeof m);
}

TStoredTagRec Tag(const std::u16string& text, const std::u16string& description = u"") {
  TStoredTagRec r;
  r.tag = text;
  r.description = description;
  return r;
}

// GoogleTest builds the fixture anew for each test, so tags, settings and pointers given to h in
// one test do not reach the next.
class TagHandlerTest : public ::testing::Test {
 protected:
  TTextTagHandler h{0x0409, 1252, AngleBrackets()};
};

// A full stop before a letter that is not lower case ends a sentence, so "Dr." counts as an end.
// In the last case the "!" at 3 looks past the closing tag, the "?" and the opening tag to the Y,
// which makes it an end. The search resumes after that Y, so the "?" at 8 is no second end, while
// the full stop at 20 is reached later and gets its own.
TEST_F(TagHandlerTest, AutomaticSentenceEnds) {
  struct Case {
    std::u16string text;
    std::vector<size_t> ends;
  } cases[] = {
      {u"Dr. Smith", {2}},
      {u"3.14", {}},
      {u"e.g. the", {}},
      {u"the end.   ", {7}},
      {u"<p class=x. Y> z", {}},
      {u"Really?! No", {6}},
      {u"\u3002\u4E00", {0}},  // ideographic full stop before a letter without case
      {u"a.\u00E9t\u00E9", {}},
      // A tag right after a sentence end is still a tag: its full stop ends
      // no sentence.
      {u"a. <b c.>\n", {1}},
      {u"a. <b c.> D", {1}},
      // One end, whatever mark-up stands around it: a full stop after a
      // closing tag belongs to the end before the tag.
      {u"Values 0,1,..,15</code>. The cat", {11}},
      {u"sat.</p>. Then", {3}},
      {u"end</b>. Next", {7}},
      {u"Wow!</i>? <b>Yes</b>. No", {3, 20}},
  };
  for (auto& c : cases) {
    Chunk ch(c.text);
    const int32_t n = h.AutoMarkSentenceEnds(ch.text.data(), ch.kinds.data(), ch.n(), 100);
    std::vector<size_t> got;
    for (size_t i = 0; i < ch.n(); ++i)
      if (ch.kinds[i] == kKindSentenceEnd) got.push_back(i);
    EXPECT_EQ(got, c.ends) << rt::Utf16ToUtf8(c.text);
    EXPECT_EQ(n, static_cast<int32_t>(c.ends.size()));
  }
  // 8-bit text: "." "!" "?" only.
  std::string a = "Yes! Go.";
  std::vector<uint16_t> k(a.size() + 2, 0);
  rt::GetCharKindsA(a.data(), a.size(), 1252, k.data());
  // The last full stop has no letter after it: running into the end of the chunk counts as a
  // sentence end too.
  EXPECT_EQ(h.AutoMarkSentenceEnds(a.data(), k.data(), a.size(), 100), 2);
  EXPECT_EQ(k[3], kKindSentenceEnd);
}

// The automatic sentence ends as a plain walk over every unit finds them:
// the reference the scanning search must agree with.
template <class C>
std::vector<size_t> SentenceEndsByWalking(const C* text, const uint16_t* kinds, size_t count, size_t limit) {
  // Goes through the unsigned type so that an 8-bit unit such as 0xE9 becomes 0x00E9 and not
  // 0xFFE9 where char is signed.
  const auto unit = [](C c) { return static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(c)); };
  const auto ender = [](char16_t c) {
    if (c == u'.' || c == u'!' || c == u'?') return true;
    if (sizeof(C) == 1) return false;
    for (char16_t e : std::u16string(u"\u0589\u06D4\u061F\u1362\u1367\u1803\u1809\u203C\u2047\u2048\u2049\u203D"
                                     u"\u2E2E\u3002\uFE52\uFE56\uFE57\uFF01\uFF0E\uFF1F\uFF61"))
      if (c == e) return true;
    return false;
  };
  // A digit straight after rules out these enders alone, as in 3.14. A "!" or "?" before a digit
  // still goes on to the look-ahead.
  const auto full_stop = [](char16_t c) {
    return std::u16string(u".\u0589\u06D4\u1362\u1803\u1809\u3002\uFE52\uFF0E\uFF61").find(c) != std::u16string::npos;
  };
  // Works on a copy, so the caller can hand the same kinds to the search under test. One entry
  // beyond count is copied, so kinds has to hold at least count + 1.
  std::vector<uint16_t> k(kinds, kinds + count + 1);
  std::vector<size_t> ends;
  bool in_tag = false;
  size_t tag_start = 0, i = 0;
  while (i < count) {
    const char16_t c = unit(text[i]);
    if (in_tag) {
      if (c == u'>') {
        in_tag = false;
        ++i;
        continue;
      }
      // With a limit of 3 and a "<" at 10, units 11 and 12 are skipped, and a ">" at 13 still
      // closes the tag because that test comes first. Another unit at 13 gives the tag up and is
      // handled as text. The skipped units are not looked at again, so an ender among them is
      // passed over.
      if (i - tag_start < limit) {
        ++i;
        continue;
      }
      in_tag = false;
    }
    if (c == u'<') {
      in_tag = true;
      tag_start = i++;
      continue;
    }
    if (!ender(c) || (full_stop(c) && i + 1 < count && (k[i + 1] & rt::C1_DIGIT))) {
      ++i;
      continue;
    }
    bool ends_here = false, la_tag = false;
    size_t la_start = 0, letter = count;
    // Looks past tags, spaces and punctuation to the letter that decides. Running off the chunk
    // leaves letter at count, which also stops the outer walk.
    for (size_t j = i + 1;; ++j) {
      if (j >= count) {
        ends_here = true;
        break;
      }
      const char16_t cj = unit(text[j]);
      if (la_tag) {
        if (cj == u'>') {
          la_tag = false;
          continue;
        }
        if (j - la_start < limit) continue;
        la_tag = false;
      }
      if (cj == u'<') {
        la_tag = true;
        la_start = j;
        continue;
      }
      // A unit of kind 0 settles that the sentence ends; the step to the next letter just fixes
      // where the walk resumes.
      if (k[j] == 0) {
        while (j < count && !(k[j] & rt::C1_ALPHA)) ++j;
        letter = j;
        ends_here = true;
        break;
      }
      if (!(k[j] & rt::C1_ALPHA)) continue;
      letter = j;
      // Letters without case, such as U+4E00, count like capitals here.
      ends_here = !(k[j] & rt::C1_LOWER);
      break;
    }
    // Moves on by a single unit, so the next full stop looks ahead afresh. A run of n full stops
    // before a lower case letter costs n look-aheads in this walk, which is why the long run
    // further down is not compared with it.
    if (!ends_here) {
      ++i;
      continue;
    }
    // One end: what lies up to the letter the look-ahead stopped at goes with it.
    k[i] = kKindSentenceEnd;
    ends.push_back(i);
    i = letter + 1;
  }
  return ends;
}

template <class C>
std::vector<size_t> MarkedEnds(const std::vector<uint16_t>& kinds, size_t count) {
  std::vector<size_t> got;
  for (size_t i = 0; i < count; ++i)
    if (kinds[i] == kKindSentenceEnd) got.push_back(i);
  return got;
}

TEST_F(TagHandlerTest, SentenceEndsAgreeWithAWalkOverEveryUnit) {
  // Random chunks of the units that matter (enders, tags, digits, both
  // cases, letters without case, units above the enders' range), long enough
  // for the vector steps, with tag spans of 0, 1, 3 and 100.
  const std::u16string alphabet = u"..!?<<>>aaB1  \u3002\u0589\u0600\u4E00\uFF61x";
  const std::string alphabet8 = "..!?<<>>aaB1  x";
  uint32_t seed = 12345;
  // A fixed seed gives the same chunks on each run. The low bits of this kind of generator repeat
  // after few steps, so they are shifted away before remainders are taken.
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 400; ++round) {
    const size_t len = next() % 300;
    const size_t limit = std::vector<size_t>{0, 1, 3, 100}[round % 4];
    std::u16string w;
    std::string a;
    for (size_t i = 0; i < len; ++i) {
      w.push_back(alphabet[next() % alphabet.size()]);
      a.push_back(alphabet8[next() % alphabet8.size()]);
    }
    Chunk cw(w);
    // The expected ends are worked out first because the call below overwrites the kinds they
    // depend on.
    const std::vector<size_t> want = SentenceEndsByWalking(cw.text.data(), cw.kinds.data(), cw.n(), limit);
    EXPECT_EQ(h.AutoMarkSentenceEnds(cw.text.data(), cw.kinds.data(), cw.n(), static_cast<int32_t>(limit)),
              static_cast<int32_t>(want.size()));
    EXPECT_EQ(MarkedEnds<char16_t>(cw.kinds, cw.n()), want) << rt::Utf16ToUtf8(w) << " span " << limit;

    std::vector<uint16_t> ka(a.size() + 2, 0);
    rt::GetCharKindsA(a.data(), a.size(), 1252, ka.data());
    const std::vector<size_t> want8 = SentenceEndsByWalking(a.data(), ka.data(), a.size(), limit);
    h.AutoMarkSentenceEnds(a.data(), ka.data(), a.size(), static_cast<int32_t>(limit));
    EXPECT_EQ(MarkedEnds<char>(ka, a.size()), want8) << a << " span " << limit;
  }
}

TEST_F(TagHandlerTest, ALongRunOfFullStopsLooksAheadOnce) {
  // Each full stop before the lower case letter would look ahead to it.
  Chunk c(std::u16string(400000, u'.') + u"a. B");
  // The 400000 full stops all lead to the lower case a at index 400000, so none of them is an end.
  // The one at 400001 stands before B and is.
  EXPECT_EQ(h.AutoMarkSentenceEnds(c.text.data(), c.kinds.data(), c.n(), 100), 1);
  EXPECT_EQ(c.kinds[400001], kKindSentenceEnd);
}

TEST_F(TagHandlerTest, TextMarkersAreCountedAndMarked) {
  TTagHandlerSettings s;
  SetMarker(s, 15, u"auto");
  SetMarker(s, 17, u"</p>");
  SetMarker(s, 20, u"<s n=#>");
  h.RefreshFrom(s, nullptr);
  EXPECT_TRUE(h.ArrayOfTextMarkers()[1].auto_process);
  // This position counts from 1: the # is the sixth unit of the marker. The five units before it
  // are the part compared literally, and the ">" after it is kept as the end.
  EXPECT_EQ(h.ArrayOfTextMarkers()[6].tag_wildcard_pos, 6);
  EXPECT_EQ(h.ArrayOfTextMarkers()[6].tag_comparison_length, 5);
  EXPECT_EQ(h.ArrayOfTextMarkers()[6].tag_end, u">");

  // One counter for each slot from 14 to 21. The handler is given the address, so the array has to
  // outlive the check.
  int32_t counters[8] = {};
  h.SetArrayOfTextMarkersFoundPtr(counters);
  Chunk c(u"<s n=12>One.</p> Two.</p> Three</p><s n=x>");
  h.CheckBufferForTextMarkerTags(c.text.data(), c.kinds.data(), c.n(), 100);
  EXPECT_EQ(counters[17 - 14], 3);
  // The first unit of a marker ends in its slot number, 17 being 0x11 and 20 being 0x14. The units
  // after it get kKindMarker, so a marker can be told from one that follows it directly.
  EXPECT_EQ(c.kinds[12], 0x8811);
  EXPECT_EQ(c.kinds[13], kKindMarker);
  EXPECT_EQ(c.kinds[15], kKindMarker);
  EXPECT_EQ(counters[20 - 14], 1);  // the second section start has no digits
  EXPECT_EQ(c.kinds[0], 0x8814);
  EXPECT_EQ(c.kinds[7], kKindMarker);
  EXPECT_EQ(c.kinds[8], 0x301);     // "O" after the marker
  EXPECT_EQ(counters[15 - 14], 2);  // "One." and "Two." end sentences
  EXPECT_EQ(c.kinds[11], kKindSentenceEnd);
  EXPECT_EQ(c.text.substr(0, 8), u"<s n=12>");  // the text is unchanged
}

// A wildcard marker that fails to match where its literal beginning stands
// (a near miss) does not end the search: the markers after it are found.
TEST_F(TagHandlerTest, WildcardMarkersAfterANearMissAreFound) {
  TTagHandlerSettings s;
  SetMarker(s, 17, u"[p#]");
  h.RefreshFrom(s, nullptr);
  int32_t counters[8] = {};
  h.SetArrayOfTextMarkersFoundPtr(counters);
  struct Case {
    std::u16string text;
    std::vector<size_t> starts;  // where the markers found begin
  } cases[] = {
      {u"a [p12] b [p] c [p7] d", {2, 16}},
      {u"[p] [px [p7]", {8}},
      {u"[p] [p]", {}},
  };
  for (const Case& c : cases) {
    Chunk ch(c.text);
    h.CheckBufferForTextMarkerTags(ch.text.data(), ch.kinds.data(), ch.n(), 100);
    std::vector<size_t> starts;
    for (size_t i = 0; i < ch.n(); ++i)
      if (ch.kinds[i] == 0x8811) starts.push_back(i);
    EXPECT_EQ(starts, c.starts) << rt::Utf16ToUtf8(c.text);
    // The counters are not cleared between the cases, so 2, 1 and 0 come out in turn only if each
    // check starts counting from zero.
    EXPECT_EQ(counters[17 - 14], static_cast<int32_t>(c.starts.size()));
  }
}

TEST_F(TagHandlerTest, KeptTagsGetTheirIndexKinds) {
  for (const char16_t* t : {u"<a>", u"<b>", u"<p*>"}) h.Add(Tag(t));
  h.PrepareKeepTags();
  const TextTagRec& p = h.ArrayOfTagfileTags()[2];
  // The * and the ">" after it are dropped and the beginning alone is compared, which is why the
  // wildcard tag below takes <pre> as well as <p class=x>.
  EXPECT_EQ(p.compare_stringW, u"<p");
  EXPECT_FALSE(p.has_tag_wildcards);
  EXPECT_EQ(h.TagStarterChars(ttho_keep), u"<");

  Chunk c(u"<b>x<a> <p> <p class=x> <pre> <pX");
  h.CheckBufferForTagFileMarkup(ttho_keep, false, c.text.data(), c.kinds.data(), 100, 0, c.n());
  // The last digit is the place in the tag list counted from 1: <a> gives 0x801, <b> gives 0x802
  // and the wildcard tag 0x803.
  EXPECT_EQ(c.kinds[0], 0x802);
  EXPECT_EQ(c.kinds[2], 0x802);
  EXPECT_EQ(c.kinds[3], 0x302);
  EXPECT_EQ(c.kinds[4], 0x801);
  for (size_t i = 8; i <= 10; ++i) EXPECT_EQ(c.kinds[i], 0x803);    // <p>
  for (size_t i = 12; i <= 22; ++i) EXPECT_EQ(c.kinds[i], 0x803);   // <p class=x>
  for (size_t i = 24; i <= 28; ++i) EXPECT_EQ(c.kinds[i], 0x803);   // <pre>
  EXPECT_NE(c.kinds[31], 0x803);  // "<pX" has no ">": not a tag
  EXPECT_EQ(c.text, u"<b>x<a> <p> <p class=x> <pre> <pX");

  // A tag longer than the span limit is untouched.
  Chunk longer(u"<p class=abcdefgh>");
  // The tag is 18 units long against a limit of 10.
  h.CheckBufferForTagFileMarkup(ttho_keep, false, longer.text.data(), longer.kinds.data(), 10, 0, longer.n());
  EXPECT_EQ(longer.kinds[0], rt::CharKindW(u'<'));
}

TEST_F(TagHandlerTest, SectionStartsAreRecorded) {
  h.Add(Tag(u"<div*>", u"section"));
  h.Add(Tag(u"<b>"));
  h.PrepareKeepTags();
  EXPECT_TRUE(h.HasSectionTags);
  TSectionStartsList starts;
  h.SetBufsSectionStarts(&starts);
  h.FileBytePos = 1000;
  Chunk c(u"x<div id=2> <b> <div>");
  h.CheckBufferForTagFileMarkup(ttho_keep, true, c.text.data(), c.kinds.data(), 100, 1, c.n());
  ASSERT_EQ(starts.Count(), 2u);
  // Without ChunkPlaces the position is two bytes for each unit before the tag, plus FileBytePos,
  // plus 2: index 1 gives 1004 and index 16 gives 1034.
  EXPECT_EQ(starts[0].byte_position, 2 * 1 + 1000 + 2);
  EXPECT_EQ(starts[0].text, u"<div id=2>");
  EXPECT_EQ(starts[1].byte_position, 2 * 16 + 1000 + 2);
  EXPECT_NE(c.kinds[12], 0x802);  // only media and section tags when storing
}

// Given the chunk's places (a UTF-8 text here), a section start is kept at
// the byte of the file where its tag begins.
TEST_F(TagHandlerTest, SectionStartsOfUtf8TextAreAtTheirBytes) {
  h.Add(Tag(u"<div*>", u"section"));
  h.PrepareKeepTags();
  TSectionStartsList starts;
  h.SetBufsSectionStarts(&starts);
  h.FileBytePos = 1000;
  Chunk c(u"caf\u00e9 \u20ac<div> \U0001F600<div>");
  TTextPlaces places;
  places.SetUtf8(1000, c.text.data(), static_cast<int32_t>(c.n()));
  h.ChunkPlaces = &places;
  h.CheckBufferForTagFileMarkup(ttho_keep, true, c.text.data(), c.kinds.data(), 100, 0, c.n());
  // The places are local while h belongs to the fixture, so the pointer is taken back before it
  // can dangle.
  h.ChunkPlaces = nullptr;
  ASSERT_EQ(starts.Count(), 2u);
  // The accented word takes 5 bytes, the space 1 and the euro sign 3, so the first tag is at 1009.
  // The tag itself, a space and a four-byte character bring the second to 1019, although that
  // character is two units in the chunk.
  EXPECT_EQ(starts[0].byte_position, 1000 + 5 + 1 + 3);
  EXPECT_EQ(starts[1].byte_position, 1000 + 9 + 5 + 1 + 4);
}

TEST_F(TagHandlerTest, ExcludedElementsAreBlanked) {
  h.ExcludeTagList().Add(Tag(u"<script>*</script>"));
  h.ExcludeTagList().Add(Tag(u"<br/>"));
  h.PrepareExcludeTags();
  const TextTagRec& s = h.ArrayOfTagFileExcludeTags()[0];
  // A * between two literal parts splits the tag into a beginning and an end, and what lies
  // between them goes too.
  EXPECT_TRUE(s.delete_all_middle);
  EXPECT_EQ(s.compare_stringW, u"<script>");
  EXPECT_EQ(s.compare_string_restW, u"</script>");

  Chunk c(u"a<script>var x;</script>b<br/>c");
  h.CheckBufferForTagFileMarkup(ttho_exclude, false, c.text.data(), c.kinds.data(), 100, 0, c.n());
  // The element is overwritten with spaces, not cut out, so later units keep their index. Its
  // start tag has 8 units, the contents 6 and the end tag 9, which makes 23.
  EXPECT_EQ(c.text, u"a" + std::u16string(23, u' ') + u"b     c");
  EXPECT_EQ(c.kinds[1], kKindTag);
  EXPECT_EQ(c.kinds[23], kKindTag);
  EXPECT_EQ(c.kinds[24], 0x382);

  Chunk open(u"a<script>var x;");
  h.CheckBufferForTagFileMarkup(ttho_exclude, false, open.text.data(), open.kinds.data(), 100, 0, open.n());
  // With no end tag in the chunk the whole element stays, its start tag included.
  EXPECT_EQ(open.text, u"a<script>var x;");
}

TEST_F(TagHandlerTest, TranslationResumesAfterTheReplacement) {
  TTagsToTranslateList tr(0x0409, 1252);
  tr.Add({u'y', 0x382, u"x"});
  tr.Add({u'\u00E9', 0x302, u"&eacute;"});
  h.PrepareTranslationTags(tr);
  std::u16string text = u"xx &eacute;&eacute; x";
  Chunk c(text);
  // Only the first 19 characters are the chunk: the last "x" lies beyond it.
  EXPECT_EQ(h.CheckBufferForTranslationTags(c.text.data(), c.kinds.data(), 19), 4);
  // A replacement shorter than its source is padded: the accented letter goes to 3 with the kind
  // from the list, and the other 7 units become spaces of kind kKindTag. The second entity, at 11,
  // follows directly and is still found. Two of these and two x make the count of 4.
  EXPECT_EQ(c.text, u"yy \u00E9       \u00E9        x");
  EXPECT_EQ(c.kinds[3], 0x302);
  EXPECT_EQ(c.kinds[4], kKindTag);

  std::string a = "xx";
  std::vector<uint16_t> k(4, 0);
  // The kinds are all zero here and both letters are still replaced, so the match goes by the
  // text.
  EXPECT_EQ(h.CheckBufferForTranslationTags(a.data(), k.data(), 2), 2);
  EXPECT_EQ(a, "yy");
}

TEST_F(TagHandlerTest, UnwantedTags) {
  {
    Chunk c(u"a <b> <123456789AB> <<x>");
    h.BlankUnwantedTags(u'<', u'>', c.text.data(), c.kinds.data(), c.n(), 10);
    // The long tag has 13 units, over the limit of 10, and is kept. In <<x> the tag begins at the
    // nearer "<", so the first one stays as text.
    EXPECT_EQ(c.text, u"a     <123456789AB> <   ");
  }
  {
    Chunk c(u"a <b. C> d");
    c.kinds[4] = kKindSentenceEnd;
    // Copied after the sentence end is set and before anything is marked, so both calls start from
    // the same chunk.
    Chunk d = c;
    h.MarkUnwantedTags(u'<', u'>', c.text.data(), c.kinds.data(), c.n(), 100);
    EXPECT_EQ(c.text[2], kMarkedTagStart);
    EXPECT_EQ(c.text[7], kMarkedTagEnd);
    EXPECT_EQ(c.kinds[4], kKindTag);
    // Blanking takes the same tags as marking: the sentence end inside
    // does not keep it from being a tag.
    h.BlankUnwantedTags(u'<', u'>', d.text.data(), d.kinds.data(), d.n(), 100);
    EXPECT_EQ(d.text, u"a        d");
    EXPECT_EQ(d.kinds[4], kKindTag);
  }
}

// Unwanted tags looked for in parts (on threads) leave a chunk as one pass
// does: tags that cross a part's end, unclosed starts, tags met already and
// sentence ends inside a tag.
TEST(UnwantedTagsInParts, LeaveTheChunkAsOnePass) {
  std::mt19937 random(11);
  // Half of the choices are brackets, which makes nested and unclosed starts frequent.
  const char16_t units[] = {u'a', u'b', u' ', u'<', u'>', u'.', u'<', u'>'};
  std::u16string text(300000, u' ');
  std::vector<uint16_t> kinds(text.size(), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = units[random() % 8];
    const uint32_t r = random() % 100;
    kinds[i] = r == 0 ? kKindTag : r == 1 ? kKindSentenceEnd : 0x302;
  }
  // Joins its threads before returning, since the parts work on buffers that are compared soon
  // after the call.
  const TTextTagHandler::TPartRunner on_threads = [](size_t n, const std::function<void(size_t)>& part) {
    std::vector<std::thread> threads;
    for (size_t j = 0; j < n; ++j) threads.emplace_back(part, j);
    for (std::thread& t : threads) t.join();
  };
  TTextTagHandler h(0x0409, 1252);
  for (const bool mark : {false, true}) {
    for (const int32_t span : {6, 40, 1000}) {
      std::u16string one_text = text;
      std::vector<uint16_t> one_kinds = kinds;
      TTextTagHandler::UnwantedUnits<char16_t>(mark, u'<', u'>', one_text.data(), one_kinds.data(), one_text.size(),
                                               span);
      // Guards the comparisons below: had the single pass changed nothing, parts that did nothing
      // would agree with it.
      ASSERT_NE(one_text, text);
      for (const size_t parts : {size_t{2}, size_t{3}, size_t{4}}) {
        std::u16string t = text;
        std::vector<uint16_t> k = kinds;
        if (mark)
          h.MarkUnwantedTags(u'<', u'>', t.data(), k.data(), t.size(), span, parts, on_threads);
        else
          h.BlankUnwantedTags(u'<', u'>', t.data(), k.data(), t.size(), span, parts, on_threads);
        EXPECT_TRUE(t == one_text && k == one_kinds) << mark << " " << span << " " << parts;
      }
      // 8-bit text the same way.
      std::string a(text.begin(), text.end());
      // The units drawn are all ASCII, so narrowing them to bytes loses nothing and the same kinds
      // still fit.
      std::string one_a = a;
      std::vector<uint16_t> one_ak = kinds, ak = kinds;
      TTextTagHandler::UnwantedUnits<char>(mark, '<', '>', one_a.data(), one_ak.data(), one_a.size(), span);
      if (mark)
        h.MarkUnwantedTags(u'<', u'>', a.data(), ak.data(), a.size(), span, 3, on_threads);
      else
        h.BlankUnwantedTags(u'<', u'>', a.data(), ak.data(), a.size(), span, 3, on_threads);
      EXPECT_TRUE(a == one_a && ak == one_ak) << mark << " " << span;
    }
  }
}

// The automatic end of sentence walked in parts marks what one walk over
// the chunk marks: tags near the cuts, ends before tags, lower case after a
// full stop, a "<" with no ">" within the span, numbers and other enders.
TEST(SentenceEndParts, PartsMarkAsOneWalk) {
  const std::vector<std::u16string> pieces = {
      u"The cat sat. ", u"e.g. the dog ", u"end. <b>Next ", u"<a. b> c ", u"pi is 3.14 ", u"wait... what ",
      u"Yes!! No?? ",   u"etc. and so ",  u"<open. ",       u"x\u3002Y ",  u"A. <i>b</i>. C ",
      u"word ",         u"Mr. Smith ",    u"(quoted.) Then ", u"<<>>. ",   u"so. . . Then ", u"ok.) !? Go ",
      u"z"};
  std::mt19937 rng(7);
  std::u16string base;
  while (base.size() < 3000) base += pieces[rng() % pieces.size()];
  const TTextTagHandler::TPartRunner on_threads = [](size_t n, const std::function<void(size_t)>& part) {
    std::vector<std::thread> threads;
    for (size_t j = 0; j < n; ++j) threads.emplace_back(part, j);
    for (std::thread& t : threads) t.join();
  };
  // The text shifted a unit at a time, so that the cuts fall everywhere.
  for (size_t shift = 0; shift < 48; ++shift) {
    const std::u16string text = std::u16string(shift, u'x') + u" " + base;
    for (const int32_t span : {4, 30, 200}) {
      Chunk one(text);
      // The static call without parts is the reference; both the number of ends and the kinds have
      // to agree with it.
      const int32_t ends = TTextTagHandler::SentenceEnds(one.text.data(), one.kinds.data(), one.n(), span);
      for (const size_t parts : {size_t{3}, size_t{64}}) {
        Chunk c(text);
        EXPECT_EQ(TTextTagHandler::SentenceEnds(c.text.data(), c.kinds.data(), c.n(), span, parts, on_threads, 16),
                  ends);
        EXPECT_TRUE(c.kinds == one.kinds) << shift << " " << span << " " << parts;
      }
    }
  }
  // 8-bit text the same way.
  std::string a;
  // Units above ASCII turn into full stops, so the piece with the ideographic one keeps a sentence
  // end in the 8-bit text.
  for (char16_t u : base) a += u < 0x80 ? static_cast<char>(u) : '.';
  std::vector<uint16_t> one_k(a.size() + 2, 0), k(a.size() + 2, 0);
  for (size_t i = 0; i < a.size(); ++i) one_k[i] = k[i] = Chunk(std::u16string(1, a[i])).kinds[0];
  const int32_t ends8 = TTextTagHandler::SentenceEnds(a.data(), one_k.data(), a.size(), 30);
  // Makes sure there are plenty of ends to compare, as two walks that found none would agree as
  // well.
  EXPECT_GT(ends8, 50);
  EXPECT_EQ(TTextTagHandler::SentenceEnds(a.data(), k.data(), a.size(), 30, 64, on_threads, 16), ends8);
  EXPECT_TRUE(k == one_k);
}

// The marker and unwanted-tag passes stopped at any place and taken on to
// the end leave the chunk as one walk over it: tags that hold a sentence end,
// a second pair inside the first's tags, and
// full stops whose look-ahead runs past the stop.
TEST(DeferredTagWalk, StoppedAnywhereItEndsAsOneWalk) {
  const std::u16string text = u"a <b. Cd> e. F [g <h. I] j> k.. <l m. n> o [p. Q] r <s [t. U] v>. W x";
  for (bool mark : {false, true}) {
    for (int pairs : {1, 2}) {
      for (int32_t span : {4, 9, 30}) {
        TDeferredTagPasses p;
        p.wanted = true;
        p.sentence_ends = true;
        p.span = span;
        p.mark = mark;
        // With one pair just the square brackets form tags and the angle brackets are ordinary
        // text. With two, the text has spans that overlap, as in "[g <h. I] j>", where the order
        // of the pairs matters.
        p.pairs = pairs;
        p.start = {u'[', u'<', 0, 0, 0, 0};
        p.end = {u']', u'>', 0, 0, 0, 0};
        Chunk whole(text);
        const int32_t ends = RunDeferredTagPasses(p, true, whole.text.data(), whole.kinds.data(), whole.n());
        // Both extremes are included: a stop at 0 comes before the first unit, and a stop at the
        // full length asks for everything in the first call and leaves the second with nothing
        // new.
        for (size_t stop = 0; stop <= text.size(); ++stop) {
          Chunk c(text);
          TDeferredTagWalk<char16_t> walk(p, c.text.data(), c.kinds.data(), c.n());
          walk.To(stop);
          walk.To(c.n());
          EXPECT_EQ(walk.SentenceEnds(), ends);
          EXPECT_TRUE(c.text == whole.text && c.kinds == whole.kinds)
              << (mark ? "marked" : "blanked") << ", " << pairs << " pairs, span " << span << ", stopped at " << stop;
        }
      }
    }
  }
}

TEST_F(TagHandlerTest, RefreshClearsListsBeforeReloading) {
  char tmpl[] = "/tmp/qs_handler_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // The temporary folder is set for the whole process, so the old one is remembered here and put
  // back at the end.
  const std::u16string saved = rt::TempFolder();
  rt::SetTempFolder(rt::Utf8ToUtf16(dir));
  {
    TTagsToKeepList keep(0x0409, 1252);
    keep.Add(Tag(u"<k>"));
    ASSERT_TRUE(keep.SavedToTempfile());
  }
  TTagHandlerSettings s;
  s.tag_modified = true;
  s.tags_wanted = 1;
  h.RefreshFrom(s, nullptr);
  ASSERT_EQ(h.Count(), 1u);
  ASSERT_EQ(h.ArrayOfTagfileTags().size(), 1u);
  // With the list file gone, tags left over from the first refresh would show up in the counts
  // below.
  std::remove((dir + "/tags_to_keep.dat").c_str());
  h.RefreshFrom(s, nullptr);
  EXPECT_EQ(h.Count(), 0u);  // a missing file leaves the handler empty
  EXPECT_TRUE(h.ArrayOfTagfileTags().empty());
  rt::SetTempFolder(saved);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(TagHandlerTest, WithinTextSelectionFollowsTheRefresh) {
  TTagHandlerSettings s;
  s.text_selecting_within = true;
  s.cut_start_of_line = 5;
  h.RefreshFrom(s, nullptr);
  EXPECT_TRUE(h.HandlingOnlyPartsOfText);
  Chunk c(u"12345abc\n67890def\n");
  EXPECT_TRUE(h.HandleOnlyPartsOfText(c.text.data(), c.kinds.data(), c.n()));
  // The cut starts again on each line: units 0 to 4 go and, after the line end at 8, units 9 to
  // 13.
  EXPECT_EQ(c.text, u"     abc\n     def\n");
  EXPECT_EQ(c.kinds[9], kKindCutPart);
}

TEST(HitlinerTagHandler, KeepTagsMatchTheMarkedForm) {
  THitlinerTextTagHandler h(0x0409, 1252, AngleBrackets());
  h.Add(Tag(u"<p>"));
  h.Add(Tag(u"<w*>"));
  h.PrepareKeepTags();
  // Marking puts other symbols in place of the angle brackets, so the prepared tags have to be
  // converted too, or they would not match the marked text. The text is marked before it is
  // checked for the same reason.
  h.ConvertToTag_on_in_sw_symbols();
  EXPECT_EQ(h.TagStarterChars(ttho_keep), std::u16string(1, kMarkedTagStart));
  Chunk c(u"a <p> <w NN1>b");
  h.MarkUnwantedTags(u'<', u'>', c.text.data(), c.kinds.data(), c.n(), 100);
  h.CheckBufferForTagFileMarkup(ttho_keep, false, c.text.data(), c.kinds.data(), 100, 0, c.n());
  EXPECT_EQ(c.kinds[2], 0x801);
  EXPECT_EQ(c.kinds[4], 0x801);
  EXPECT_EQ(c.kinds[6], 0x802);
  EXPECT_EQ(c.kinds[12], 0x802);
  // Turns the marked symbols back into angle brackets; the tag starts at index 6 and is 7 units
  // long.
  EXPECT_EQ(TTextTagHandler::Above32PointerToWide(c.text.data() + 6, 7), u"<w NN1>");
}

TEST_F(TagHandlerTest, TagDisplayAndStoredArray) {
  TStoredTagRec r = Tag(u"<w NN1>", u"noun");
  r.foreground_colour = 5;
  r.background_colour = 6;
  h.Add(r);
  h.Add(Tag(u"<b>"));
  h.PrepareKeepTags();
  EXPECT_EQ(h.TagToDisplay(0, true).text, u"<noun>");
  // When the description is not asked for, the part after the space is shown with its closing
  // bracket.
  EXPECT_EQ(h.TagToDisplay(0, false).text, u"NN1>");
  EXPECT_EQ(h.TagToDisplay(0, false).background, 6);
  EXPECT_EQ(h.TagToDisplay(1, true).textA, "<b>");
  // The index runs from 0, so 2 is one past the two tags and nothing is found.
  EXPECT_FALSE(h.TagToDisplay(2, true).found);
  EXPECT_EQ(h.TagfileTagsAsStoredArray().size(), 2u);
}

// A saved tag shown without a handler: the same texts as the handler's.
TEST_F(TagHandlerTest, SavedTagDisplayRecordAndShownText) {
  TStoredTagRec r = Tag(u"<w  NN1 x>", u"noun");
  r.foreground_colour = 5;
  r.background_colour = 6;
  const TTagDisplayRec d = TagRecToDisplayRec(r);
  EXPECT_EQ(d.description, u"<noun>");
  EXPECT_EQ(d.tag_first_part, u"<w");
  // Two spaces in a row separate just once, and the second part stops at the next space, so the x>
  // is left out.
  EXPECT_EQ(d.tag_second_part, u"NN1");
  const struct {
    TStoredTagRec tag;
    bool use_description;
    std::u16string shown;
  } cases[] = {{r, true, u"<noun>"}, {r, false, u"NN1"}, {Tag(u"<b>"), true, u"<b>"}, {Tag(u"<b>"), false, u"<b>"},
               {Tag(u"<p \u00e9t\u00e9>"), false, u"\u00e9t\u00e9>"}};
  for (const auto& c : cases) {
    // The number counts from 1 here, unlike the index of TagToDisplay, and 0 finds nothing. With
    // true after it the wide text is filled and textA stays empty; with false, textA holds the
    // text in the given code page.
    const TTagDisplay t = TagDisplayTextPointer(TagRecToDisplayRec(c.tag), 1, true, c.use_description);
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.text, c.shown);
    EXPECT_TRUE(t.textA.empty());
  }
  const TTagDisplay eight = TagDisplayTextPointer(TagRecToDisplayRec(Tag(u"<p \u00e9t\u00e9>")), 3, false, false, 1252);
  EXPECT_EQ(eight.textA, "\xE9t\xE9>");
  EXPECT_EQ(TagDisplayTextPointer(d, 2, true, false).background, 6);
  EXPECT_FALSE(TagDisplayTextPointer(d, 0, true, true).found);
}

TEST(TextBlanking, RoutinesOnTextAndKinds) {
  {
    Chunk c(u"U.S.A don't .x");
    BlankOutMidWordPunctuation(c.text.data(), c.kinds.data(), 0x10, 0x104, c.n());
    // The full stops and the apostrophe between two letters become spaces. The full stop before x
    // follows a space, so it is kept.
    EXPECT_EQ(c.text, u"U S A don t .x");
  }
  {
    Chunk c(u"a,b;c");
    BlankOutUnwantedsTest(c.text.data(), c.kinds.data(), 0x10, c.n());
    EXPECT_EQ(c.text, u"a b c");
  }
  {
    Chunk c(u"a1b2c3");
    BlankOutUnwanteds(c.text.data(), c.kinds.data(), c.n(), 2, 0x284, u'#', 2);
    EXPECT_EQ(c.text, u"a#b2c#");
    // Shrinking goes by the kinds and not by the text: the two # signs stand where digits were and
    // go along with the 2. The result is the new length, so just the first 3 units are compared.
    EXPECT_EQ(ShrinkOutUnwanteds(c.text.data(), c.kinds.data(), 0x284, c.n()), 3u);
    EXPECT_EQ(c.text.substr(0, 3), u"abc");
  }
  {
    Chunk c(u"abc x2y 42 def");
    // Takes no text, so numbers are removed by setting their kinds to 0. A word with a digit
    // inside goes as a whole, its letters included: x2y and 42 make 2, while abc and def keep
    // their kinds.
    EXPECT_EQ(RemoveNumbers(c.kinds.data(), c.n()), 2);
    EXPECT_EQ(c.kinds[4], 0);
    EXPECT_EQ(c.kinds[9], 0);
    EXPECT_EQ(c.kinds[0], 0x382);
    EXPECT_EQ(c.kinds[11], 0x382);
  }
}

}  // namespace
}  // namespace qs
