// The main column of a list's workbook takes the tool's base-headings width,
// given in print units (inches or centimetres, as the printer preferences
// say), converted to characters: wide enough for its words.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "export_list_fixture.h"
#include "platform/process_state.h"
#include "results/StandardHeadings.h"
#include "setstore7.h"
#include "settings/SettingsBlock.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("wm"));

// The width of sheet 1's column B as a reader of workbooks takes it.
std::string ColumnBWidth(const std::string& path) {
  const std::string out = test::DumpWorkbook(path, "1!B:width");
  const size_t at = out.find("1!B width=");
  return at == std::string::npos ? out : out.substr(at + 10, out.find('\n', at) - at - 10);
}

// A list whose standard headings are those of a word list, as a word list's are.
class WordListLike : public test::ExportList {
 public:
  using ExportList::ExportList;
  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_wordlist); }
};

TEST(WorkbookMainColumn, TakesTheBaseWidthInCharacters) {
  struct Case {
    uint8_t tool;
    uint8_t unit;  // 0 inches, 1 centimetres
    const char* width;
  };
  // 2 inches (192 pixels) is 26.7 characters; 2 cm 10.1; 5 inches 67.9; 5 cm 26.3;
  // the file adds the 0.71 of a column's margins.
  for (const Case& c : {Case{0, 0, "27.7109"}, Case{0, 1, "10.7109"}, Case{1, 0, "68.7109"}, Case{1, 1, "26.7109"}}) {
    SCOPED_TRACE(std::to_string(c.tool) + " " + std::to_string(c.unit));
    SetAllDefaults();  // base widths: 2 for word lists, 5 for vedivarances
    settings::TPrinterPrefsRec prefs{};
    GetPrinterPrefs(&prefs);
    prefs.screen_measurement_unit = c.unit;
    SetPrinterPrefs(&prefs);
    rt::SetCurrentTool(c.tool);
    test::ExportHolder holder;
    WordListLike list(&holder);
    holder.QSBaseLists().Add(&list, nullptr);
    holder.RefreshListHeadings();
    list.AddRow(u"internationalisation", 1);
    test::ExportDir dir;
    ASSERT_TRUE(holder.SaveListAsExcel(&list, dir.File("main.xlsx")));
    EXPECT_EQ(ColumnBWidth(dir.Utf8("main.xlsx")), c.width);
    holder.QSBaseLists().Clear();
  }
  rt::SetCurrentTool(0);
}

}  // namespace
}  // namespace qs
