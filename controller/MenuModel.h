// The menu model of the suite's tool windows: menu items that carry a tag
// (0-224 have state in the settings block: shortcuts, checked states, use
// in popup menus), the menu data module that owns them, and the operations
// that give items their stored shortcuts and checked states, copy checked
// states back, build the popup and customise lists, find items by caption
// and assign shortcuts that are not used elsewhere.
//
// Sub-menu headers carry negative tags (-999 on the top-level menus),
// separators (caption "-") tag 0. This library never has a hosting
// program's menu: where none is given (the ini reader) the default module
// serves, one top-level menu with an item per command caption in tag order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/MenuCommandSets.h"

namespace qs {

inline constexpr int32_t kMenuStateTags = 225;   // tags 0-224
inline constexpr int32_t kTopLevelMenuTag = -999;

class TMenuItem;
using TMenuClick = std::function<void(TMenuItem& item)>;

class TMenuItem {
 public:
  int32_t Tag = 0;
  std::u16string Caption;
  bool Checked = false;
  bool AutoCheck = false;  // a click toggles the check mark
  bool Visible = true;
  bool HotkeysStripped = false;  // the caption's access-key marks are gone already
  uint16_t ShortCut = 0;
  TMenuClick OnClick;
  TMenuItem* Parent = nullptr;     // nullptr for a top-level menu
  std::vector<TMenuItem*> Items;   // sub-items, owned by the module
  bool IsSeparator() const { return Caption == u"-"; }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // A click: toggles the check mark of an auto-checking item, then OnClick.
  void Click();
};

// One menu item of a popup or customise list (the item is not owned).
class TMyMenuItemHolder {
 public:
  explicit TMyMenuItemHolder(TMenuItem* item) : Item(item) {}
  TMenuItem* Item;
};
using TMenuItemHolderList = std::vector<std::unique_ptr<TMyMenuItemHolder>>;

class TDataModuleTextorium {
 public:
  // A new item (a component of the module) under parent, or a new top-level
  // menu of the main menu when parent is nullptr; it joins the list of all
  // items.
  TMenuItem* NewItem(TMenuItem* parent, int32_t tag, std::u16string caption);
  // Every item in creation order (the module's components).
  const std::vector<std::unique_ptr<TMenuItem>>& Components() const { return components_; }
  std::vector<TMenuItem*> MainMenu;       // the top-level menus
  std::vector<TMenuItem*> AllMenuItems;   // the module's list of all its items
  TMenuItemHolderList PopupList;          // commands in use in popup menus
  TMenuItemHolderList CustomiseList;      // customisable commands by caption
  // Set by a hosting program while its menus are being changed:
  // SyncCheckedMenuItems then gives the runtime's alert.
  bool BusyChanging = false;

 private:
  std::vector<std::unique_ptr<TMenuItem>> components_;
};

// The tags whose checked state the settings block keeps.
const TMenuTagSet& CheckableMenuItems();
// The tags the customise lists offer.
const TMenuTagSet& CustomisableMenuTags();

// The command captions of the default module, by tag ("&" marks the access
// key, "&&" a literal ampersand).
struct TMenuCaption {
  int32_t tag;
  const char16_t* caption;
};
const std::vector<TMenuCaption>& MenuCaptionTable();
// The process-wide default module (made on first use, its lists built).
TDataModuleTextorium& DefaultDataModuleTextorium();

// ---- per-item visits ----
using TMenuItemProc = std::function<void(TMenuItem& item)>;
using TMenuItemModeProc = std::function<void(TMenuItem& item, uint8_t mode)>;
// Visits every item among the module's components and their sub-items, the
// first item of each tag 0-224 only (with its sub-items); other tags always.
void ForEachMenuItem(TDataModuleTextorium& module, const TMenuItemProc& proc);
void ForEachMenuItemWithMode(TDataModuleTextorium& module, uint8_t mode, const TMenuItemModeProc& proc);
// An item with a tag above 0 takes its tag's current shortcut.
void ApplyCurrentShortcut(TMenuItem& item);
// For a checkable item whose mark differs from the stored state: mode 0
// sets the mark from the store, mode 1 stores the mark, others nothing.
void SyncMenuItemChecked(TMenuItem& item, uint8_t mode);

// ---- the module ----
void ApplyMenuShortcutsAndChecks(TDataModuleTextorium& module);
void RebuildMenuItemLists(TDataModuleTextorium& module);
// Always False.
bool SyncCheckedMenuItems(TDataModuleTextorium& module, uint8_t mode);
// Marks in use the commands named by the first ten texts (the part before
// a ":", trimmed); the flags of all others are cleared first.
void MarkPopupMenuTagsInUse(TDataModuleTextorium& module, const std::vector<std::u16string>* texts);
// The tag of the customise list's first item with exactly that caption; -1.
int32_t MenuTagOfCaption(TDataModuleTextorium& module, std::u16string_view caption);
std::u16string MenuItemTextOfTag(TDataModuleTextorium& module, int32_t tag);
std::u16string MenuCaptionOfTag(TDataModuleTextorium& module, int32_t tag);
bool ShortcutUsedElsewhere(TDataModuleTextorium& module, int32_t tag, std::u16string_view caption, uint16_t shortcut);
bool AssignedMenuShortcut(TDataModuleTextorium& module, int32_t tag, std::u16string_view caption, uint16_t shortcut);

// ---- holder lists ----
int CompareMenuItemCaptions(const TMyMenuItemHolder& a, const TMyMenuItemHolder& b);
void AddMenuItemHolder(TMenuItemHolderList& list, TMenuItem* item);
int32_t IndexOfMenuItemCaption(const TMenuItemHolderList& list, std::u16string_view caption);
TMenuItem* MenuItemAt(const TMenuItemHolderList& list, int32_t index);
int32_t MenuItemTagAt(const TMenuItemHolderList& list, int32_t index);

// ---- texts ----
// The caption without access-key marks ("&&" gives "&").
std::u16string StripHotkey(std::u16string_view caption);
// Shortcut codes: the key in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000
// Alt; keys A-Z and F1-F12. "Shift+Ctrl+Alt+F8" form; 0 and "" for none.
uint16_t TextToShortCut(std::u16string_view text);
std::u16string ShortCutToText(uint16_t shortcut);
// The runtime's warning signal: a log line.
void Yikes(std::u16string_view why);

}  // namespace qs
