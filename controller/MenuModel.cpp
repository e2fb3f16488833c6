// The menu model and its operations; see MenuModel.h.
#include "controller/MenuModel.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/UserNotice.h"
#include "platform/encodings.h"
#include "platform/log_writer.h"
#include "settings/DefaultsShortcuts.h"
#include "setstore7.h"
#include "platform/trimmed.h"

namespace qs {

// The mark flips before OnClick runs, so a handler reads the new state in item.Checked.
void TMenuItem::Click() {
  if (AutoCheck) Checked = !Checked;
  if (OnClick) OnClick(*this);
}

// The module owns each item through components_, whose unique_ptrs keep an item's address fixed
// while the vector grows. The raw pointers in MainMenu, AllMenuItems, Items and Parent therefore
// hold for as long as the module lives.
TMenuItem* TDataModuleTextorium::NewItem(TMenuItem* parent, int32_t tag, std::u16string caption) {
  components_.push_back(std::make_unique<TMenuItem>());
  TMenuItem* item = components_.back().get();
  item->Tag = tag;
  item->Caption = std::move(caption);
  item->Parent = parent;
  if (parent) parent->Items.push_back(item);
  else MainMenu.push_back(item);
  AllMenuItems.push_back(item);
  return item;
}

// SyncMenuItemChecked passes over any tag outside this set. The highest is 223, inside the 0-224
// range that has stored state.
const TMenuTagSet& CheckableMenuItems() {
  static const TMenuTagSet s = TagSet({46, 80, 81, {99, 101}, {104, 108}, 112, 114, {117, 121}, 126, 127, 138, 150,
                                       165, 181, 185, 196, {219, 221}, 223});
  return s;
}

// RebuildMenuItemLists admits only these tags to the popup and customise lists, so a tag missing
// here can't be found by MenuTagOfCaption either.
const TMenuTagSet& CustomisableMenuTags() {
  static const TMenuTagSet s =
      TagSet({{0, 8}, {10, 15}, {17, 26}, {28, 55}, {59, 66}, 69, 70, 72, {77, 87}, {89, 91}, {95, 101}, {103, 108},
              {110, 112}, {114, 121}, 126, 127, 130, 131, {141, 145}, 150, 164, 166, 167, 170, {175, 184}, 186, 194,
              {196, 201}});
  return s;
}

// Captions stand here with their access-key marks; RebuildMenuItemLists strips them from the
// items, not from this table. Tag 79 is in the customisable set, but its caption "o" keeps it out
// of the lists.
const std::vector<TMenuCaption>& MenuCaptionTable() {
  static const std::vector<TMenuCaption> t = {
    {1, u"Save"},
    {2, u"Plain Text"},
    {3, u"Open..."},
    {4, u"&Print..."},
    {5, u"Print Preview"},
    {6, u"Find Files..."},
    {7, u"mark any matches"},
    {8, u"New..."},
    {10, u"Resort"},
    {11, u"Zap"},
    {12, u"Delete"},
    {13, u"Delete to end"},
    {14, u"Restore deleted"},
    {15, u"Restore to end"},
    {16, u"Search text"},
    {17, u"Search + Replace"},
    {18, u"Mark"},
    {19, u"Join rows"},
    {20, u"Unjoin"},
    {21, u"Reduce to N ..."},
    {22, u"Copy"},
    {23, u"Edit data"},
    {24, u"XML Text"},
    {25, u"Lemma matches"},
    {26, u"Close"},
    {28, u"Excel spreadsheet"},
    {29, u"Layout"},
    {30, u"Grow"},
    {31, u"Shrink"},
    {32, u"Auto row height"},
    {33, u"Refresh"},
    {34, u"Collocates"},
    {37, u"Breakdown"},
    {38, u"Filenames"},
    {39, u"Plot"},
    {40, u"Source text"},
    {41, u"Links"},
    {42, u"Clusters"},
    {43, u"follow-up"},
    {44, u"Patterns"},
    {45, u"recompute"},
    {46, u"Ruler"},
    {47, u"Unjoin all"},
    {48, u"Join Clusters"},
    {49, u"KeyWords"},
    {50, u"Vedivarance"},
    {51, u"WordList"},
    {52, u"New column"},
    {53, u"Relationships"},
    {54, u"clear"},
    {55, u"Uniform plot"},
    {56, u"Cause a Crash"},
    {58, u"Timeline"},
    {60, u"Colours"},
    {61, u"Font"},
    {62, u"Language"},
    {63, u"Folders"},
    {64, u"Tags"},
    {65, u"Stop-, Lemma- && Matchlists"},
    {66, u"Specific to this Tool"},
    {69, u"Choose texts"},
    {70, u"Load Keywords"},
    {71, u"Customise"},
    {72, u"Index"},
    {73, u"Insert tags"},
    {75, u"Show related txts"},
    {77, u"Tag List (colours)"},
    {78, u"Merge with ..."},
    {79, u"o"},
    {80, u"Status bar"},
    {81, u"Main Toolbar"},
    {82, u"&Undo"},
    {83, u"&Redo"},
    {84, u"Page Setup"},
    {85, u"Delete If ..."},
    {86, u"Remove duplicates"},
    {87, u"Padding"},
    {89, u"Compare 2 wordlists"},
    {90, u"Compare with a .txt file..."},
    {91, u"Exit"},
    {92, u"Dice coefficients"},
    {93, u"Dispersion"},
    {95, u"Play media file..."},
    {96, u"Alphabetical"},
    {97, u"Reverse word"},
    {98, u"Word length"},
    {99, u"Case sensitive"},
    {100, u"hide Tag file tags"},
    {101, u"Sentence only"},
    {103, u"Context Help"},
    {104, u"Auto-Join"},
    {105, u"percent"},
    {106, u"per thousand"},
    {107, u"per million"},
    {108, u"default"},
    {110, u"Tile Vertically"},
    {111, u"Tile Horizontally"},
    {112, u"Tags only"},
    {113, u"Export batch data"},
    {114, u"Column Totals"},
    {117, u"hide Undefined ones"},
    {118, u"hide Sentence tag"},
    {119, u"hide Paragraph tag"},
    {120, u"hide Heading tag"},
    {121, u"hide Section tag"},
    {126, u"Prefix"},
    {127, u"Suffix"},
    {130, u"Align"},
    {131, u"Find Unusual Toolbar"},
    {138, u"tags coloured"},
    {141, u"Set"},
    {142, u"Search-phrase"},
    {143, u"Undo modifications"},
    {144, u"Textorium Help"},
    {145, u"About and Memory"},
    {146, u"Open Moving Window"},
    {150, u"Highlight selected collocate"},
    {151, u"Moving window"},
    {154, u"Copy to Set column"},
    {155, u"Follow collocate"},
    {156, u"delete all matched"},
    {157, u"delete all UNmatched"},
    {158, u"set up match method"},
    {160, u"Concgrams"},
    {162, u"Tokens"},
    {163, u"List of file-names"},
    {164, u"Change language"},
    {165, u"words coloured"},
    {166, u"Default column widths"},
    {167, u"Unmark"},
    {170, u"Find"},
    {175, u"Export data..."},
    {176, u"type-in"},
    {177, u"set categories"},
    {178, u"editing data"},
    {179, u"Word Cloud"},
    {180, u"edit"},
    {181, u"Hidden"},
    {182, u"Move left"},
    {183, u"Move right"},
    {184, u"Rich Text (RTF)"},
    {185, u"Ctrl required"},
    {186, u"Play"},
    {193, u"Save lemma-file"},
    {194, u"Colour categories..."},
    {195, u"Freeze top rows..."},
    {196, u"Row percentages"},
    {197, u"To centre"},
    {198, u"Reverse-delete"},
    {199, u"Grow current row"},
    {200, u"Shrink current row"},
    {201, u"Check consistency"},
    {202, u"Check word list"},
    {207, u"active column"},
    {208, u"clear all marking"},
    {209, u"clear all matches"},
    {210, u"Relative entropy"},
    {211, u"KWDB text centrality"},
    {219, u"tags hidden"},
    {220, u"tags as prefix"},
    {221, u"tags as suffix"},
    {223, u"words hidden"},
  };
  return t;
}

TDataModuleTextorium& DefaultDataModuleTextorium() {
  // The module is built once, under the language's guard for static initialisation, and never
  // deleted, so references to it stay good until the process ends.
  static TDataModuleTextorium* module = [] {
    auto* m = new TDataModuleTextorium;
    TMenuItem* top = m->NewItem(nullptr, kTopLevelMenuTag, u"Commands");
    for (const TMenuCaption& c : MenuCaptionTable()) m->NewItem(top, c.tag, c.caption);
    RebuildMenuItemLists(*m);
    return m;
  }();
  return *module;
}

// ---- visits ------------------------------------------------------------------------------

namespace {

using Visited = std::array<bool, kMenuStateTags>;

// A tag in 0-224 is marked before the item is handled, so a second item with that tag is skipped
// together with its sub-items. Tags outside the range have no mark: a nested header is met once as
// a component and again below its parent.
template <class Fn>
void Visit(TMenuItem& item, Visited& visited, Fn& fn) {
  if (item.Tag >= 0 && item.Tag < kMenuStateTags) {
    if (visited[static_cast<size_t>(item.Tag)]) return;
    visited[static_cast<size_t>(item.Tag)] = true;
  }
  fn(item);
  for (TMenuItem* sub : item.Items)
    if (sub) Visit(*sub, visited, fn);
}

// Components() holds sub-items too, so most of them are reached through their parent first and
// skipped later by tag. The callback must not add items, since growing the vectors would
// invalidate the loops running over them.
template <class Fn>
void VisitModule(TDataModuleTextorium& module, Fn fn) {
  Visited visited{};
  for (const auto& c : module.Components()) Visit(*c, visited, fn);
}

}  // namespace

void ForEachMenuItem(TDataModuleTextorium& module, const TMenuItemProc& proc) {
  VisitModule(module, [&](TMenuItem& item) { proc(item); });
}

void ForEachMenuItemWithMode(TDataModuleTextorium& module, uint8_t mode, const TMenuItemModeProc& proc) {
  VisitModule(module, [&](TMenuItem& item) { proc(item, mode); });
}

void ApplyCurrentShortcut(TMenuItem& item) {
  // Separators and headers, with tags of 0 or less, keep the shortcut they have.
  if (item.Tag > 0) item.ShortCut = GetMenuShortcut(item.Tag, 0);
}

void SyncMenuItemChecked(TMenuItem& item, uint8_t mode) {
  // The range is checked before the tag is used as an index, because a negative tag cast to size_t
  // would make test() throw.
  if (item.Tag <= 0 || item.Tag >= kMenuStateTags || !CheckableMenuItems().test(static_cast<size_t>(item.Tag))) return;
  const bool stored = GetMenuItemChecked(item.Tag) != 0;
  if (stored == item.Checked) return;
  // With a stored 1 and an unmarked item, mode 0 marks the item, while mode 1 stores 0.
  if (mode == 0) item.Checked = stored;
  else if (mode == 1) SetMenuItemChecked(item.Tag, item.Checked ? 1 : 0);
}

// ---- the module ----------------------------------------------------------------------------

void ApplyMenuShortcutsAndChecks(TDataModuleTextorium& module) {
  // Only shortcuts are set by this visit; the checked states are read from the store by the
  // rebuild that follows.
  ForEachMenuItem(module, ApplyCurrentShortcut);
  RebuildMenuItemLists(module);
}

// Clearing the lists destroys their holders, so holder pointers and list indexes kept from before
// are void. The items themselves survive, as the module owns them.
void RebuildMenuItemLists(TDataModuleTextorium& module) {
  module.PopupList.clear();
  module.CustomiseList.clear();
  for (TMenuItem* item : module.AllMenuItems) {
    // Separators, "o" captions and items with sub-items are no commands to offer.
    if (!item || item->IsSeparator() || item->Caption == u"o" || !item->Items.empty()) continue;
    if (item->Tag < 0 || item->Tag >= kMenuTagSetSize || !CustomisableMenuTags().test(static_cast<size_t>(item->Tag)))
      continue;
    // Each listed command gets AutoCheck, whether or not its tag is in CheckableMenuItems; only
    // the latter have a changed mark copied by SyncMenuItemChecked.
    item->AutoCheck = true;
    item->Checked = GetMenuItemChecked(item->Tag) != 0;
    // The popup list keeps the order of AllMenuItems; only the customise list is sorted. Its
    // holder points at the same item, so it shows the caption stripped just below.
    if (GetPopupMenuTagInUse(item->Tag)) AddMenuItemHolder(module.PopupList, item);
    // Once only: stripping again would take a literal "&" ("&&") for a mark.
    if (!item->HotkeysStripped) {
      item->Caption = StripHotkey(item->Caption);
      item->HotkeysStripped = true;
    }
    AddMenuItemHolder(module.CustomiseList, item);
  }
  // Sorting comes after stripping, so "&Print..." is placed under P rather than under the mark.
  // Equal texts keep their creation order.
  if (module.CustomiseList.size() > 1)
    std::stable_sort(module.CustomiseList.begin(), module.CustomiseList.end(),
                     [](const auto& a, const auto& b) { return CompareMenuItemCaptions(*a, *b) < 0; });
}

bool SyncCheckedMenuItems(TDataModuleTextorium& module, uint8_t mode) {
  // Without the altered flag nothing is visited, and a mark that differs from the store stays as
  // it is.
  if (GetMenuAltered()) {
    // The alert is only logged; the synchronisation still goes ahead.
    if (module.BusyChanging) Yikes(u"menu states synchronised while the menus change");
    ForEachMenuItemWithMode(module, mode, SyncMenuItemChecked);
    // The flag is cleared whatever the mode, even one that copies nothing.
    SetMenuAltered(0);
  }
  return false;
}

void MarkPopupMenuTagsInUse(TDataModuleTextorium& module, const std::vector<std::u16string>* texts) {
  // A null list leaves the flags as they were, whereas an empty one clears them all.
  if (!texts) return;
  ClearPopupMenuTagsInUse();
  const size_t n = std::min<size_t>(texts->size(), 10);
  for (size_t i = 0; i < n; ++i) {
    // In the default module "Copy : x" is cut to "Copy " and trimmed to "Copy", which gives tag
    // 22. Only the flags change here; PopupList follows at the next RebuildMenuItemLists.
    std::u16string_view t = (*texts)[i];
    const size_t colon = t.find(u':');
    if (colon != std::u16string_view::npos) t = t.substr(0, colon);
    const int32_t tag = MenuTagOfCaption(module, std::u16string(rt::TrimmedBlanks(t)));
    if (tag >= 0) SetPopupMenuTagInUse(tag, 1);
  }
}

// The match is against stripped captions and is case-sensitive. The lists must have been built, or
// every caption gives -1; of equal captions the first in sorted order wins.
int32_t MenuTagOfCaption(TDataModuleTextorium& module, std::u16string_view caption) {
  const int32_t i = IndexOfMenuItemCaption(module.CustomiseList, caption);
  return i < 0 ? -1 : MenuItemTagAt(module.CustomiseList, i);
}

// Searches only the customise list, so a tag that isn't offered there gives an empty text even if
// the menus have an item for it.
std::u16string MenuItemTextOfTag(TDataModuleTextorium& module, int32_t tag) {
  for (const auto& h : module.CustomiseList)
    if (h->Item && h->Item->Tag == tag) return h->Item->Caption;
  return {};
}

namespace {

// The last match of the tag in a depth-first walk, not below a match.
void FindCaption(const TMenuItem& item, int32_t tag, const TMenuItem*& found) {
  // The walk goes on after a match, so a later one overwrites found; with no match found is
  // untouched and the caller must set it to null first.
  for (const TMenuItem* sub : item.Items) {
    if (!sub) continue;
    if (sub->Tag == tag) found = sub;
    else FindCaption(*sub, tag, found);
  }
}

}  // namespace

// Searches the whole menu tree, unlike MenuItemTextOfTag. The first top-level menu with a match
// decides, and the caption still has its access-key marks if no rebuild has stripped them.
std::u16string MenuCaptionOfTag(TDataModuleTextorium& module, int32_t tag) {
  for (const TMenuItem* top : module.MainMenu) {
    const TMenuItem* found = nullptr;
    if (top->Tag == tag) found = top;
    else FindCaption(*top, tag, found);
    if (found) return found->Caption;
  }
  return {};
}

bool ShortcutUsedElsewhere(TDataModuleTextorium& module, int32_t tag, std::u16string_view caption, uint16_t shortcut) {
  std::array<uint16_t, kMenuStateTags> current{};
  GetMenuCurrentShortcuts(current.data());
  // Shortcut 0 means none and may be shared by many tags, so it never counts as a conflict; nor is
  // an empty caption checked.
  if (caption.empty() || shortcut == 0) return false;
  for (int32_t t = 0; t < kMenuStateTags; ++t) {
    // The command's own tag is skipped, so giving it the shortcut it already has is no conflict.
    if (t == tag || current[static_cast<size_t>(t)] != shortcut) continue;
    const std::u16string other = MenuCaptionOfTag(module, t);
    // A conflicting tag without a caption in this module still blocks the shortcut, but the user
    // gets no notice.
    if (!other.empty())
      NoticeToUser(u"The shortcut " + ShortCutToText(shortcut) + u" for \"" + std::u16string(caption) +
                   u"\" is already in use by \"" + other + u"\".");
    return true;
  }
  return false;
}

// On a conflict nothing is stored. Otherwise a 0 from SetMenuShortcut still counts as success if
// the store holds the wanted code. The item's own ShortCut changes only when ApplyCurrentShortcut
// next runs.
bool AssignedMenuShortcut(TDataModuleTextorium& module, int32_t tag, std::u16string_view caption, uint16_t shortcut) {
  if (ShortcutUsedElsewhere(module, tag, caption, shortcut)) return false;
  return SetMenuShortcut(tag, 0, shortcut) != 0 || GetMenuShortcut(tag, 0) == shortcut;
}

// ---- holder lists --------------------------------------------------------------------------

int CompareMenuItemCaptions(const TMyMenuItemHolder& a, const TMyMenuItemHolder& b) {
  // The sort text is the parent's caption directly followed by the item's, as in "CommandsCopy",
  // which groups items by menu. A holder without an item has an empty text and sorts first.
  auto sort_text = [](const TMyMenuItemHolder& h) {
    if (!h.Item) return std::u16string();
    return h.Item->Parent ? h.Item->Parent->Caption + h.Item->Caption : h.Item->Caption;
  };
  const std::u16string x = sort_text(a), y = sort_text(b);
  // Folds only A-Z, so the order doesn't depend on the locale; other letters compare by code unit.
  auto low = [](char16_t u) { return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u; };
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const char16_t p = low(x[i]), q = low(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  // When one text begins the other, the shorter comes first.
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// The list owns the new holder, but not the item, which must outlive it.
void AddMenuItemHolder(TMenuItemHolderList& list, TMenuItem* item) {
  list.push_back(std::make_unique<TMyMenuItemHolder>(item));
}

int32_t IndexOfMenuItemCaption(const TMenuItemHolderList& list, std::u16string_view caption) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->Item && list[i]->Item->Caption == caption) return static_cast<int32_t>(i);
  return -1;
}

TMenuItem* MenuItemAt(const TMenuItemHolderList& list, int32_t index) {
  // The sign is tested before the cast, so -1 from a failed search safely gives nullptr.
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)]->Item : nullptr;
}

int32_t MenuItemTagAt(const TMenuItemHolderList& list, int32_t index) {
  const TMenuItem* item = MenuItemAt(list, index);
  // A missing item gives 0, which is also the separators' tag; MenuTagOfCaption therefore tests
  // the index itself.
  return item ? item->Tag : 0;
}

// ---- texts ---------------------------------------------------------------------------------

std::u16string StripHotkey(std::u16string_view caption) {
  // "Stop-, Lemma- && Matchlists" comes out with one "&". A second pass would remove that one too,
  // hence the HotkeysStripped flag. A lone "&" at the end is dropped.
  std::u16string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != u'&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == u'&') {
      out += u'&';
      ++i;
    }
  }
  return out;
}

uint16_t TextToShortCut(std::u16string_view text) {
  std::string ascii;
  for (char16_t u : text) {
    // The parser takes narrow text, so a unit above 0x7E makes the whole text no shortcut instead
    // of being cut to a wrong byte.
    if (u > 0x7E) return 0;
    ascii += static_cast<char>(u);
  }
  return settings::ShortcutCode(ascii);
}

std::u16string ShortCutToText(uint16_t shortcut) {
  // For 0x6077 the key is 0x77, and 0x77 - 0x70 + 1 = 8 gives "F8"; bits 0x2000 and 0x4000 then
  // make it "Shift+Ctrl+F8".
  const uint16_t key = shortcut & 0xFF;
  std::u16string name;
  if (key >= 'A' && key <= 'Z') {
    name = std::u16string(1, static_cast<char16_t>(key));
  } else if (key >= 0x70 && key <= 0x7B) {
    const std::string f = "F" + std::to_string(key - 0x70 + 1);
    name = std::u16string(f.begin(), f.end());
  } else {
    return {};
  }
  // Any other bit in the high byte makes the code unknown, so it gives an empty text rather than a
  // name that hides the bit.
  if ((shortcut & 0x1F00) != 0) return {};
  std::u16string out;
  if (shortcut & 0x2000) out += u"Shift+";
  if (shortcut & 0x4000) out += u"Ctrl+";
  if (shortcut & 0x8000) out += u"Alt+";
  return out + name;
}

// Only logs, so callers carry on after it.
void Yikes(std::u16string_view why) { rt::AddToLogFile(u"Yikes: " + std::u16string(why), true); }

}  // namespace qs
