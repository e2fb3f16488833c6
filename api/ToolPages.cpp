// Tool pages, menu fitting and list loading; see ToolPages.h.
#include "api/ToolPages.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "lemmatix.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "results/Signatures.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"

namespace qs {
namespace {

// The code keeps the page list of a tool window, fits menu items to a list type and display kind,
// and loads lemma, match, stop and relation lists. One library-wide page list is created on
// demand. LoadLemmaMatchStopList stores the list kind there, then passes the list as context to
// two plain callbacks, which forward line counts and progress to it. The four public and private
// menu routes end in FitMenus, which remembers the last pair it fitted. Pages own their holders
// but only point to grids and result lists, so those must outlive their use here.
std::u16string Replaced(std::u16string pattern, std::u16string_view token, std::u16string_view value) {
  const size_t at = pattern.find(token);
  // Only the first occurrence is replaced, and a pattern without the token comes back unchanged.
  if (at != std::u16string::npos) pattern.replace(at, token.size(), value);
  return pattern;
}

std::u16string Int(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Looks at direct children only. It tests their tags against the wanted set and not their Visible
// flag, so the result does not depend on the order in which items are fitted.
bool MenuHasWantedChild(const TMenuItem& item, const TMenuTagSet& wanted) {
  for (const TMenuItem* sub : item.Items)
    if (sub && sub->Tag >= 0 && sub->Tag < kMenuTagSetSize && wanted.test(static_cast<size_t>(sub->Tag))) return true;
  return false;
}

std::unique_ptr<TOneToolWindowList>& LibraryPages() {
  static std::unique_ptr<TOneToolWindowList> pages;
  return pages;
}

// The context must be the TOneToolWindowList pointer given to LoadedOne, since a cast from void*
// checks nothing.
void NLinesCallback(void* context, int32_t n, const char16_t* name) {
  static_cast<TOneToolWindowList*>(context)->SetNLines(n, name);
}

void ProgressCallback(void* context, int32_t n) { static_cast<TOneToolWindowList*>(context)->ShowDLLProgress(n); }

}  // namespace

TOneToolWindowList::TOneToolWindowList() : GeneralCellHandler(std::make_unique<TQSGridCellHandler>()) {}
TOneToolWindowList::~TOneToolWindowList() { Clear(); }

// Each holder is allocated separately, so the returned pointer stays valid while more pages are
// added, until Clear frees the holder.
TOneToolWindowHolder* TOneToolWindowList::Add(const TOneToolWindowDataRec& data) {
  pages_.push_back(std::make_unique<TOneToolWindowHolder>());
  pages_.back()->data = data;
  return pages_.back().get();
}

TOneToolWindowHolder* TOneToolWindowList::Items(int32_t i) const {
  return i >= 0 && i < Count() ? pages_[static_cast<size_t>(i)].get() : nullptr;
}

void TOneToolWindowList::Clear() {
  // Reset because it points into pages_, whose holders are freed below. The sub-page entries are
  // bare pointers: dropping them does not free their targets.
  CurrentToolWindowHolder = nullptr;
  SubPageLists.clear();
  pages_.clear();
}

TGridDescriptor* TOneToolWindowList::CurrentGrid() const {
  if (CurrentToolWindowHolder && CurrentToolWindowHolder->data.datatype == tw_grid)
    return CurrentToolWindowHolder->data.the_object;
  // The search starts at page 1, so a grid on page 0 is found only when that page is current.
  for (int32_t i = 1; i < Count(); ++i)
    if (pages_[static_cast<size_t>(i)]->data.datatype == tw_grid) return pages_[static_cast<size_t>(i)]->data.the_object;
  return nullptr;
}

void TOneToolWindowList::ClearBaseList(int32_t n) {
  // Page 0 is refused like an index out of range. Only the page record changes; its grid keeps its
  // own list pointer until SetCurrentGridToTab copies the record again.
  if (n > 0 && n < Count()) pages_[static_cast<size_t>(n)]->data.QSList = nullptr;
}

TTool_window_type TOneToolWindowList::SetCurrentGridToTab(int32_t n) {
  CurrentToolWindowHolder = nullptr;
  for (const auto& p : pages_) {
    if (p->data.page_index != n) continue;
    CurrentToolWindowHolder = p.get();
    if (p->data.datatype == tw_grid && p->data.the_object) {
      TGridDescriptor& g = *p->data.the_object;
      // Reached for grid pages only: choosing another kind of page leaves the handler on its
      // previous grid.
      GeneralCellHandler->grid = &g;
      // The grid is matched to the page's list type, display kind and list.
      g.list_type = p->data.ListType;
      g.display_kind = p->data.KindOfDisplay;
      g.list = p->data.QSList;
    }
    return p->data.datatype;
  }
  return tw_mainscreen;
}

void TOneToolWindowList::TellAllGrids(int32_t) {
  for (const auto& p : pages_) {
    TGridDescriptor* g = p->data.datatype == tw_grid ? p->data.the_object : nullptr;
    if (g && g->refresh_wanted) {
      g->refresh_wanted = false;
      ++g->refreshes;
    }
  }
}

void TOneToolWindowList::SetAllGridsToStyle(uint8_t AStyle) {
  for (const auto& p : pages_) {
    TGridDescriptor* g = p->data.datatype == tw_grid ? p->data.the_object : nullptr;
    if (g && g->style != AStyle) g->style = AStyle;
  }
  GeneralCellHandler->style = AStyle;
}

void TOneToolWindowList::SetNLines(int32_t n, const char16_t* mess) {
  // At least 1, because ShowDLLProgress divides by this count.
  DLLN_Lines = std::max(n, 1);
  TProgressClass& progress = LibraryProgress();
  progress.ClearBarsOnly();
  std::u16string name;
  // The message is at most 101 units (100 and a terminator).
  for (int i = 0; mess && i < 101 && mess[i]; ++i) name += mess[i];
  progress.ProgressLongMessage(Replaced(kQSLoadingX, u"%s", name));
  rt::YieldNow();
}

void TOneToolWindowList::ShowDLLProgress(int32_t n) {
  rt::YieldNow();
  // A stop request cancels the load of the kind held in LemmaMatchStopOptions, so that field must
  // be set before loading starts.
  if (rt::StopState() != 0) {
    CancelOne(rt::CurrentTool(), LemmaMatchStopOptions);
    return;
  }
  // Widened before multiplying, as n * 100 would overflow 32 bits from n = 21,474,837. With 200
  // lines, n = 50 gives 25 percent.
  const int64_t percent = static_cast<int64_t>(n) * 100 / std::max(DLLN_Lines, 1);
  LibraryProgress().ThisPercent(static_cast<int32_t>(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX)));
}

// ---- menus ------------------------------------------------------------------------------

void TOneToolWindowList::FitMenuToListType(TDataModuleTextorium& menu, const TMenuClick& click, TGridDescriptor* grid) {
  FitMenuToListType(menu, click, grid, grid && grid->has_media_tags);
}

void TOneToolWindowList::FitMenuToListType(TDataModuleTextorium& menu, const TMenuClick& click, TGridDescriptor* grid,
                                           bool HasMediaTags) {
  if (!grid) {
    FitMenus(menu, click, 25, 29, nullptr, false, false, nullptr);
    return;
  }
  // A list with fewer than two rows counts as no list, which hides the active-column item (tag
  // 207).
  TQSBaseLemmaMatchCapableList* list = grid->list && grid->list->Count() > 1 ? grid->list : nullptr;
  FitMenus(menu, click, grid->list_type, grid->display_kind, list, grid->has_index_data, HasMediaTags, grid);
}

void TOneToolWindowList::FitMenuToListType(TDataModuleTextorium& menu, const TMenuClick& click, uint8_t list_type,
                                           uint8_t grid_kind) {
  FitMenus(menu, click, list_type, grid_kind, nullptr, false, false, nullptr);
}

void TOneToolWindowList::FitMenus(TDataModuleTextorium& menu, const TMenuClick& click, uint8_t L, uint8_t G,
                                  TQSBaseLemmaMatchCapableList* list, bool index_data, bool media,
                                  TGridDescriptor* grid) {
  // The remembered pair starts as 0xFF/0xFF, so an ordinary first fit passes. Only the list type
  // and grid kind are compared, not the menu, the grid or its list.
  if (L == last_menu_fit.for_list && G == last_menu_fit.for_grid) {
    Yikes(u"menus fitted twice to the same list type and grid kind");
    return;
  }
  last_menu_fit.for_list = L;
  last_menu_fit.for_grid = G;
  std::array<uint8_t, kMenuStateTags> checks{};
  GetAllMenuCheckStates(checks.data());
  const TMenuTagSet wanted = MenuCommandsForListType(L, G);
  const uint8_t tool = rt::CurrentTool();
  bool menu_state_marked = false;
  const TMenuItem* ruler = nullptr;
  for (TMenuItem* item : menu.AllMenuItems) {
    if (!item) continue;
    const int32_t tag = item->Tag;
    // Tags from 0 up are looked up directly. An item with a negative tag shows when a direct child
    // is wanted. The cases below mostly narrow this result.
    bool visible = (tag >= 0 && tag < kMenuTagSetSize && wanted.test(static_cast<size_t>(tag))) ||
                   (tag < 0 && MenuHasWantedChild(*item, wanted));
    item->OnClick = click;
    switch (tag) {
      case 42: case 53:
        visible = visible && (tool != 0 || L == 23);
        break;
      case 46:
        if (visible) {
          menu_state_marked = true;
          ruler = item;
        }
        break;
      case 66:
        item->Caption = Replaced(kQSXToolMainControllerSettings, u"%s", rt::ToolName(tool));
        break;
      case 75:
        visible = visible && index_data && tool == 1;
        break;
      case 79:
        // The first match wins: tool 0 with list type 1 takes the name of type 0, tool 5 with type
        // 22 that of type 29. Tool 4 keeps the caption it has.
        if (tool == 0 && L == 1) item->Caption = ListTypeName(0);
        else if (tool == 5 && L == 22) item->Caption = ListTypeName(29);
        else if (tool != 4) item->Caption = ListTypeName(MenuFamilyOfListType(L));
        // For the remaining tools the item shows only for list types that have a result-file
        // signature.
        if (tool != 0 && tool != 4 && tool != 5) visible = visible && ListTypeToFileDataType(L) == 0;
        break;
      case 151:
        visible = visible && Global_Reserved_For_Next_version;
        break;
      case 175:
        visible = visible && (tool != 0 || L == 2 || L == 23);
        break;
      case 207: {
        const int32_t set_col = list ? list->PredefinedSetColumnNumber() : -1;
        const TGridHeading* h = list ? list->GridHeadings().Get(list->GridHeadings().GridColumnOf(set_col)) : nullptr;
        if (!list || set_col < 0) {
          visible = false;
        } else {
          // The column number is shown counting from 1: column 2 with heading "Texts" gives
          // "active column: 3 Texts". The number goes in first, so a "%d" inside a heading is left
          // alone.
          std::u16string caption = Replaced(kQSActiveColumnNumberAndHeading, u"%d", Int(set_col + 1));
          item->Caption = Replaced(caption, u"%s", h ? h->text : std::u16string());
        }
        break;
      }
      case -4:
        if (tool == 5 && L != 21) visible = false;
        break;
      default:
        break;
    }
    item->Visible = visible;
    // The bound on the tag also keeps the index inside checks, which has kMenuStateTags entries.
    if (visible && tag >= 0 && tag < kMenuStateTags && CheckableMenuItems().test(static_cast<size_t>(tag))) {
      item->AutoCheck = true;
      item->Checked = checks[static_cast<size_t>(tag)] != 0;
    }
  }
  (void)media;
  // Done after the loop because the ruler item's Checked may be updated only after its case has
  // run. If that item was not visible, the grid keeps its present setting.
  if (grid && menu_state_marked && (G == 2 || G == 10 || G == 16)) grid->vertical_lines = ruler && ruler->Checked;
}

// ---- the library's pages and list loading ---------------------------------------------------

TOneToolWindowList* LibraryToolPages() { return LibraryPages().get(); }
void CreateLibraryToolPages() {
  // A repeated call keeps the existing list and its state, so loading can call this each time.
  if (!LibraryPages()) LibraryPages() = std::make_unique<TOneToolWindowList>();
}
// Pointers obtained earlier from LibraryToolPages are invalid after this; a later create makes a
// new list.
void FreeLibraryToolPages() { LibraryPages().reset(); }

uint8_t ListTypeToFileDataType(uint8_t list_type) { return ListSignature(list_type).empty() ? 1 : 0; }

bool LoadLemmaMatchStopList(uint8_t kind) {
  CreateLibraryToolPages();
  TOneToolWindowList& pages = *LibraryToolPages();
  // Set before LoadedOne runs, because the progress callback reads it when a stop is requested.
  pages.LemmaMatchStopOptions = kind;
  const uint8_t tool = rt::CurrentTool();
  const char16_t* name = GetLemmaMatchStopFilename(tool, kind);
  // Leaves before SetListLoaded, so the kind's loaded flag keeps its earlier value when no file is
  // named.
  if (!name || !name[0]) return false;
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  const bool result = LoadedOne(tool, name, kind, &NLinesCallback, &pages, &ProgressCallback, &pages,
                                static_cast<uint32_t>(ts.lang.lcid), LemmaMatchStopCaseSensitivity(kind, tool), 0) != 0;
  rt::SetListLoaded(kind, result);
  // Puts the bar back to 0 percent after success or failure; with a stop pending it calls
  // CancelOne instead.
  pages.ShowDLLProgress(0);
  const std::u16string message = result ? kQSListIsLoaded : kQSListIsntLoaded;
  LibraryProgress().ProgressLongMessage(message);
  if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(message, true);
  return result;
}

}  // namespace qs
