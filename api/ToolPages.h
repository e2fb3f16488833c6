// The pages of a tool window (TOneToolWindowList of TOneToolWindowHolder)
// and the loading of lemma, match, stop and relation lists into Lemmatix.
//
// This library has no windows, grids or printers: a page keeps its data (its
// kind, list type, display kind, result list and index) and a grid page a
// descriptor of its grid, which the caller owns. The script API makes one
// page list when it loads and uses only its loading callbacks (SetNLines,
// ShowDLLProgress); the menu fitting serves hosts that keep menus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/MenuModel.h"
#include "results/BaseLemmaMatchCapableList.h"

namespace qs {

enum TTool_window_type : uint8_t { tw_mainscreen = 0, tw_grid = 1, tw_Memo = 2, tw_Richedit = 3 };

// What a grid shows: the list type, the display kind (grid_alternatives),
// its list, whether its data has index data or media tags, and the states
// the page operations set.
struct TGridDescriptor {
  uint8_t list_type = 0;
  uint8_t display_kind = 0;
  TQSBaseLemmaMatchCapableList* list = nullptr;
  bool has_index_data = false;
  bool has_media_tags = false;
  bool refresh_wanted = false;  // TellAllGrids refreshes it and clears this
  int32_t refreshes = 0;
  uint8_t style = 0;            // the colour style it is drawn in
  bool vertical_lines = false;
};

struct TOneToolWindowDataRec {
  uint8_t ListType = 0;
  uint8_t KindOfDisplay = 0;
  TTool_window_type datatype = tw_mainscreen;
  TGridDescriptor* the_object = nullptr;  // a grid page's grid (not owned)
  TQSBaseLemmaMatchCapableList* QSList = nullptr;
  int32_t page_index = 0;
};

class TOneToolWindowHolder {
 public:
  TOneToolWindowDataRec data;
};

struct TMenuFittingRec {
  uint8_t for_list = 0xFF;
  TTool_window_type for_page = tw_mainscreen;
  uint8_t for_grid = 0xFF;
};

// The grid-cell handler of a window: the grid it draws and its style.
struct TQSGridCellHandler {
  TGridDescriptor* grid = nullptr;
  uint8_t style = 0;
};

inline constexpr char16_t kQSLoadingX[] = u"Loading %s";
inline constexpr char16_t kQSListIsLoaded[] = u"The list is loaded.";
inline constexpr char16_t kQSListIsntLoaded[] = u"The list is not loaded.";
inline constexpr char16_t kQSXToolMainControllerSettings[] = u"%s settings";
inline constexpr char16_t kQSActiveColumnNumberAndHeading[] = u"active column: %d %s";

class TOneToolWindowList {
 public:
  TOneToolWindowList();
  ~TOneToolWindowList();
  TOneToolWindowList(const TOneToolWindowList&) = delete;
  TOneToolWindowList& operator=(const TOneToolWindowList&) = delete;

  // ---- pages ----
  TOneToolWindowHolder* Add(const TOneToolWindowDataRec& data);
  int32_t Count() const { return static_cast<int32_t>(pages_.size()); }
  TOneToolWindowHolder* Items(int32_t i) const;
  // Frees every page and empties the sub-page list.
  void Clear();
  // The current page's grid, else the first grid among pages 1..Count-1.
  TGridDescriptor* CurrentGrid() const;
  // For 0 < n < Count: page n's list := none.
  void ClearBaseList(int32_t n);
  // The first page whose page_index is n becomes current (none: result 0);
  // a grid page's grid goes to the cell handler. Returns its kind.
  TTool_window_type SetCurrentGridToTab(int32_t n);
  // Refreshes every grid page that wants it (the tag is not used).
  void TellAllGrids(int32_t Atag);
  // No printers here: always False.
  bool ValidPrinterChosen() const { return false; }
  // Grid pages drawn in another style take AStyle.
  void SetAllGridsToStyle(uint8_t AStyle);

  // ---- list loading callbacks ----
  void SetNLines(int32_t n, const char16_t* mess);
  void ShowDLLProgress(int32_t n);

  // ---- menus ----
  void FitMenuToListType(TDataModuleTextorium& menu, const TMenuClick& click, TGridDescriptor* grid);
  void FitMenuToListType(TDataModuleTextorium& menu, const TMenuClick& click, TGridDescriptor* grid,
                         bool HasMediaTags);
  void FitMenuToListType(TDataModuleTextorium& menu, const TMenuClick& click, uint8_t list_type, uint8_t grid_kind);

  // ---- fields ----
  TOneToolWindowHolder* CurrentToolWindowHolder = nullptr;
  bool HasData() const { return fHasData; }
  void SetHasData(bool v) { fHasData = v; }
  bool fHasData = false;
  int32_t DLLN_Lines = 1;
  int32_t Last_actions = 0;
  TMenuFittingRec last_menu_fit;
  std::unique_ptr<TQSGridCellHandler> GeneralCellHandler;
  uint8_t LemmaMatchStopOptions = 0;
  std::vector<void*> SubPageLists;

 private:
  void FitMenus(TDataModuleTextorium& menu, const TMenuClick& click, uint8_t list_type, uint8_t grid_kind,
                TQSBaseLemmaMatchCapableList* list, bool index_data, bool media, TGridDescriptor* grid);
  std::vector<std::unique_ptr<TOneToolWindowHolder>> pages_;
};

// The library's page list (made at load by the script API; nullptr before).
TOneToolWindowList* LibraryToolPages();
void CreateLibraryToolPages();
void FreeLibraryToolPages();

// Loads the list file of the kind (0 lemma, 1 match, 2 stop, 3 relation)
// named in the settings for the current tool into Lemmatix, with the page
// list's callbacks; records the result as the kind's loaded flag. False
// without calling Lemmatix when no file is named.
bool LoadLemmaMatchStopList(uint8_t kind);

// 0 when a list type is its tool's main result (it has a result-file
// signature of its own), else 1.
uint8_t ListTypeToFileDataType(uint8_t list_type);

}  // namespace qs
