// The result-file head: the 57-byte header, the holder data and the fixed
// blocks, byte for byte and by round trip, and their refusal of bad bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "results/ResultFileHeader.h"
#include "engine/StreamForms.h"

namespace qs {
namespace {

// Checks the head of a result file two ways: against literal bytes at fixed offsets, and by
// writing to an in-memory stream and reading back. BytesOf copies a TCheckSignature as it lies in
// memory, so the comparison covers field order and packing as well as values. Readers start at the
// stream's current position, which is why the tests seek to 0 between a write and a read. Damaged
// input is checked through a false return and, where a string is passed, a reason placed in it.
std::vector<uint8_t> BytesOf(const TCheckSignature& c) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
  return std::vector<uint8_t>(p, p + sizeof c);
}

TEST(ResultFileHeader, HeaderBytesForAWordList) {
  // The last argument is stored negated: 96 becomes -96, which is 0xFFFFFFA0 and so lies in the
  // file as A0 FF FF FF.
  const TCheckSignature c = ResultFileCheck(0, lt_wordlist, 600, 800, 96);
  std::vector<uint8_t> want = {0x51, 0x53, 0x57, 0x37,   // "QSW7"
                               0xA0, 0xFF, 0xFF, 0xFF,   // -96
                               0x58, 0x02, 0x00, 0x00,   // height 600
                               0x20, 0x03, 0x00, 0x00,   // width 800
                               19};                      // signature length
  const char sig[] = "WORD_FREQUENCY_LIST";
  // Copies 19 characters without the C string's closing zero, since the length byte before the
  // text already says where it ends.
  want.insert(want.end(), sig, sig + 19);
  // The four Int32 fields and the length byte take 17 bytes and the text 19 more, so 21 zero bytes
  // pad the header to 57. The last of them is the marker byte, and its being zero is why
  // HasHolderData is false below.
  want.resize(57, 0);
  EXPECT_EQ(BytesOf(c), want);
  EXPECT_FALSE(HasHolderData(c));
  EXPECT_EQ(DiskFileType(c), lt_wordlist);
  EXPECT_EQ(ResultFileCheck(0, lt_wordlist, 0, 0, 0).pixels, 0);
}

TEST(ResultFileHeader, EverySignatureLeavesTheMarkerByteFree) {
  for (int t = 0; t < kListTypeCount; ++t) {
    EXPECT_LE(ListSignature(static_cast<TTextoriumList>(t)).size(), kMaxListSignatureLength) << t;
    // A list type with an empty signature cannot be found again from the header text, so only the
    // length check applies to it.
    if (!ListSignature(static_cast<TTextoriumList>(t)).empty()) {
      TCheckSignature c = ResultFileCheck(2, static_cast<TTextoriumList>(t), 0, 0, 0);
      // Sets the marker in the last text byte by hand. The list type must still be found, so the
      // lookup has to stop at the stored length and not take in the marker.
      c.text[kCheckSignatureTextMax - 1] = kHolderDataMarker;
      EXPECT_EQ(DiskFileType(c), t);
    }
  }
  EXPECT_NE(CurrentSignature(0), CurrentSignature(1));
  // Stored low byte first, this value gives the bytes 51 53 43 37, which read "QSC7". Index 16
  // still has a signature and index 17 yields 0, the value IsResultFileCheck refuses.
  EXPECT_EQ(CurrentSignature(16), 0x37435351);
  EXPECT_EQ(CurrentSignature(17), 0);
}

TEST(ResultFileHeader, UnknownOrOverlongSignatureTextNamesNoListType) {
  TCheckSignature c = EmptyCheckSignature();
  EXPECT_EQ(DiskFileType(c), -1);
  // The length byte can claim up to 255 characters while the text field ends with the header, so
  // the length must be cut to the field before the text is read.
  c.text_length = 255;  // capped at 40; byte 56 is not a signature character
  std::memset(c.text, 'A', sizeof c.text);
  EXPECT_EQ(DiskFileType(c), -1);
  EXPECT_EQ(CheckSignatureText(c).size(), 40u);
}

// A file carries the signature of its kind of result, and any tool's
// signature is read (files of older writers carry the tool then current);
// a refusal names the signatures found.
TEST(ResultFileHeader, AFileCarriesTheSignatureOfItsKind) {
  const struct {
    TTextoriumList list_type;
    uint8_t kind;
  } kinds[] = {{lt_statistics, 0},  {lt_wordlist_index, 0}, {lt_wordlist, 0}, {lt_relationships, 0},
               {lt_vedivarance, 1}, {lt_collocates, 1},     {lt_keywords, 2}, {lt_keyword_clusters, 2}};
  for (const auto& k : kinds) {
    TCheckSignature c;
    // FillCheckForList is given no tool: it derives the tool signature from the list type, and the
    // table's second column says which one is expected.
    FillCheckForList(c, k.list_type);
    EXPECT_EQ(c.signature, CurrentSignature(k.kind)) << int(k.list_type);
    EXPECT_EQ(ToolTypeFromListType(k.list_type), k.kind);
    EXPECT_TRUE(CheckIsForList(c, k.list_type));
    EXPECT_TRUE(CheckIsOfTool(c, k.kind));
  }
  // Written while another tool was current: read all the same.
  TCheckSignature old_index = ResultFileCheck(1, lt_wordlist_index, 0, 0, -1);
  EXPECT_TRUE(CheckIsForList(old_index, lt_wordlist_index));
  // The header carries the signature of tool 1, yet it counts as a file of tool 0, because the
  // list signature decides which tool the file belongs to.
  EXPECT_TRUE(CheckIsOfTool(old_index, 0));
  std::u16string why;
  EXPECT_FALSE(CheckIsForList(old_index, lt_statistics, &why));
  EXPECT_EQ(why,
            u"not a file of the statistics kind (its header carries the tool signature \"QSV7\" "
            u"(Vedivarances), list signature \"WORD_LIST_INDEX\")");
  EXPECT_FALSE(CheckIsOfTool(old_index, 2, &why));
  EXPECT_NE(why.find(u"\"WORD_LIST_INDEX\""), std::u16string::npos);
  // A signature of no tool.
  TCheckSignature foreign = ResultFileCheck(0, lt_wordlist_index, 0, 0, 0);
  // These bytes are not printable, so the refusal shows the signature as a hexadecimal number; the
  // printable one further down is shown as text in quotes.
  foreign.signature = 0x01020304;
  EXPECT_FALSE(CheckIsForList(foreign, lt_wordlist_index, &why));
  EXPECT_EQ(why,
            u"not a result file of this system (its header carries the tool signature 0x01020304, "
            u"list signature \"WORD_LIST_INDEX\")");
  foreign.signature = 0;
  EXPECT_FALSE(IsResultFileCheck(foreign));
  foreign.signature = 0x41424344;  // "DCBA"
  EXPECT_FALSE(IsResultFileCheck(foreign, &why));
  EXPECT_NE(why.find(u"\"DCBA\""), std::u16string::npos);
}

TEST(ResultFileHeader, HolderDataRoundTripAndLayout) {
  TTextoriumHolderExtraStuffHolder h;
  h.SetTextoriumHolderVersion(25);
  h.SetMainListCount(1234);
  h.data.Saved_RelativeEntropyBasis = 7;
  h.parent_filename = u"/data/index.tokens";
  TQSMemoryStream s;
  ASSERT_TRUE(h.SaveToStream(s));
  const auto& b = s.Bytes();
  // The fixed block takes 464 bytes, the Int32 name length 4 and the 18 UTF-16 code units of the
  // name 36, together 504.
  ASSERT_EQ(b.size(), 464u + 4 + 2 * 18);
  EXPECT_EQ(b[0], 25);
  // The count is stored low byte first: 1234 is 0x04D2, so byte 56 holds 0xD2 and byte 57 holds
  // 0x04.
  EXPECT_EQ(b[56] | (b[57] << 8), 1234);
  EXPECT_EQ(b[60], 7);
  EXPECT_EQ(b[464], 18);  // string length in code units

  s.Seek(0);
  TTextoriumHolderExtraStuffHolder r;
  ASSERT_TRUE(r.ReadFromStream(s));
  EXPECT_EQ(r.TextoriumHolderVersion(), 25);
  EXPECT_EQ(r.MainListCount(), 1234);
  EXPECT_EQ(r.parent_filename, u"/data/index.tokens");
}

TEST(ResultFileHeader, OldHolderDataSkipsTwentyBytes) {
  // Version 17 has a 20-byte tail where later versions have the parent file name. Filled with
  // 0xEE, the tail would give a negative length if it were taken for a name, so a successful read
  // shows that it was skipped. The 3 extra bytes must stay unread, which leaves the position at
  // 464 + 20 = 484.
  std::vector<uint8_t> bytes(464 + 20 + 3, 0xEE);
  std::memset(bytes.data(), 0, 464);
  bytes[0] = 17;
  TQSMemoryStream s(bytes);
  TTextoriumHolderExtraStuffHolder r;
  ASSERT_TRUE(r.ReadFromStream(s));
  EXPECT_EQ(s.Position(), 484);
  EXPECT_TRUE(r.parent_filename.empty());

  bytes.resize(464 + 19);  // the old tail cut short
  TQSMemoryStream cut(bytes);
  std::u16string why;
  EXPECT_FALSE(r.ReadFromStream(cut, &why));
  EXPECT_FALSE(why.empty());
}

TEST(ResultFileHeader, BadHolderDataIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> short_data(100, 0);
  std::vector<uint8_t> huge_name(464 + 4, 0);
  // Version 19 makes the reader expect a name length after the fixed block; with an old version
  // such as 17 it would skip 20 bytes instead.
  huge_name[0] = 19;
  // Doubling this length to get a byte count overflows 32 bits, so the length has to be checked
  // against what is left in the stream before it is multiplied or used to allocate.
  std::memcpy(huge_name.data() + 464, "\xFF\xFF\xFF\x7F", 4);  // 2^31-1 code units
  std::vector<uint8_t> negative_name(464 + 4, 0);
  negative_name[0] = 19;
  // The bytes FE FF FF FF are -2 as an Int32.
  std::memcpy(negative_name.data() + 464, "\xFE\xFF\xFF\xFF", 4);
  std::vector<uint8_t> name_past_end(464 + 4 + 6, 0);
  name_past_end[0] = 19;
  name_past_end[464] = 4;  // 8 bytes promised, 6 there
  for (const Case& c : {Case{"short", short_data}, Case{"huge name", huge_name},
                        Case{"negative name", negative_name}, Case{"name past end", name_past_end}}) {
    TQSMemoryStream s(c.bytes);
    TTextoriumHolderExtraStuffHolder r;
    std::u16string why;
    EXPECT_FALSE(r.ReadFromStream(s, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(ResultFileHeader, KeywordSettingsLargestNumberWantedIsStoredNegated) {
  struct Case {
    int32_t value, stored, read_back;
  };
  // The sign on disk is negative whatever sign came in, and the magnitude is at least 1, so 0 is
  // stored as -1 and reads back as 1. INT32_MIN has no positive counterpart in 32 bits and is
  // therefore stored as -INT32_MAX.
  for (Case c : {Case{0, -1, 1}, Case{-7, -7, 7}, Case{500, -500, 500}, Case{INT32_MIN, -INT32_MAX, INT32_MAX}}) {
    QS_keywords_settings_type32 rec{};
    rec.MaxWanted = c.value;
    rec.colours_version = 3;
    TQSMemoryStream s;
    ASSERT_TRUE(WriteKeywordSettingsBlock(s, rec));
    ASSERT_EQ(s.Size(), 2664);
    int32_t stored, version;
    std::memcpy(&stored, s.Bytes().data() + 1048, 4);
    std::memcpy(&version, s.Bytes().data() + 1592, 4);
    EXPECT_EQ(stored, c.stored);
    // The writer puts its own version on disk: the record came in with colours_version 3, and 7 is
    // stored. Byte 2 is likewise 1 although the record was zeroed.
    EXPECT_EQ(version, 7);
    EXPECT_EQ(s.Bytes()[2], 1);
    s.Seek(0);
    QS_keywords_settings_type32 back;
    ASSERT_TRUE(ReadKeywordSettingsBlock(s, 19, back));
    EXPECT_EQ(back.MaxWanted, c.read_back);
  }
}

// A keyword settings block as holder version 5 wrote it: the display font
// in the older record at 8, stale bytes where the font now lies.
std::vector<uint8_t> VersionFiveKeywordSettings(uint8_t name_length) {
  std::vector<uint8_t> b(2664, 0);
  const uint8_t old_font[] = {0xEE, 0x0A,                                // character set 238, 10 points
                              0x06, 'G', 'a', 'r', 'a', 'm', 0xE9,       // "Garam\xE9", 6 characters
                              'X', 'X'};                                 // beyond the length
  std::memcpy(b.data() + 8, old_font, sizeof old_font);
  // Overwrites the length 6 given in old_font, so a caller can also build a block whose length
  // does not fit the record.
  b[10] = name_length;
  b[46] = 0xE4;  // code page 1252
  b[47] = 0x04;
  // Covers 330 to 533, the place of the newer font record, with 0xFF, so bytes that the rebuilding
  // fails to replace show up in the comparison.
  std::memset(b.data() + 330, 0xFF, 204);
  const uint8_t stored_max[] = {0xF9, 0xFF, 0xFF, 0xFF};  // -7 at 1048
  std::memcpy(b.data() + 1048, stored_max, 4);
  return b;
}

TEST(ResultFileHeader, VersionFiveKeywordSettingsRebuildTheDisplayFont) {
  TQSMemoryStream s(VersionFiveKeywordSettings(6));
  QS_keywords_settings_type32 rec;
  ASSERT_TRUE(ReadKeywordSettingsBlock(s, 5, rec));
  EXPECT_EQ(s.Position(), 2664);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&rec);
  std::vector<uint8_t> font(b + 330, b + 534);
  // The newer record is the character set, the point size and 101 UTF-16 code units: 2 + 202 = 204
  // bytes. Being zero here, the rest of the name must be cleared, with neither 0xFF bytes nor the
  // XX beyond the length left in it.
  std::vector<uint8_t> want(204, 0);
  const uint8_t head[] = {0xEE, 0x0A, 'G', 0, 'a', 0, 'r', 0, 'a', 0, 'm', 0, 0xE9, 0x00};
  std::memcpy(want.data(), head, sizeof head);
  EXPECT_EQ(font, want);
  EXPECT_EQ(rec.MaxWanted, 7);
  EXPECT_EQ(b[8], 0xEE);  // the older record stays as read

  // A length past the record's 32 characters ends the name at its first zero byte.
  TQSMemoryStream t(VersionFiveKeywordSettings(200));
  ASSERT_TRUE(ReadKeywordSettingsBlock(t, 5, rec));
  std::u16string name(101, u'\0');
  std::memcpy(name.data(), reinterpret_cast<const uint8_t*>(&rec) + 332, 202);
  EXPECT_EQ(name.substr(0, name.find(u'\0')), u"Garam\u00E9XX");

  // Later versions take 330-533 as they lie.
  TQSMemoryStream u(VersionFiveKeywordSettings(6));
  ASSERT_TRUE(ReadKeywordSettingsBlock(u, 6, rec));
  EXPECT_EQ(rec.lang.font_size, 0xFF);
}

TEST(ResultFileHeader, OlderSettingsLayoutsAreRefusedClearly) {
  // Longer than either settings block, so the refusals below come from the version and not from
  // running out of bytes.
  std::vector<uint8_t> bytes(4000, 0);
  for (int32_t v : {0, 1, 4}) {
    TQSMemoryStream s(bytes);
    QS_keywords_settings_type32 rec;
    std::u16string why;
    EXPECT_FALSE(ReadKeywordSettingsBlock(s, v, rec, &why)) << v;
    EXPECT_FALSE(why.empty());
  }
  TQSMemoryStream s(bytes);
  TTextsett_rec32 ts;
  std::u16string why;
  EXPECT_FALSE(ReadTextSettingsBlock(s, 18, ts, &why));
  EXPECT_FALSE(why.empty());
  // Reads on from wherever the refused call left the stream, so that call may use up at most 4000
  // - 3028 = 972 bytes.
  EXPECT_TRUE(ReadTextSettingsBlock(s, 19, ts));
}

TEST(ResultFileHeader, TextSettingsAndColoursRoundTrip) {
  TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.MaxTexts = 77;
  TColoursBlock colours;
  // Distinct values from 0 to 191 make a shifted or reordered block show in the comparison.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i);
  TQSMemoryStream s;
  ASSERT_TRUE(WriteTextSettingsBlock(s, ts));
  ASSERT_TRUE(WriteColoursBlock(s, colours));
  EXPECT_EQ(s.Size(), 3028 + 192);
  // Writing also sets the flag in the caller's record, so ts matches the stored bytes and can be
  // compared whole with what is read back.
  EXPECT_EQ(ts.lang.saved_flag, 1);
  s.Seek(0);
  TTextsett_rec32 back;
  TColoursBlock cback;
  ASSERT_TRUE(ReadTextSettingsBlock(s, 25, back));
  ASSERT_TRUE(ReadColoursBlock(s, cback));
  EXPECT_EQ(std::memcmp(&back, &ts, sizeof ts), 0);
  EXPECT_EQ(cback, colours);
  EXPECT_FALSE(ReadColoursBlock(s, cback));  // nothing left
}

TEST(ResultFileHeader, HeadOfAFileWithAndWithoutHolderData) {
  // Without the marker: valid, no holder data, version 0.
  TQSMemoryStream old;
  WriteCheckSignature(old, ResultFileCheck(0, lt_wordlist, 0, 0, 0));
  old.Seek(0);
  TResultFileHead head;
  ASSERT_TRUE(ReadResultFileHead(old, head));
  EXPECT_FALSE(head.has_holder_data);
  EXPECT_EQ(head.extra.TextoriumHolderVersion(), 0);
  EXPECT_EQ(head.list_type, lt_wordlist);

  // A header of no tool.
  TCheckSignature none = ResultFileCheck(0, lt_wordlist, 0, 0, 0);
  none.signature = 0;
  TQSMemoryStream foreign;
  WriteCheckSignature(foreign, none);
  foreign.Seek(0);
  std::u16string why;
  EXPECT_FALSE(ReadResultFileHead(foreign, head, &why));
  EXPECT_FALSE(why.empty());

  // With the marker the holder data must follow whole.
  TCheckSignature c = ResultFileCheck(2, lt_keywords, 0, 0, 0);
  c.text[kCheckSignatureTextMax - 1] = kHolderDataMarker;
  TQSMemoryStream with;
  WriteCheckSignature(with, c);
  with.Seek(0);
  // The stream ends after the header, so the marker promises holder data that is not there and the
  // read must fail.
  EXPECT_FALSE(ReadResultFileHead(with, head));
  TTextoriumHolderExtraStuffHolder extra;
  extra.SetTextoriumHolderVersion(19);
  // Holder data starts directly after the 57-byte header, with no gap.
  with.Seek(57);
  extra.SaveToStream(with);
  with.Seek(0);
  ASSERT_TRUE(ReadResultFileHead(with, head));
  EXPECT_TRUE(head.has_holder_data);
  EXPECT_EQ(head.extra.TextoriumHolderVersion(), 19);
  EXPECT_EQ(head.list_type, lt_keywords);

  // A short header.
  TQSMemoryStream tiny(std::vector<uint8_t>(30, 0));
  EXPECT_FALSE(ReadResultFileHead(tiny, head));
}

}  // namespace
}  // namespace qs
