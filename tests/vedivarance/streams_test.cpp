/*
 * Saves lines, tag runs, jump lists, unused-file lists, text lists and whole vedivarance lists to
 * memory streams, reads them back and compares. Other tests build the bytes by hand, or patch
 * saved ones at computed offsets, to try older layouts, cut data and impossible counts; a read
 * that fails must leave its target as it was. SampleLine supplies the filled line that the line
 * and list tests share, and FuzzInput strings the saved forms together for the fuzz entry. The
 * ListStream fixture adds the texts that the lines of a list refer to by number.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "platform/log_writer.h"
#include "tests/support/progress_recorder.h"
#include "tests/vedivarance/fuzz/vedivarance_streams_fuzz_entry.h"
#include "vedivarance/VedivaranceStreams.h"

namespace qs {
namespace {

std::vector<uint8_t> Bytes(TQSMemoryStream& s) { return s.Bytes(); }

// Copies the four bytes instead of casting the address, because the offsets need not be multiples
// of four: with 8-bit texts the count of context words stands at 498. The value is taken in the
// machine's byte order, so F4 01 00 00 reads as 500 on a little-endian machine.
int32_t Int32At(const std::vector<uint8_t>& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

// The word is held by an untyped pointer, so the caller must pass the encoding it was made in; the
// wrong flag would misread its bytes. 1252 is the code page for the 8-bit form.
std::u16string Text(const THolderWord& w, bool unicode) {
  return TQSBaseHolder::DataPointerToString(w.get(), 1252, unicode);
}

// Reads back the one line saved in s, as a file of three texts holds it.
bool ReadBackLine(TQSMemoryStream& s, bool unicode, THitlinerEntryRec& back, THitlinerReadContext& ctx) {
  ctx.unicode = unicode;
  // The sample line belongs to text 2, so with three texts its number is a known one and
  // dud_filename stays false.
  ctx.file_count = 3;
  // Saving leaves the position at the end of the data, hence the rewind before reading.
  return s.Seek(0) && ReadHitlinerEntry(s, back, ctx);
}

// A line with texts, context words, three tag runs and left and right words.
THitlinerEntryRec SampleLine(bool unicode) {
  // The fields get values other than zero, so that one the stream dropped would show when the line
  // is compared.
  THitlinerEntryRec r;
  r.base.byte_position = 4000;
  r.base.hit_characters = 4;
  r.base.word_num = 77;
  r.base.filename_num_original = 2;
  r.base.sw_number = 1;
  r.base.midpoint = 10;
  r.base.percent_of_file = 12.5f;
  r.base.byte_size_of_file = 9000;
  r.base.textfile_date = 2460000.5;
  r.base.extras.number[1] = 3;
  r.base.fixed_sort_positions[5] = {0, 4, 0, 0};
  r.base.fixed_sort_positions[4] = {-5, 4, 1, 0};
  // Going through MutableRare gives the line its rare parts, which HasRareParts reports; a line
  // that is to stay plain must not be filled this way.
  r.MutableRare().extra_base.Mutable().sentinel = 9;
  r.MutableRare().extra_base.Mutable().tag_sort_numbers_1Based[50] = 1;
  const std::u16string line = u"the <b>cat</b> sat here";
  // conc_line takes over the new word and forgets its type, so the same unicode flag has to go to
  // the saver. The 8-bit branch cuts each unit down to a byte, which is right for ASCII text like
  // this one.
  r.conc_line.reset(unicode ? static_cast<void*>(NewWordW(line))
                            : static_cast<void*>(NewWordA(std::string(line.begin(), line.end()))));
  r.MutableRare().tag_context.reset(unicode ? static_cast<void*>(NewWordW(u"<b>")) : static_cast<void*>(NewWordA("<b>")));
  r.MutableRare().other_context_words.Add({3, 2, 0, 0});
  r.tag_positions_in_line.extrainfo.centre_sw_position = 10;
  r.tag_positions_in_line.extrainfo.SetTagSortNumber(5, 1);
  // The first two runs match the text: the opening tag is 3 characters from position 4 and the
  // closing tag is 4 characters from position 10.
  r.tag_positions_in_line.Add({3, 4, {1, 2}, 1, {}});
  r.tag_positions_in_line.Add({4, 10, {3, 4}, 2, {}});
  r.tag_positions_in_line.Add({2, 18, {5, 6}, 0, {}});
  r.MutableRare().other_left_collocs.Add({-12, 3, 2, 0});
  r.MutableRare().other_right_collocs.Add({12, 4, 0, 1});
  r.MutableRare().other_right_collocs.Add({17, 2, 0, 0});
  return r;
}

// The base and extra base are compared as raw bytes, so a field added to either is covered without
// a change here, and padding counts too. The texts are compared by content, since the two lines
// own separate copies at different addresses.
void ExpectSameLine(const THitlinerEntryRec& a, const THitlinerEntryRec& b, bool unicode) {
  EXPECT_EQ(0, std::memcmp(&a.base, &b.base, sizeof a.base));
  EXPECT_EQ(0, std::memcmp(&a.extra_base().Get(), &b.extra_base().Get(), sizeof(THitlinerEntryRecExtraBase)));
  EXPECT_EQ(Text(a.conc_line, unicode), Text(b.conc_line, unicode));
  EXPECT_EQ(Text(a.tag_context(), unicode), Text(b.tag_context(), unicode));
  EXPECT_EQ(a.other_context_words().Items(), b.other_context_words().Items());
  EXPECT_EQ(a.tag_positions_in_line.Items(), b.tag_positions_in_line.Items());
  EXPECT_EQ(a.tag_positions_in_line.extrainfo, b.tag_positions_in_line.extrainfo);
  EXPECT_EQ(a.other_left_collocs().Items(), b.other_left_collocs().Items());
  EXPECT_EQ(a.other_right_collocs().Items(), b.other_right_collocs().Items());
}

// Checks fixed places in the saved bytes as well as the values read back. If writer and reader
// changed in step, the round trip alone would still pass, while lists saved earlier could no
// longer be read.
TEST(LineStream, RoundTripsInBothEncodingsWithTheCurrentLayout) {
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "UTF-16" : "8-bit");
    THitlinerEntryRec line = SampleLine(unicode);
    TQSMemoryStream s;
    ASSERT_TRUE(SaveHitlinerEntry(s, line, unicode));
    const auto b = Bytes(s);
    EXPECT_EQ(500, Int32At(b, 0));  // F4 01 00 00
    EXPECT_EQ(2, b[30]);
    // After the texts and the context words: -3, then an extra record of version 2.
    const size_t texts = 464 + 2 * 4 + (unicode ? 2 : 1) * (23 + 3);
    // The texts start at 464 with two 4-byte lengths and 23 + 3 characters. The count of context
    // words therefore stands at 464 + 8 + 52 = 524 in UTF-16 and at 464 + 8 + 26 = 498 in the
    // 8-bit form.
    EXPECT_EQ(1, Int32At(b, texts));
    // The 4 + 6 steps over the count and the one 6-byte context word. The sign of the tag count
    // tells the layout: negative means that an extra record stands before the runs, positive means
    // bare runs.
    EXPECT_EQ(-3, Int32At(b, texts + 4 + 6));
    EXPECT_EQ(2, Int32At(b, texts + 4 + 6 + 4));
    THitlinerEntryRec back;
    THitlinerReadContext ctx;
    ASSERT_TRUE(ReadBackLine(s, unicode, back, ctx));
    // Ending exactly at the size matters because the lines of a list follow one another: a byte
    // too few or too many here would shift the next line.
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_TRUE(ctx.has_tag_file_data);
    EXPECT_FALSE(ctx.dud_filename);
    EXPECT_FALSE(ctx.old_entry_layout);
    ExpectSameLine(line, back, unicode);
  }
}

// A line with none of the rare parts (no extra base, context words, words
// beyond 45..55 or tag context) reads back holding none; one with them,
// all of them.
TEST(LineStream, OnlyALineWithRarePartsReadsThemBack) {
  for (bool unicode : {true, false}) {
    THitlinerEntryRec plain;
    plain.base.filename_num_original = 1;
    plain.base.byte_size_of_file = 100;
    plain.conc_line.reset(unicode ? static_cast<void*>(NewWordW(u"a cat")) : static_cast<void*>(NewWordA("a cat")));
    THitlinerEntryRec rich = SampleLine(unicode);
    // Guards the sample itself: if SampleLine lost its rare parts, the loop would compare two
    // plain lines and prove nothing about rich ones.
    ASSERT_TRUE(rich.HasRareParts());
    for (THitlinerEntryRec* line : {&plain, &rich}) {
      TQSMemoryStream s;
      ASSERT_TRUE(SaveHitlinerEntry(s, *line, unicode));
      THitlinerEntryRec back;
      THitlinerReadContext ctx;
      ASSERT_TRUE(ReadBackLine(s, unicode, back, ctx));
      EXPECT_EQ(back.HasRareParts(), line == &rich) << unicode;
      // The tag context read is a word (the empty one for the plain line), as before.
      EXPECT_TRUE(back.tag_context());
      ExpectSameLine(*line, back, unicode);
    }
  }
}

// A short line saved with no whole text given is written in its shape: its
// kept part (in one byte a unit, or in the holder's encoding) at its place
// among blanks.
TEST(LineStream, AShortLineWithoutItsWholeTextIsWrittenInItsShape) {
  for (const bool unicode : {true, false}) {
    THitlinerEntryRec line = SampleLine(unicode);
    std::u16string text = u"the <b>cat</b> sat here";
    while (text.size() < 200) text += u" and again";
    line.conc_line.reset(unicode ? static_cast<void*>(NewWordW(text))
                                 : static_cast<void*>(NewWordA(std::string(text.begin(), text.end()))));
    // Changes the line in place: from here on conc_line holds just the kept part, and kept_from
    // says where in the whole text that part began.
    ASSERT_TRUE(KeepLineShort(line, unicode));
    // A UTF-16 line can have its kept part held in one byte a unit when its characters allow it,
    // as here. An 8-bit line is that narrow already, so its flag stays false.
    EXPECT_EQ(line.kept_narrow, unicode);
    const size_t kept = HeldLineUnits(line, unicode);
    ASSERT_LT(kept, text.size());
    // The expected text keeps the full length, blanks on both sides of the kept part, so that
    // positions counted from the start of the line still point at the same characters.
    std::u16string shape(text.size(), u' ');
    shape.replace(static_cast<size_t>(line.kept_from), kept, text.substr(static_cast<size_t>(line.kept_from), kept));
    TQSMemoryStream s;
    ASSERT_TRUE(SaveHitlinerEntry(s, line, unicode));
    THitlinerEntryRec back;
    THitlinerReadContext ctx;
    ASSERT_TRUE(ReadBackLine(s, unicode, back, ctx));
    EXPECT_EQ(Text(back.conc_line, unicode), shape) << unicode;
  }
}

// A line longer than a short line's start can say (16 bits) stays whole.
TEST(LineStream, ALineTooLongToKeepShortStaysWhole) {
  // 40000 is above 32767, the largest signed 16-bit value. The refusal must not leave the line
  // half changed: kept_from stays -1, the mark of a line held whole, and the text is as before.
  THitlinerEntryRec line = SampleLine(true);
  std::u16string text = u"the cat sat here";
  while (text.size() <= 40000) text += u" and again";
  line.conc_line.reset(NewWordW(text));
  EXPECT_FALSE(KeepLineShort(line, true));
  EXPECT_EQ(line.kept_from, -1);
  EXPECT_EQ(Text(line.conc_line, true), text);
}

// Cuts the saved line at each length from 0 up to one byte short of the whole. The target starts
// with a word number, a text and three runs of its own, so a reader that filled it while still
// reading would be caught; it may change only once the last byte is in.
TEST(LineStream, EveryTruncationFailsAndLeavesTheTargetAsItWas) {
  THitlinerEntryRec line = SampleLine(true);
  TQSMemoryStream full;
  ASSERT_TRUE(SaveHitlinerEntry(full, line, true));
  for (size_t n = 0; n < full.Bytes().size(); ++n) {
    TQSMemoryStream s(full.Bytes().data(), n);
    THitlinerEntryRec target = SampleLine(true);
    target.base.word_num = 1234;
    THitlinerReadContext ctx;
    ASSERT_FALSE(ReadHitlinerEntry(s, target, ctx)) << n;
    EXPECT_EQ(1234, target.base.word_num);
    EXPECT_EQ(u"the <b>cat</b> sat here", Text(target.conc_line, true));
    EXPECT_EQ(3, target.tag_positions_in_line.Count());
  }
}

TEST(LineStream, RefusesCountsTheDataCannotHold) {
  THitlinerEntryRec line = SampleLine(true);
  TQSMemoryStream full;
  ASSERT_TRUE(SaveHitlinerEntry(full, line, true));
  // Offsets in the UTF-16 form. After 464 the line text takes 4 + 46 bytes and the tag context 4 +
  // 6, so context_at is 524. The count and one context word put tags_at at 534. The tag count, the
  // 64-byte extra record, three 16-byte runs and the one left word with its count put right_at at
  // 660. These sums follow SampleLine and must change with it.
  const size_t context_at = 464 + 4 + 2 * 23 + 4 + 2 * 3;
  const size_t tags_at = context_at + 4 + 6;
  const size_t right_at = tags_at + 4 + 64 + 3 * 16 + 4 + 6;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"huge context-word count", context_at, INT32_MAX},
      {"tag count of the lowest Int32", tags_at, INT32_MIN},
      {"positive tag count beyond the data", tags_at, 1 << 28},
      {"huge right-word count", right_at, 0x7FFFFFF0},
      {"line text longer than the data", 464, 0x40000000},
      {"line text of a negative length below nil", 464, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case patches a fresh copy, so that a failure comes from its own value and not from an
    // earlier one.
    std::vector<uint8_t> b = full.Bytes();
    std::memcpy(b.data() + c.at, &c.value, 4);
    TQSMemoryStream s(b);
    THitlinerEntryRec target;
    target.base.word_num = 5;
    THitlinerReadContext ctx;
    EXPECT_FALSE(ReadHitlinerEntry(s, target, ctx));
    EXPECT_EQ(5, target.base.word_num);
    // Where the bad count comes after the line text, that text has already been passed when the
    // read fails, yet it must not reach the target.
    EXPECT_EQ(nullptr, target.conc_line.get());
  }
}

TEST(LineStream, OlderVersionsReadWhatTheyHold) {
  // Lines written at version 25 re-read as lists of older versions would
  // store them: without the extra base.
  THitlinerEntryRec line = SampleLine(true);
  // The percentage has two possible sources: 12.5 in percent_of_file and, set here, 40 in a byte
  // of the stored record. Different values show which of them a version reads.
  THitlinerEntryRecStored stored = line.StoredBase();
  stored.spare_percent_of_file = 40;  // a spare byte of the file: kept and written back
  line.SetStoredBase(stored);
  TQSMemoryStream full;
  ASSERT_TRUE(SaveHitlinerEntry(full, line, true));
  // Leaves out bytes 224 to 463, the 240 bytes of the extra base, so that the texts follow the
  // base record directly as they do in older lines.
  std::vector<uint8_t> old(full.Bytes().begin(), full.Bytes().begin() + 224);
  old.insert(old.end(), full.Bytes().begin() + 464, full.Bytes().end());
  for (int32_t version : {24, 22}) {
    for (int32_t sentinel : {500, 0, -500}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << " sentinel " << sentinel);
      std::vector<uint8_t> b = old;
      // A line saved now begins with 500. At these versions 0 and -500 must be read as well, and
      // none of the three may be taken for the oldest layout.
      std::memcpy(b.data(), &sentinel, 4);
      TQSMemoryStream s(b);
      THitlinerEntryRec back;
      THitlinerReadContext ctx;
      ctx.version = version;
      ASSERT_TRUE(ReadHitlinerEntry(s, back, ctx));
      EXPECT_EQ(s.Position(), s.Size());
      EXPECT_FALSE(ctx.old_entry_layout);
      EXPECT_EQ(0, back.extra_base().Get().sentinel);  // no extra base: zero-filled
      // Version 22 takes the whole percentage, 40, while version 24 takes the 12.5.
      EXPECT_EQ(version < 23 ? 40.0f : 12.5f, back.base.percent_of_file);
      EXPECT_EQ(40, back.StoredBase().spare_percent_of_file);
      EXPECT_EQ(version < 22 ? 23 : 0, back.base.conc_line_chars);
      EXPECT_EQ(3, back.tag_positions_in_line.Count());
    }
  }
  // Version 21: conc_line_chars from the text read.
  TQSMemoryStream s(old);
  THitlinerEntryRec back;
  THitlinerReadContext ctx;
  ctx.version = 21;
  ASSERT_TRUE(ReadHitlinerEntry(s, back, ctx));
  // The loop above found 0 stored in this field, so the 23 can only be the length of the text just
  // read.
  EXPECT_EQ(23, back.base.conc_line_chars);
  // A version-24 line is saved again with a zero extra base and reads at 25.
  TQSMemoryStream again;
  // Saving always uses the current layout, whatever version the line came from, so the extra base
  // that was absent is written as zeros.
  ASSERT_TRUE(SaveHitlinerEntry(again, back, true));
  ASSERT_TRUE(again.Seek(0));
  THitlinerEntryRec current;
  THitlinerReadContext now;
  ASSERT_TRUE(ReadHitlinerEntry(again, current, now));
  EXPECT_EQ(0, current.extra_base().Get().sentinel);
}

// One line of the oldest layout: its 104-byte record (a hit of 6
// characters at byte 999, word 33 of text 1, search word 2, midpoint 8),
// its texts in 8-bit or UTF-16 form, the 60-byte old context block and no
// tag runs or further words.
void WriteOldestLayoutLine(TQSStream& s, const std::string& text, bool unicode) {
  // Starts from zeros, so the offsets not set below are written as 0. The values are copied in at
  // their byte offsets, in the machine's byte order.
  std::vector<uint8_t> b(104, 0);
  const int32_t hit = 6, word = 33, file = 1, sw = 2;
  const uint32_t pos = 999;
  std::memcpy(b.data() + 0, &hit, 4);
  std::memcpy(b.data() + 4, &pos, 4);
  std::memcpy(b.data() + 8, &word, 4);
  std::memcpy(b.data() + 16, &file, 4);
  std::memcpy(b.data() + 20, &sw, 4);
  b[24] = 55;
  b[25] = 1;
  const int16_t mid = 8;
  std::memcpy(b.data() + 28, &mid, 2);
  const TSortInfoRec centre{0, 6, 0, 0};
  // The sort positions begin at 36 and take 6 bytes each, so index 5, the centre, stands at 66.
  std::memcpy(b.data() + 36 + 5 * 6, &centre, 6);
  s.WriteBuffer(b.data(), b.size());
  if (unicode) {
    WriteUnknownLengthWordW(s, std::u16string(text.begin(), text.end()).c_str());
    // The null word is the absent tag context. It still has to be written, because the reader
    // expects a second text at this place.
    WriteUnknownLengthWordW(s, nullptr);
  } else {
    WriteUnknownLengthWordA(s, text.c_str());
    WriteUnknownLengthWordA(s, nullptr);
  }
  // The reader must step over all 60 bytes to reach the three counts. Any of them taken for data
  // would show up as a wrong value, since 0xEE is no count or length used here.
  const std::vector<uint8_t> context(60, 0xEE);
  s.WriteBuffer(context.data(), context.size());
  s.WriteInt32(0);  // no tag runs
  s.WriteInt32(0);
  s.WriteInt32(0);
}

// Reads the hand-made line at version 20 and checks that each value from the small record lands in
// its present field, and that both flags for the old layout are set so that a caller can act on
// them.
TEST(LineStream, TheOldestLayoutHasASmallRecordAndAnOldContextBlock) {
  TQSMemoryStream s;
  WriteOldestLayoutLine(s, "an old line here", false);
  ASSERT_TRUE(s.Seek(0));
  THitlinerEntryRec back;
  THitlinerReadContext ctx;
  ctx.version = 20;
  ctx.unicode = false;
  ctx.file_count = 1;
  // The small record is written without a file size, so the reader asks for it by text number:
  // text 1 gives 5000 and other numbers give -1.
  ctx.file_size_of = [](int32_t n) { return n == 1 ? int64_t{5000} : int64_t{-1}; };
  ASSERT_TRUE(ReadHitlinerEntry(s, back, ctx));
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_TRUE(ctx.old_layout_line);
  EXPECT_TRUE(ctx.old_entry_layout);
  EXPECT_EQ(6, back.base.hit_characters);
  EXPECT_EQ(999u, back.base.byte_position);
  EXPECT_EQ(33, back.base.word_num);
  EXPECT_EQ(2, back.base.sw_number);
  EXPECT_EQ(55.0f, back.base.percent_of_file);  // below 23: from the whole percentage
  EXPECT_EQ(8, back.base.midpoint);
  EXPECT_EQ(6, back.base.fixed_sort_positions[5].coll_length);
  EXPECT_EQ(5000, back.base.byte_size_of_file);
  EXPECT_EQ(u"an old line here", Text(back.conc_line, false));
}

// Saves a line with no file size, no tag flag and a centre length of -1, then reads it with three
// different counts of texts. The reader fills the gaps from the context and from the line itself.
// A text number that is not known is reported in the context and does not make the read fail.
TEST(LineStream, ReadingReportsDudFilesAndTakesSizesAndTagFlags) {
  THitlinerEntryRec line = SampleLine(true);
  line.base.byte_size_of_file = 0;
  line.base.sw_contains_a_tag = 0;
  line.base.fixed_sort_positions[5].coll_length = -1;
  TQSMemoryStream s;
  ASSERT_TRUE(SaveHitlinerEntry(s, line, true));
  const std::vector<bool> paired = {false, true};
  struct Case {
    int32_t file_count;
    bool dud;
  } cases[] = {{1, true}, {2, false}, {0, true}};
  // The line belongs to text 2, which is unknown with one text or none and known with two.
  for (const Case& c : cases) {
    ASSERT_TRUE(s.Seek(0));
    THitlinerEntryRec back;
    THitlinerReadContext ctx;
    ctx.file_count = c.file_count;
    // With this off, the flag in the line is not relied on but looked up by search-word number in
    // the vector below: the line has number 1, and index 1 is true.
    ctx.lines_carry_sw_tag_flag = false;
    ctx.sw_contains_paired_tags = &paired;
    ASSERT_TRUE(ReadHitlinerEntry(s, back, ctx));
    EXPECT_EQ(c.dud, ctx.dud_filename);
    EXPECT_EQ(kUnknownFileSize, back.base.byte_size_of_file);  // no way to take the size
    EXPECT_EQ(1, back.base.sw_contains_a_tag);                  // search word 1 has paired tags
    EXPECT_EQ(4, back.base.fixed_sort_positions[5].coll_length);  // the hit's length
  }
}

// A count of 2, handed in by the caller, means two bare 16-byte runs with no extra record before
// them, so the stream here begins with the first run.
TEST(TagRunStream, OlderRunsAreAllReadAndKept) {
  TQSMemoryStream s;
  const TTagPositionRec a{3, 10, {1, 1}, 1, {}}, b{2, 20, {2, 2}, 2, {}};
  s.WriteBuffer(&a, 16);
  s.WriteBuffer(&b, 16);
  ASSERT_TRUE(s.Seek(0));
  TTagPositionsList list;
  // Set beforehand because bare runs do not carry it; reading them must leave it at 10. The first
  // run also has 10 as its position.
  list.extrainfo.centre_sw_position = 10;
  ASSERT_TRUE(ReadTagPositionsList(s, 2, list));
  EXPECT_EQ(s.Position(), s.Size());
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ(b, list.Items()[1]);
  EXPECT_EQ(1, list.extrainfo.SearchWordStartedWithTag());
  EXPECT_EQ(10, list.extrainfo.centre_sw_position);
  // A count that the data cannot hold changes nothing.
  ASSERT_TRUE(s.Seek(0));
  EXPECT_FALSE(ReadTagPositionsList(s, 3, list));
  EXPECT_EQ(2, list.Count());
}

// The spare bytes of a stored extra record are written back as they were
// read; a line with none keeps none.
TEST(TagRunStream, TheExtraRecordKeepsItsSpareBytes) {
  TTagPositionsExtraRec stored;
  stored.version = 2;
  stored.centre_sw_position = 7;
  stored.tag_sort_numbers_1Based[10] = 3;
  stored.spare1[0] = 0x11;
  stored.spare2[3] = 0x22;
  const TTagPositionRec run{2, 5, {1, 2}, 1, {}};
  TQSMemoryStream in;
  in.WriteBuffer(&stored, sizeof stored);
  in.WriteBuffer(&run, sizeof run);
  ASSERT_TRUE(in.Seek(0));
  TTagPositionsList list;
  // The count is not in the stream: the caller passes it, and -1 means one run preceded by an
  // extra record.
  ASSERT_TRUE(ReadTagPositionsList(in, -1, list));
  EXPECT_TRUE(list.extrainfo.Stored() == stored);
  // Saving from a copy shows that copying a list carries the spare bytes along. The saver writes
  // no count, so its output can be compared with the whole input.
  TTagPositionsList copy = list;
  TQSMemoryStream out;
  ASSERT_TRUE(SaveTagPositionsList(out, copy));
  EXPECT_EQ(out.Bytes(), in.Bytes());
  // Clearing has to drop the spare bytes too, or a list used again would write those of the line
  // it held before.
  list.Clear();
  EXPECT_TRUE(list.extrainfo.Stored() == TTagPositionsExtraRec{});
}

// The first four bytes are 0x7FFFFFFF, low byte first, standing where a filled list has its count;
// the version, 1, follows. Reading this marker must also empty a list that held something, hence
// the entry added to back.
TEST(UnusedFileStream, EmptyListIsTheMarkerAndTheVersion) {
  TUnusedFileList list;
  TQSMemoryStream s;
  ASSERT_TRUE(SaveUnusedFileList(s, list));
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0, 0, 0}), s.Bytes());
  ASSERT_TRUE(s.Seek(0));
  TUnusedFileList back;
  back.Add({{}, u"kept"});
  ASSERT_TRUE(ReadUnusedFileList(s, back));
  EXPECT_EQ(0, back.Count());
  EXPECT_EQ(1, back.version_num());
}

TEST(UnusedFileStream, RoundTripsAndReadsTheOlderLayout) {
  TUnusedFileList list;
  TUnusedFileRec r;
  r.old.Juliandate = 2450000.5;
  r.old.wordcount = 120;
  r.filename = u"/corpus/é.txt";
  list.Add(r);
  r.old.wordcount = 7;
  r.filename = u"/corpus/b.txt";
  list.Add(r);
  TQSMemoryStream s;
  ASSERT_TRUE(SaveUnusedFileList(s, list));
  // The sign tells the layout: -2 stands for two records with their names, while a plain 2 means
  // the older records without them.
  EXPECT_EQ(-2, Int32At(s.Bytes(), 0));
  ASSERT_TRUE(s.Seek(0));
  TUnusedFileList back;
  ASSERT_TRUE(ReadUnusedFileList(s, back));
  ASSERT_EQ(2, back.Count());
  EXPECT_EQ(u"/corpus/é.txt", back.Items()[0].filename);
  EXPECT_EQ(7, back.Items()[1].old.wordcount);

  // Older layout: a positive count and records without names.
  TQSMemoryStream o;
  o.WriteInt32(2);
  TUnusedFileRecOLd rec{};
  rec.wordcount = 5;
  o.WriteBuffer(&rec, 56);
  o.WriteBuffer(&rec, 56);
  ASSERT_TRUE(o.Seek(0));
  // back still holds the two named records read above. The older data must replace them entirely,
  // so that no name is left over, and the version goes back to 0.
  ASSERT_TRUE(ReadUnusedFileList(o, back));
  ASSERT_EQ(2, back.Count());
  EXPECT_EQ(0, back.version_num());
  EXPECT_EQ(5, back.Items()[1].old.wordcount);
  EXPECT_TRUE(back.Items()[1].filename.empty());
}

TEST(UnusedFileStream, RefusesBadCountsAndShortDataLeavingTheList) {
  TUnusedFileList list;
  list.Add({{}, u"/a.txt"});
  TQSMemoryStream full;
  ASSERT_TRUE(SaveUnusedFileList(full, list));
  // None of these counts fits the one record present. INT32_MIN is a case of its own: it has no
  // positive counterpart in 32 bits, so negating it does not give a usable count.
  for (int32_t count : {INT32_MIN, -1000000, 1000000}) {
    std::vector<uint8_t> b = full.Bytes();
    std::memcpy(b.data(), &count, 4);
    TQSMemoryStream s(b);
    TUnusedFileList target;
    target.Add({{}, u"mine"});
    EXPECT_FALSE(ReadUnusedFileList(s, target)) << count;
    ASSERT_EQ(1, target.Count());
    EXPECT_EQ(u"mine", target.Items()[0].filename);
  }
  for (size_t n = 0; n < full.Bytes().size(); ++n) {
    TQSMemoryStream s(full.Bytes().data(), n);
    TUnusedFileList target;
    EXPECT_FALSE(ReadUnusedFileList(s, target)) << n;
    EXPECT_EQ(0, target.Count());
  }
}

// The saver sorts the list by byte position taken as unsigned. 0x90000000 is negative as an Int32
// and would come first in a signed sort, but it has to come last.
TEST(JumpListStream, SavesSortedByBytePositionAndReadsBack) {
  THitlinerJumpToList list;
  list.Add(1, 300);
  list.Add(2, 100);
  list.Add(3, 200);
  list.Add(4, static_cast<int32_t>(0x90000000u));  // above 2 GB: after the others
  TQSMemoryStream s;
  ASSERT_TRUE(SaveHitlinerJumpToList(s, list));
  const auto b = s.Bytes();
  ASSERT_EQ(4u + 4 * 8, b.size());
  EXPECT_EQ(4, Int32At(b, 0));
  // A record is 8 bytes, the text number and then the byte position, so after the 4-byte count the
  // first position stands at 4 + 4 = 8 and the next ones at 16 and 24.
  EXPECT_EQ(100, Int32At(b, 8));
  EXPECT_EQ(200, Int32At(b, 16));
  EXPECT_EQ(300, Int32At(b, 24));
  EXPECT_EQ(2, list[0].text);  // the list itself is now in that order
  ASSERT_TRUE(s.Seek(0));
  THitlinerJumpToList back;
  ASSERT_TRUE(ReadHitlinerJumpToList(s, back));
  EXPECT_EQ(list.Items(), back.Items());

  std::vector<uint8_t> bad = b;
  const int32_t huge = 5;  // five records, four present
  std::memcpy(bad.data(), &huge, 4);
  TQSMemoryStream t(bad);
  EXPECT_FALSE(ReadHitlinerJumpToList(t, back));
  EXPECT_EQ(4, back.Count());
}

// Makes up the size and date, so that a text can be listed without being on the disk.
TChosenFileDetailsFullRec Chosen(const std::u16string& folder, const std::u16string& name) {
  TChosenFileDetailsFullRec d;
  d.folder = folder;
  d.short_name = name;
  d.size = 321;
  d.julian_date = 2460000.5;
  d.version = 3;
  return d;
}

TEST(FileListStream, EntryRoundTripAndOlderVersions) {
  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  THitlinerFilenameEntry e(&files, Chosen(u"/corpus", u"a.txt"), 4);
  e.SetHits(9);
  TQSMemoryStream s;
  ASSERT_TRUE(SaveHitlinerFilenameEntry(s, e.EntryRec()));
  ASSERT_TRUE(s.Seek(0));
  THitlinerFilenameEntryRecPlus back;
  bool known = false;
  ASSERT_TRUE(ReadHitlinerFilenameEntry(s, 22, back, &known));
  EXPECT_TRUE(known);
  // The folder and the short name are read back as one path, joined by a slash.
  EXPECT_EQ(u"/corpus/a.txt", back.base.full_filename);
  EXPECT_EQ(1, back.base.filestatus);
  EXPECT_EQ(-1, back.base.words_in_source_file);
  EXPECT_EQ(0, std::memcmp(&back.other_data, &e.EntryRec().other_data, 112));

  // Version 10: a short 8-bit name, no additional record.
  TQSMemoryStream v10;
  // Two Int32s, low byte first: the file status 2 and a word count of 50.
  const uint8_t head[8] = {2, 0, 0, 0, 50, 0, 0, 0};
  v10.WriteBuffer(head, 8);
  v10.WriteByte(5);
  v10.WriteBuffer("b.txt", 5);
  v10.WriteInt32(77);  // whatever follows is not this entry's
  ASSERT_TRUE(v10.Seek(0));
  // Reset, because the version 22 read above set it; a version 10 entry has no additional record
  // to make the original number known.
  known = false;
  ASSERT_TRUE(ReadHitlinerFilenameEntry(v10, 10, back, &known));
  EXPECT_EQ(u"b.txt", back.base.full_filename);
  EXPECT_EQ(2, back.base.filestatus);
  EXPECT_EQ(50, back.base.words_in_source_file);
  EXPECT_EQ(0, back.other_data.zero_based_filename_num);
  EXPECT_EQ(0, back.other_data.file_size);
  EXPECT_FALSE(known);
  // 8 bytes of head, one length byte and 5 bytes of name make 14. Reading on into the 77 would put
  // the next entry out of step.
  EXPECT_EQ(14, v10.Position());

  // Version 11: a string name, still no additional record.
  TQSMemoryStream v11;
  v11.WriteBuffer(head, 8);
  WriteAString(v11, u"/c.txt");
  ASSERT_TRUE(v11.Seek(0));
  ASSERT_TRUE(ReadHitlinerFilenameEntry(v11, 11, back));
  EXPECT_EQ(u"/c.txt", back.base.full_filename);
  EXPECT_EQ(v11.Size(), v11.Position());
}

TEST(FileListStream, ListRoundTripKeepsRowsAndOriginalNumbers) {
  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  for (auto name : {u"c.txt", u"a.txt", u"b.txt"})
    files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"/no/such/folder", name), files.Count()));
  // The texts are added as c, a, b and sorted to c, b, a, so that for a and b the row differs from
  // the original number. Without that, mixing up the two kinds of number would go unnoticed.
  files.Set1Sort(0, 1);
  files.SetSortAscending(0, false);
  files.DoASort(1, 0, files.Count() - 1);  // c, b, a
  TQSMemoryStream s;
  ASSERT_TRUE(SaveHitlinerFilenamelist(s, files));
  EXPECT_EQ(22, files.GetVersionNumber());
  // The list's own stream, reached through the engine's, is the same.
  TQSMemoryStream through_base;
  ASSERT_TRUE(static_cast<TQSBaseDataClass&>(files).SaveToStream(through_base));
  EXPECT_EQ(s.Bytes(), through_base.Bytes());

  THitlinerFilenamelist back{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  ASSERT_TRUE(s.Seek(0));
  ASSERT_TRUE(static_cast<TQSBaseDataClass&>(back).ReadFromStream(s));
  EXPECT_EQ(s.Size(), s.Position());
  ASSERT_EQ(3, back.Count());
  EXPECT_EQ(22, back.GetVersionNumber());
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(files.GetAFullFilename(i, false), back.GetAFullFilename(i, false));
  EXPECT_TRUE(back.OriginalFilenumbersKnown);
  EXPECT_EQ(files.OriginalFilenumbers, back.OriginalFilenumbers);
  // With true the 1 is an original number, counted from 0: a.txt was added second. Row 1 itself
  // now holds b.txt.
  EXPECT_EQ(u"/no/such/folder/a.txt", back.GetAFullFilename(1, true));
  // The existence check ran: every text is missing.
  EXPECT_EQ(1, back.TextFilesStillInPlace());
  EXPECT_EQ(fs_missing, back.GetAFileStatus(0, false));

  // Every truncation fails and keeps the rows the list had.
  for (size_t n = 0; n + 1 < s.Bytes().size(); n += 7) {
    // back has its three rows from the good read, so a failed read that emptied the list or added
    // to it would show in the count.
    TQSMemoryStream t(s.Bytes().data(), n);
    EXPECT_FALSE(ReadHitlinerFilenamelist(t, back)) << n;
    EXPECT_EQ(3, back.Count());
  }
}

TEST(FileListStream, ExistenceCheckFindsPresentTextsAndSkipsNetworkPaths) {
  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  // A path that begins with two slashes names a network share. The check passes over it, so the
  // text keeps fs_not_checked and is not counted as found.
  files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"//server/share", u"x.txt"), 0));
  EXPECT_EQ(0, FilenamelistFilesStillExisting(files, false));
  EXPECT_EQ(fs_not_checked, files.GetAFileStatus(0, false));
  EXPECT_EQ(1, files.TextFilesStillInPlace());
  const std::string dir = ::testing::TempDir();
  // Widens the folder name byte by byte, which gives the right path as long as the temporary
  // folder's name is ASCII.
  const std::u16string folder(dir.begin(), dir.end());
  std::ofstream(dir + "/present.txt") << "text";
  files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(folder, u"present.txt"), 1));
  files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(folder, u"no such text"), 2));
  // Just present.txt is counted: the share is still passed over and the third text is not there.
  // With one text found, TextFilesStillInPlace goes from 1 to 2.
  EXPECT_EQ(1, FilenamelistFilesStillExisting(files, false));
  EXPECT_EQ(fs_present, files.GetAFileStatus(1, false));
  EXPECT_EQ(fs_missing, files.GetAFileStatus(2, false));
  EXPECT_EQ(2, files.TextFilesStillInPlace());
}

// The check shows the row in hand as this task's percentage: i x 100 div
// the rows.
TEST(FileListStream, ExistenceCheckShowsTheRowInHand) {
  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  for (auto name : {u"a.txt", u"b.txt", u"c.txt", u"d.txt", u"e.txt", u"f.txt"})
    files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"/no/such", name), files.Count()));
  // Whatever an earlier test left, the 100 below is shown.
  LibraryProgress().ThisPercent(0);
  test::ProgressRecorder progress;
  LibraryProgress().ThisPercent(100);
  EXPECT_EQ(0, FilenamelistFilesStillExisting(files, false));
  // The 100 is the value set by hand above. Then six rows, counted from 0, give 0, 100 div 6 = 16,
  // 200 div 6 = 33 and so on up to 500 div 6 = 83, so the check itself does not reach 100.
  EXPECT_EQ(progress.PercentsOf(test::ProgressRecorder::kThis), (std::vector<int32_t>{100, 0, 16, 33, 50, 66, 83}));
}

TEST(FileListStream, ProgramFolderIsStoredAsAPlaceholder) {
  const std::u16string outside = u"/corpus/a.txt";
  EXPECT_EQ(outside, FilenameWithFolderPlaceholder(outside));
  // Expanding first gives a real path inside the program folder wherever the test runs, so the
  // second call has something to turn back. The path above lies outside that folder and stays as
  // it is.
  const std::u16string stored = FilenameWithFolderPlaceholder(FilenameWithFolderExpanded(u"%PROGRAM_FOLDER%/t.txt"));
  EXPECT_EQ(u"%PROGRAM_FOLDER%/t.txt", stored);
}

// A whole fuzz input: a file list, an unused-file list and two lines.
std::vector<uint8_t> FuzzInput(bool unicode) {
  // Bit 0 is the encoding and the bits above it choose the version, here with the value 5. The
  // byte is therefore 11 for UTF-16 and 10 for 8-bit texts.
  std::vector<uint8_t> in{static_cast<uint8_t>((unicode ? 1 : 0) | (5 << 1))};  // version 25
  auto add_section = [&](const std::vector<uint8_t>& b) {
    // A section is its length in two bytes, low byte first, and then its data. The length has 16
    // bits, so a section must stay below 65536 bytes or its length would be cut.
    const uint16_t n = static_cast<uint16_t>(b.size());
    in.push_back(static_cast<uint8_t>(n & 0xFF));
    in.push_back(static_cast<uint8_t>(n >> 8));
    in.insert(in.end(), b.begin(), b.end());
  };
  TQSBaseHolder holder;
  holder.SetUnicode(unicode);
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  for (auto name : {u"a.txt", u"b.txt"})
    files.Add(std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"/corpus", name), files.Count()));
  TQSMemoryStream f;
  SaveHitlinerFilenamelist(f, files);
  add_section(f.Bytes());
  TUnusedFileList unused;
  unused.Add({{}, u"/corpus/c.txt"});
  TQSMemoryStream u;
  SaveUnusedFileList(u, unused);
  add_section(u.Bytes());
  // A whole list with one line goes in as the third section, after the text list and the unused
  // files.
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  list.AddLine(SampleLine(unicode));
  TQSMemoryStream l;
  SaveVedivaranceList(l, list);
  add_section(l.Bytes());
  TQSMemoryStream lines;
  for (int i = 0; i < 2; ++i) {
    THitlinerEntryRec line = SampleLine(unicode);
    SaveHitlinerEntry(lines, line, unicode);
  }
  // The two loose lines come last and carry no length: they run to the end of the input.
  in.insert(in.end(), lines.Bytes().begin(), lines.Bytes().end());
  return in;
}

// Nothing is compared here: the test passes when each call returns, whatever the reader made of
// the bytes.
TEST(StreamsFuzzEntry, TakesWholeInputsAndEveryPrefixOfThem) {
  for (bool unicode : {true, false}) {
    const std::vector<uint8_t> in = FuzzInput(unicode);
    for (size_t n = 0; n <= in.size(); n += 3) fuzz::ReadVedivaranceStreamsBytes(in.data(), n);
    // The loop goes in steps of three and can miss the full length, so the whole input is given
    // once more.
    fuzz::ReadVedivaranceStreamsBytes(in.data(), in.size());
  }
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

namespace fs = std::filesystem;

// Builds a list of three lines over two texts of 400 words each. The lines have word numbers 100,
// 200 and 300 and belong to texts 1, 2 and 1. Row 1 has a category, and two far-apart colours are
// set, so that the tests can see these parts come back as well.
class ListStream : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto name : {u"a.txt", u"b.txt"}) {
      auto e = std::make_unique<THitlinerFilenameEntry>(&files, Chosen(u"/no/such", name), files.Count());
      e->SetWordsInSourceFile(400);
      files.Add(std::move(e));
    }
    list.file_list = &files;
    for (int i = 0; i < 3; ++i) {
      THitlinerEntryRec line = SampleLine(true);
      line.base.word_num = 100 * (i + 1);
      line.base.filename_num_original = 1 + i % 2;
      // Marks the percentage as present, so that reading keeps the 12.5 of the sample line instead
      // of working one out.
      line.base.has_percent = 1;
      list.AddLine(std::move(line));
    }
    list.VedivaranceEntry(1)->SetCategoryString(u"kept");
    list.fSpare_colours[0] = 7;
    list.fSpare_colours[191] = 9;
  }
  // The order of these members matters: they are destroyed from the last to the first, so the list
  // and the texts, which are given the holder's address, are gone before the holder.
  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
};

TEST_F(ListStream, RoundTripsLinesCategoriesAndColours) {
  TQSMemoryStream s;
  ASSERT_TRUE(SaveVedivaranceList(s, list));
  EXPECT_EQ(25, list.GetVersionNumber());
  TVedivaranceList back{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  back.AddLine(SampleLine(true));  // replaced by what is read
  TVedivaranceListReadContext ctx;
  // back has no texts of its own here; the context supplies those by which the line numbers are
  // checked. Both numbers used, 1 and 2, are known, so no dud name is reported.
  ctx.files = &files;
  ASSERT_TRUE(s.Seek(0));
  ASSERT_TRUE(ReadVedivaranceList(s, back, ctx));
  EXPECT_EQ(s.Size(), s.Position());
  ASSERT_EQ(3, back.Count());
  for (int32_t r = 0; r < 3; ++r) ExpectSameLine(*list.HitlinerData(r), *back.HitlinerData(r), true);
  EXPECT_EQ(u"kept", back.VedivaranceEntry(1)->GetCategory());
  EXPECT_EQ(7, back.fSpare_colours[0]);
  EXPECT_EQ(9, back.fSpare_colours[191]);
  EXPECT_TRUE(back.fHasTagFileData);
  EXPECT_FALSE(back.Dud_CNC_Filenames_found);
  EXPECT_FALSE(ctx.old_layout_met);
}

// The percentage is worked out from the line's word number and its text's word count while
// reading. Where there is no count to divide by, because the text has no words or is unknown, the
// line gets 0.01 instead.
TEST_F(ListStream, LinesWithoutPercentagesGetThemFromTheirTextsWordCounts) {
  for (int32_t r = 0; r < list.Count(); ++r) list.MutableHitlinerData(r)->base.has_percent = 0;
  list.MutableHitlinerData(2)->base.filename_num_original = INT32_MIN;  // no such text
  // Row 1 of the texts is text 2, the one that the second line belongs to.
  files.SetWordsInSourceFile(1, false, 0);
  TQSMemoryStream s;
  ASSERT_TRUE(SaveVedivaranceList(s, list));
  TVedivaranceList back{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  TVedivaranceListReadContext ctx;
  ctx.files = &files;
  ASSERT_TRUE(s.Seek(0));
  ASSERT_TRUE(ReadVedivaranceList(s, back, ctx));
  EXPECT_FLOAT_EQ(25.0f, back.HitlinerData(0)->base.percent_of_file);  // 100 of 400 words
  EXPECT_FLOAT_EQ(0.01f, back.HitlinerData(1)->base.percent_of_file);  // a text of no words
  EXPECT_FLOAT_EQ(0.01f, back.HitlinerData(2)->base.percent_of_file);  // an unknown text
  EXPECT_TRUE(back.Dud_CNC_Filenames_found);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(1, back.HitlinerData(r)->base.has_percent);
}

// A list whose first line is of the oldest layout: the user is told once
// that the layout is no longer current, asked whether the first text is in
// Unicode (a host without dialogs answers "no") and told which encoding is
// tried. The answer is the encoding the lines are read in and the
// holder's, whatever the list header says. With no name for the first
// text nothing is asked and the header's encoding is tried.
TEST_F(ListStream, OldestLayoutLinesAskForTheEncodingOfTheirTexts) {
  // The process number in the name keeps test runs going on at the same time from writing to one
  // log.
  const fs::path log = fs::path(::testing::TempDir()) / ("oldest_layout_" + std::to_string(::getpid()) + ".log");
  fs::remove(log);
  rt::RuntimeLog().SetLogFilename(log.u16string());
  rt::RuntimeLog().SetKeeping(true);
  THitlinerFilenamelist no_files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  std::vector<std::string> logs;
  for (const bool named : {true, false}) {
    holder.SetUnicode(true);  // the header says Unicode
    TVedivaranceList old{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
    // These two lines serve to make the count in the stream's front 2. Their own data is not
    // written; the old-layout lines below take its place.
    old.AddLine(SampleLine(true));
    old.AddLine(SampleLine(true));
    old.SetVersionNumber(20);
    TQSMemoryStream s;
    ASSERT_TRUE(old.SaveStreamFront(s));
    for (int k = 0; k < 2; ++k) {
      // The texts are written in the encoding that the reader should settle on: 8-bit where a name
      // leads to the question and the answer no, UTF-16 where the header decides.
      WriteOldestLayoutLine(s, "an old line " + std::to_string(k), !named);
      s.WriteByte(0);  // no category
      s.WriteByte(0);  // no joined lines
    }
    // The log grows over both passes, so its size before the read marks where this pass's messages
    // begin.
    const uintmax_t logged = fs::exists(log) ? fs::file_size(log) : 0;
    TVedivaranceList back{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
    TVedivaranceListReadContext ctx;
    ctx.files = named ? &files : &no_files;
    ASSERT_TRUE(s.Seek(0));
    ASSERT_TRUE(ReadVedivaranceList(s, back, ctx));
    EXPECT_TRUE(ctx.old_layout_met);
    ASSERT_EQ(2, back.Count());
    EXPECT_EQ(u"an old line 1", Text(back.HitlinerData(1)->conc_line, !named));
    EXPECT_EQ(!named, holder.Unicode());
    EXPECT_EQ(!named, back.text_format_unicode);
    std::string text;
    std::ifstream f(log, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), {}};
    // The log is in UTF-16 with a two-byte mark at its start, which is skipped when the log was
    // empty before. Taking the low byte of each unit is enough for the ASCII phrases looked for.
    for (size_t i = logged + (logged == 0 ? 2 : 0); i + 1 < bytes.size(); i += 2) text += bytes[i];
    logs.push_back(text);
  }
  rt::RuntimeLog().SetKeeping(false);
  rt::RuntimeLog().SetLogFilename(u"");
  fs::remove(log);
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const std::string notice = "no longer current";
  const std::string question = "Assume the text file a.txt is in Unicode? (answered: no)";
  EXPECT_EQ(1u, count(logs[0], notice)) << logs[0];
  // Comparing the places found checks the order as well: first the notice, then the question, then
  // the encoding tried. A missing question would make its place npos and fail the next line.
  EXPECT_LT(logs[0].find(notice), logs[0].find(question)) << logs[0];
  EXPECT_LT(logs[0].find(question), logs[0].find("trying ANSI")) << logs[0];
  EXPECT_EQ(1u, count(logs[1], notice)) << logs[1];
  EXPECT_EQ(0u, count(logs[1], "Assume")) << logs[1];
  EXPECT_NE(logs[1].find("trying Unicode"), std::string::npos) << logs[1];
}

TEST_F(ListStream, BadStreamsLeaveTheLinesAsTheyWere) {
  TQSMemoryStream full;
  ASSERT_TRUE(SaveVedivaranceList(full, list));
  TVedivaranceList back{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  THitlinerEntryRec mine = SampleLine(true);
  mine.base.word_num = 4242;
  back.AddLine(std::move(mine));
  for (size_t n = 0; n < full.Bytes().size(); n += 5) {
    TQSMemoryStream s(full.Bytes().data(), n);
    TVedivaranceListReadContext ctx;
    EXPECT_FALSE(ReadVedivaranceList(s, back, ctx)) << n;
    ASSERT_EQ(1, back.Count());
    EXPECT_EQ(4242, back.HitlinerData(0)->base.word_num);
  }
  // A stored count far beyond the lines present.
  std::vector<uint8_t> b = full.Bytes();
  const int32_t huge = 0x7FFFFFF0;
  // Only the count in the engine's prefix is changed and the data for three lines stays whole, so
  // the refusal has to come from the count.
  std::memcpy(b.data() + kEnginePrefixCountOffset, &huge, 4);
  TQSMemoryStream s(b);
  TVedivaranceListReadContext ctx;
  EXPECT_FALSE(ReadVedivaranceList(s, back, ctx));
  EXPECT_EQ(1, back.Count());
}

}  // namespace
}  // namespace qs
