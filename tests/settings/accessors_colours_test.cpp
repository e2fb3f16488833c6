// Colour-style accessors and the temporary variant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "setstore7.h"
#include "settings/SetstoreShared.h"
#include "tests/support/unique_block.h"

namespace {

// Given as a colour, this value makes the setters return false and leave the block as it is.
constexpr int32_t kNoChange = 0x1FFFFFFF;

class ColourAccessors : public ::testing::Test {
 protected:
  // The unique block has to be chosen before sharing is set up, and the block's address exists
  // only after that. A null address is fatal here, so no test body runs with it.
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock();
    SetupSetstoreSharing();
    block_ = qs::settings::BlockBytes();
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override { qs::settings::CloseSetstoreSharing(); }

  // The four-colour table follows 13 styles of 12 single colours (13 * 48 = 624). A style takes 12
  // rows of 20 bytes: four colours, then four bytes that include the typeface. Style 3, row 1,
  // colour 2 is at 624 + 720 + 20 + 8 = 1372.
  int32_t Colour4(int style, int row, int index) const {
    int32_t c;
    std::memcpy(&c, block_ + 624 + style * 240 + row * 20 + index * 4, 4);
    return c;
  }

  // Points into the shared block and is not owned; it must not be used once TearDown has closed
  // the sharing.
  uint8_t* block_ = nullptr;
};

TEST_F(ColourAccessors, OneColourPerStyleAndRow) {
  // Style 12, row 11 is the last element: it lies at 576 + 44 = 620 and ends where the four-colour
  // table begins.
  EXPECT_TRUE(SetWordHandling1Colour(12, 11, 0x00FFFFFF));
  int32_t stored;
  std::memcpy(&stored, block_ + 12 * 48 + 11 * 4, 4);
  EXPECT_EQ(stored, 0x00FFFFFF);
  EXPECT_EQ(GetWordHandling1Colour(12, 11), 0x00FFFFFF);
  EXPECT_FALSE(SetWordHandling1Colour(12, 11, 0x00FFFFFF));
  EXPECT_FALSE(SetWordHandling1Colour(12, 11, kNoChange));
  EXPECT_EQ(GetWordHandling1Colour(12, 11), 0x00FFFFFF);
  // One past either bound is refused, since style 13 would land in the four-colour table and row
  // 12 in the next style.
  EXPECT_FALSE(SetWordHandling1Colour(13, 0, 1));
  EXPECT_FALSE(SetWordHandling1Colour(0, 12, 1));
  EXPECT_EQ(GetWordHandling1Colour(0, 12), 0);

  std::vector<int32_t> style(13, -1);
  GetAllWordHandling1ColourRecsOfStyle(12, style.data());
  EXPECT_EQ(style[11], 0x00FFFFFF);
  EXPECT_EQ(style[12], -1);  // 48 bytes, no more
  // For a style out of range the caller's buffer is cleared, so the colour read just before does
  // not linger in it.
  GetAllWordHandling1ColourRecsOfStyle(13, style.data());
  EXPECT_EQ(style[0], 0);
}

TEST_F(ColourAccessors, FourColourRowsCarryColoursToTheOtherRows) {
  // Style 3, row 1, colour 2: colour 3 of every row but row 1 follows.
  EXPECT_TRUE(SetWordHandling4Colour(3, 1, 2, 0x123456));
  EXPECT_EQ(Colour4(3, 1, 2), 0x123456);
  for (int row = 0; row < 12; ++row) {
    if (row == 1) {
      EXPECT_EQ(Colour4(3, 1, 3), 0);
    } else {
      EXPECT_EQ(Colour4(3, row, 3), 0x123456) << row;
    }
  }
  EXPECT_EQ(Colour4(2, 0, 3), 0);  // other styles untouched
  EXPECT_EQ(Colour4(4, 0, 3), 0);
  // The carried colours are written even when the row's own did not change.
  std::memset(block_ + 624 + 3 * 240 + 5 * 20 + 12, 0, 4);
  // The answer tells only whether the row's own colour changed. Here it is false although row 5 is
  // written again.
  EXPECT_FALSE(SetWordHandling4Colour(3, 1, 2, 0x123456));
  EXPECT_EQ(Colour4(3, 5, 3), 0x123456);

  // Row 0, colour 0: colour 0 of every row but row 1.
  EXPECT_TRUE(SetWordHandling4Colour(7, 0, 0, 0xABCDEF));
  EXPECT_EQ(Colour4(7, 11, 0), 0xABCDEF);
  EXPECT_EQ(Colour4(7, 1, 0), 0);

  // Other rows or colour indexes carry nothing.
  EXPECT_TRUE(SetWordHandling4Colour(8, 2, 0, 0x777));
  EXPECT_TRUE(SetWordHandling4Colour(8, 0, 1, 0x888));
  EXPECT_EQ(Colour4(8, 3, 0), 0);
  EXPECT_EQ(Colour4(8, 3, 1), 0);

  // The no-change colour writes nothing at all.
  std::vector<uint8_t> before(block_, block_ + 3744);
  // These two places are the ones that carry colours to other rows, so the no-change value must
  // stop the carrying as well. The 3744 bytes compared are both tables: 624 + 13 * 240.
  EXPECT_FALSE(SetWordHandling4Colour(3, 1, 2, kNoChange));
  EXPECT_FALSE(SetWordHandling4Colour(3, 0, 0, kNoChange));
  EXPECT_EQ(std::memcmp(before.data(), block_, before.size()), 0);
  // Index 4 would still lie inside the 20-byte row, but on the typeface bytes, so it is refused.
  EXPECT_FALSE(SetWordHandling4Colour(3, 1, 4, 1));
  EXPECT_EQ(GetWordHandling4Colour(3, 1, 4), 0);
  EXPECT_EQ(GetWordHandling4Colour(3, 1, 2), 0x123456);
}

TEST_F(ColourAccessors, RowRecordsAndTypefaces) {
  // Setting a typeface writes the same value to bytes 16 and 17 of the row.
  EXPECT_TRUE(SetWordHandling4Typeface(12, 11, 8));
  const size_t rec = 624 + 12 * 240 + 11 * 20;
  EXPECT_EQ(block_[rec + 16], 8);
  EXPECT_EQ(block_[rec + 17], 8);
  EXPECT_FALSE(SetWordHandling4Typeface(12, 11, 8));
  block_[rec + 17] = 3;  // only the first byte is compared
  EXPECT_FALSE(SetWordHandling4Typeface(12, 11, 8));
  EXPECT_EQ(block_[rec + 17], 3);

  uint8_t record[20];
  for (int i = 0; i < 20; ++i) record[i] = static_cast<uint8_t>(i + 1);
  EXPECT_TRUE(SetWordHandling4ColourRecAndTypeface(0, 0, record));
  EXPECT_EQ(std::memcmp(block_ + 624, record, 20), 0);
  EXPECT_FALSE(SetWordHandling4ColourRecAndTypeface(0, 0, record));
  // One byte more than the record, filled with 0xEE, shows a getter that copies too much. The
  // first getter fills 20 bytes, the second stops after the 16 bytes of colours.
  uint8_t out[21];
  std::memset(out, 0xEE, sizeof(out));
  GetWordHandling4ColourRecAndTypeface(0, 0, out);
  EXPECT_EQ(std::memcmp(out, record, 20), 0);
  EXPECT_EQ(out[20], 0xEE);
  std::memset(out, 0xEE, sizeof(out));
  GetWordHandling4ColourRec(0, 0, out);
  EXPECT_EQ(std::memcmp(out, record, 16), 0);
  EXPECT_EQ(out[16], 0xEE);

  std::vector<uint8_t> style(241, 0xEE);
  GetAllWordHandling4ColourRecsOfStyle(0, style.data());
  EXPECT_EQ(std::memcmp(style.data(), block_ + 624, 240), 0);
  EXPECT_EQ(style[240], 0xEE);
}

class TempVariant : public ColourAccessors {
 protected:
  // The record starts zeroed, so the reserved bytes and the unused part of the value are known
  // when all 16 bytes are compared. The size must not exceed the value field.
  static SetstoreVariant Make(uint16_t vt, const void* value, size_t size) {
    SetstoreVariant v{};
    v.vt = vt;
    std::memcpy(v.value, value, size);
    return v;
  }
  template <typename T>
  static SetstoreVariant Of(uint16_t vt, T value) {
    return Make(vt, &value, sizeof(T));
  }
};

TEST_F(TempVariant, ValuesCompareAcrossTypes) {
  const SetstoreVariant int1 = Of<int32_t>(3, 1);
  EXPECT_TRUE(SetTempVariant(&int1));
  EXPECT_EQ(std::memcmp(block_ + 96640, &int1, 16), 0);
  struct Case {
    const char* name;
    SetstoreVariant v;
    bool equal;
  };
  // Each value is set over a stored int32 1. A currency counts ten-thousandths, so 10000 equals 1
  // while 1 is 0.0001. Empty, null and an error code differ from a number even when the bytes of
  // the value agree.
  const Case cases[] = {
      {"double 1.0", Of<double>(5, 1.0), true},
      {"float 1.0", Of<float>(4, 1.0f), true},
      {"uint8 1", Of<uint8_t>(17, 1), true},
      {"int64 1", Of<int64_t>(20, 1), true},
      {"currency 1.0000", Of<int64_t>(6, 10000), true},
      {"currency 0.0001", Of<int64_t>(6, 1), false},
      {"double 1.5", Of<double>(5, 1.5), false},
      {"int16 2", Of<int16_t>(2, 2), false},
      {"empty", SetstoreVariant{}, false},
      {"null", Of<int32_t>(1, 0), false},
      {"error 1", Of<int32_t>(10, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetTempVariant(&c.v), !c.equal);
    // The setter runs whatever the case, which brings the stored value back to int32 1 for the
    // next one. After an equal value nothing was written, so it rightly reports no change.
    EXPECT_TRUE(SetTempVariant(&int1) || c.equal);  // back to int32 1
  }

  // Boolean true (any non-zero value) counts as -1; uint64 max is not -1.
  const SetstoreVariant minus1 = Of<int32_t>(3, -1);
  ASSERT_TRUE(SetTempVariant(&minus1));
  const SetstoreVariant bool_true = Of<int16_t>(11, 1);
  // Equal values are not written, so int32 -1 is still stored for the next comparison. There the
  // 64 bits of the unsigned maximum match those of -1, yet the two must differ.
  EXPECT_FALSE(SetTempVariant(&bool_true));
  const SetstoreVariant uint64_max = Of<uint64_t>(21, UINT64_MAX);
  EXPECT_TRUE(SetTempVariant(&uint64_max));
  // An error code equals only the same error code.
  const SetstoreVariant error5 = Of<int32_t>(10, 5);
  EXPECT_TRUE(SetTempVariant(&error5));
  EXPECT_FALSE(SetTempVariant(&error5));
  const SetstoreVariant int5 = Of<int32_t>(3, 5);
  EXPECT_TRUE(SetTempVariant(&int5));
}

TEST_F(TempVariant, OnlyValuesHeldInTheRecordAreAccepted) {
  // A refused type must leave the stored variant alone, so the first byte of the record is still 0
  // after the loop.
  for (uint16_t vt : {8, 9, 12, 13, 14, 0x100, 0x102, 0x2003, 0x4003, 0xFFFF}) {
    SetstoreVariant v{};
    v.vt = vt;
    v.value[0] = 1;
    EXPECT_FALSE(SetTempVariant(&v)) << vt;
  }
  EXPECT_EQ(block_[96640], 0);
  EXPECT_FALSE(SetTempVariant(nullptr));

  const SetstoreVariant empty{};
  EXPECT_FALSE(SetTempVariant(&empty));  // a fresh block holds the empty variant
  const SetstoreVariant null_value = Of<int32_t>(1, 0);
  EXPECT_TRUE(SetTempVariant(&null_value));
  // Null counts as equal to null, so setting it again is no change.
  EXPECT_FALSE(SetTempVariant(&null_value));
  SetstoreVariant out;
  // The 0xEE filling proves that the getter writes the reserved bytes too, not only the type and
  // value.
  std::memset(&out, 0xEE, sizeof(out));
  GetTempVariant(&out);
  EXPECT_EQ(out.vt, 1);
  EXPECT_EQ(out.reserved[0], 0);
}

}  // namespace
