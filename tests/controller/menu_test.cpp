// Menu command sets per list type and the menu model: visits that see each
// tag once, shortcuts and checked states to and from the settings block,
// the customise and popup lists of the default module, captions, and
// shortcuts already in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/ColourStyleNames.h"
#include "controller/MenuModel.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace qs {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseUniqueSettingsBlock("mn");
    SetupSetstoreSharing();
    rt::SetCurrentTool(0);
    for (int32_t t = 0; t < kMenuStateTags; ++t) SetMenuShortcut(t, 0, 0);
    SetMenuShortcut(1, 0, TextToShortCut(u"Ctrl+F2"));
    SetMenuShortcut(22, 0, TextToShortCut(u"Ctrl+C"));
  }
};

TEST_F(MenuTest, CommandSetsOfListTypes) {
  for (uint8_t g : {0, 6, 7, 29}) EXPECT_TRUE(MenuCommandsForListType(31, g).none());

  rt::RuntimeLog().SetKeeping(false);
  TMenuTagSet common = TagSet({{0, 6}, 8, {10, 15}, 17, 21, 22, 24, 26, 28, 29, 33, 37, 54, {60, 65}, 69, 71,
                               {78, 83}, 85, 91, 103, 110, 111, 164, 166, 170, {176, 178}, 180, 184, 186, 194, 198});
  EXPECT_EQ(MenuCommandsForListType(36, 0), (common | BaseMenuCommands()) & ~TagSet({{18, 20}, 47, 48, 167, 208}));

  const TMenuTagSet sorts = TagSet({{96, 99}, 126, 127});
  EXPECT_EQ(MenuCommandsForListType(0, 6) & sorts, sorts);
  const TMenuTagSet freq = MenuCommandsForListType(7, 7);
  EXPECT_TRUE(freq.test(89) && freq.test(194));
  EXPECT_TRUE((freq & sorts).none());
  EXPECT_FALSE(MenuCommandsForListType(0, 0).test(194));
  EXPECT_TRUE(MenuCommandsForListType(0, 0).test(18));   // lemmatisable
  EXPECT_FALSE(MenuCommandsForListType(10, 0).test(18));
  EXPECT_TRUE(MenuCommandsForListType(21, 0).test(20));  // keeps its own 20
  EXPECT_TRUE(MenuCommandsForListType(21, 0).test(130));

  const TMenuTagSet kdb = MenuCommandsForListType(2, 0);
  EXPECT_TRUE(kdb.test(45) && kdb.test(211) && !kdb.test(164));
  EXPECT_FALSE(kdb.test(18));  // step 3 again for list type 2
  // Type 28 takes type 23's set, then drops the lemma commands (step 3).
  EXPECT_EQ(MenuCommandsForListType(28, 3), MenuCommandsForListType(23, 3) & ~TagSet({{18, 20}, 47, 48, 167, 208}));

  EXPECT_TRUE(MenuCommandsForListType(0, 0).test(72));
  EXPECT_FALSE(MenuCommandsForListType(0, 0).test(56));
  rt::RuntimeLog().SetKeeping(true);
  EXPECT_TRUE(MenuCommandsForListType(0, 0).test(56));
  rt::RuntimeLog().SetKeeping(false);
  rt::SetCurrentTool(1);
  EXPECT_FALSE(BaseMenuCommands().test(72));
  EXPECT_TRUE(MenuCommandsForListType(0, 0).test(72));  // the word-list family adds it

  const std::pair<uint8_t, uint8_t> families[] = {{0, 0}, {9, 0}, {19, 0}, {24, 1}, {11, 1}, {5, 10}, {14, 10}, {2, 2}, {40, 40}};
  for (auto [type, family] : families) EXPECT_EQ(MenuFamilyOfListType(type), family) << int(type);
}

TEST_F(MenuTest, DefaultModuleFindsCaptionsAndMarksPopupCommands) {
  TDataModuleTextorium& m = DefaultDataModuleTextorium();
  EXPECT_EQ(MenuTagOfCaption(m, u"Copy"), 22);
  EXPECT_EQ(MenuTagOfCaption(m, u"copy"), -1);
  EXPECT_EQ(MenuTagOfCaption(m, u"o"), -1);           // never customisable
  EXPECT_EQ(MenuTagOfCaption(m, u"Print..."), 4);     // access keys stripped
  EXPECT_EQ(MenuTagOfCaption(m, u"Stop-, Lemma- & Matchlists"), 65);
  RebuildMenuItemLists(m);  // a second rebuild keeps the literal "&"
  EXPECT_EQ(MenuTagOfCaption(m, u"Stop-, Lemma- & Matchlists"), 65);
  EXPECT_EQ(MenuItemTextOfTag(m, 22), u"Copy");
  EXPECT_EQ(MenuCaptionOfTag(m, 79), u"o");
  EXPECT_EQ(MenuCaptionOfTag(m, 9), u"");

  std::vector<std::u16string> texts = {u"Copy: x", u"copy", u" Save ", u"Zap"};
  MarkPopupMenuTagsInUse(m, &texts);
  EXPECT_TRUE(GetPopupMenuTagInUse(22));
  EXPECT_TRUE(GetPopupMenuTagInUse(1));
  EXPECT_TRUE(GetPopupMenuTagInUse(11));

  // Twelve captions: the first ten only; earlier marks are cleared.
  texts = {u"Delete", u"Resort", u"Mark", u"Refresh", u"Grow", u"Shrink", u"Layout", u"Join rows",
           u"Unjoin", u"Edit data", u"Font", u"Folders"};
  MarkPopupMenuTagsInUse(m, &texts);
  EXPECT_FALSE(GetPopupMenuTagInUse(22));
  EXPECT_TRUE(GetPopupMenuTagInUse(23));
  EXPECT_FALSE(GetPopupMenuTagInUse(61));
  EXPECT_FALSE(GetPopupMenuTagInUse(63));
  MarkPopupMenuTagsInUse(m, nullptr);  // nothing for a missing list
  EXPECT_TRUE(GetPopupMenuTagInUse(23));
}

TEST_F(MenuTest, VisitsSeeTheFirstItemOfEachTag) {
  TDataModuleTextorium m;
  TMenuItem* file = m.NewItem(nullptr, kTopLevelMenuTag, u"&File");
  TMenuItem* first = m.NewItem(file, 22, u"&Copy");
  TMenuItem* second = m.NewItem(file, 22, u"Copy again");
  TMenuItem* sep = m.NewItem(file, 0, u"-");
  TMenuItem* ruler = m.NewItem(file, 46, u"Ruler");
  TMenuItem* other = m.NewItem(nullptr, kTopLevelMenuTag, u"View");
  m.NewItem(other, 46, u"Ruler too");
  int visits = 0;
  ForEachMenuItem(m, [&](TMenuItem&) { ++visits; });
  EXPECT_EQ(visits, 5);  // the two headers (negative tags always), then 22, 0 and 46 once each
  EXPECT_TRUE(sep->IsSeparator());

  ApplyMenuShortcutsAndChecks(m);
  EXPECT_EQ(first->ShortCut, TextToShortCut(u"Ctrl+C"));
  EXPECT_EQ(second->ShortCut, 0);

  // Checked states: mode 0 takes the store, mode 1 stores the marks.
  SetMenuItemChecked(46, 1);
  ASSERT_TRUE(GetMenuAltered());
  EXPECT_FALSE(SyncCheckedMenuItems(m, 0));
  EXPECT_TRUE(ruler->Checked);
  EXPECT_FALSE(GetMenuAltered());
  ruler->Checked = false;
  EXPECT_FALSE(SyncCheckedMenuItems(m, 1));  // nothing while MenuAltered is off
  EXPECT_TRUE(GetMenuItemChecked(46));
  SetMenuAltered(1);
  SyncCheckedMenuItems(m, 1);
  EXPECT_FALSE(GetMenuItemChecked(46));

  EXPECT_EQ(MenuCaptionOfTag(m, 46), u"Ruler");  // the first top-level menu with a match
  EXPECT_EQ(MenuCaptionOfTag(m, 22), u"Copy again");  // the last match within it
}

TEST_F(MenuTest, ShortcutsAlreadyInUseAreRefused) {
  TDataModuleTextorium& m = DefaultDataModuleTextorium();
  const uint16_t ctrl_c = TextToShortCut(u"Ctrl+C");
  EXPECT_FALSE(AssignedMenuShortcut(m, 1, u"Save", ctrl_c));  // tag 22 has it
  EXPECT_EQ(GetMenuShortcut(1, 0), TextToShortCut(u"Ctrl+F2"));
  EXPECT_TRUE(AssignedMenuShortcut(m, 22, u"Copy", ctrl_c));
  EXPECT_FALSE(ShortcutUsedElsewhere(m, 1, u"", ctrl_c));     // no caption: no check
  const uint16_t free_key = TextToShortCut(u"Shift+Alt+Q");
  EXPECT_TRUE(AssignedMenuShortcut(m, 1, u"Save", free_key));
  EXPECT_EQ(GetMenuShortcut(1, 0), free_key);
}

TEST(MenuTexts, HotkeysShortcutsAndStyleNames) {
  EXPECT_EQ(StripHotkey(u"&Print..."), u"Print...");
  EXPECT_EQ(StripHotkey(u"Stop-, Lemma- && Matchlists"), u"Stop-, Lemma- & Matchlists");
  const std::pair<const char16_t*, uint16_t> codes[] = {
      {u"Ctrl+C", 0x4043}, {u"Shift+Ctrl+F8", 0x6077}, {u"Shift+Alt+F5", 0xA074}, {u"F12", 0x7B}};
  for (auto [text, code] : codes) {
    EXPECT_EQ(TextToShortCut(text), code);
    EXPECT_EQ(ShortCutToText(code), text);
  }
  EXPECT_EQ(TextToShortCut(u"Alt+Ctrl+F8"), 0xC077);
  EXPECT_EQ(ShortCutToText(0xC077), u"Ctrl+Alt+F8");
  EXPECT_EQ(TextToShortCut(u"Ctrl+\u00E9"), 0);
  EXPECT_EQ(ShortCutToText(0), u"");
  EXPECT_EQ(ColourStyleNames.size(), 13u);
  EXPECT_EQ(rt::Global_TMSStyle(), 7);
}

}  // namespace
}  // namespace qs
