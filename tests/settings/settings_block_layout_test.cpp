// The block's byte image: what static_assert cannot show is the byte order of
// the stored values and that a field read through the packed record at an
// odd address gives the bytes found at its offset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "settings/SettingsBlock.h"

namespace qs::settings {
namespace {

TEST(SettingsBlockLayout, ValuesLieLittleEndianAtTheirOffsets) {
  auto block = std::make_unique<TSettingsBlockRec>();
  std::memset(block.get(), 0, sizeof(TSettingsBlockRec));
  block->TextSettings.MaxTexts = 2147483647;
  block->WordHandling1Colour[0][0] = static_cast<TColour>(layout::kSettingsBlockSize);
  block->BaseHeadingsWidth0 = 0x0102;
  block->ShellWnd = 0xA1B2C3D4u;
  block->ConcSaveRec.CharactersToSaveOnDisk = 1000;

  const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
  const std::vector<std::pair<size_t, std::vector<unsigned char>>> expected = {
      {0, {0x10, 0x7A, 0x01, 0x00}},
      {45552, {0xFF, 0xFF, 0xFF, 0x7F}},
      {96726, {0x02, 0x01}},
      {96628, {0xD4, 0xC3, 0xB2, 0xA1}},
      {49664 + 1740, {0xE8, 0x03}},
  };
  for (const auto& [offset, want] : expected) {
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(bytes[offset + i], want[i]) << "offset " << offset + i;
    }
  }
}

TEST(SettingsBlockLayout, OddAddressedFieldsReadTheirOwnBytes) {
  // 7324 (list file name of tool 1, kind 2) and 52514 + 21 (column flags of
  // list 1) lie at addresses that are not multiples of their element size
  // in a block view that itself starts on a page boundary.
  std::vector<unsigned char> image(layout::kSettingsBlockSize, 0);
  const char16_t name[] = u"x.txt";
  std::memcpy(image.data() + 7324, name, sizeof(name));
  image[52514 + 21 + 3] = 1;
  image[55401 + 4] = 1;
  const auto* block = reinterpret_cast<const TSettingsBlockRec*>(image.data());
  EXPECT_EQ(std::u16string(block->LemmaMatchStopFilename[1][2]), u"x.txt");
  EXPECT_EQ(block->DefaultColumnVisible[1][3], 1);
  EXPECT_EQ(block->StartupOptions.show_status_bar, 1);
  EXPECT_EQ(block->StartupOptions.remember_screen_position, 0);
}

}  // namespace
}  // namespace qs::settings
