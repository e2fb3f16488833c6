// Controller tool-window lists; see ControllerToolWindows.h.
#include "controller/ControllerToolWindows.h"

#include <algorithm>
#include <array>

#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

// Keeps one list of window handles per tool index and posts commands to the windows in it. The
// lists sit in a function-local array that starts with null pointers: PrepareToolWindowLists fills
// it, ToolWindowList hands out its entries and FreeToolWindowLists resets them, so a caller gets
// null before the first and after the last. The front holder of a list counts as its active
// window. Whenever holders are added or removed, the new length goes to the settings block.
constexpr uint32_t kControllerTool = 16;
constexpr int kTools = 18;

std::array<std::unique_ptr<TToolWindowList>, kTools>& Lists() {
  static std::array<std::unique_ptr<TToolWindowList>, kTools> lists;
  return lists;
}

}  // namespace

void TToolWindowHolder::TellACommand(uint16_t command) const {
  if (command == kStyleChangedCommand) {
    TellStyleChanged();
    return;
  }
  if (aHwnd == 0 || aHwnd == rt::OwnWindow()) return;
  // Command 5 gives wParam 0x100005: the tool index 16 above the 16 command bits.
  rt::PostMessage(aHwnd, rt::WM_USER + 1, (kControllerTool << 16) | command, kControllerTool);
}

void TToolWindowHolder::TellStyleChanged() const {
  if (aHwnd == 0 || aHwnd == rt::OwnWindow()) return;
  rt::PostMessage(aHwnd, rt::WM_USER + 232, (kControllerTool << 16) | kStyleChangedCommand, GetCurrentTMSStyle());
}

TToolWindowList::~TToolWindowList() { Clear(); }

void TToolWindowList::StoreCount() const { SetToolsOpen(ttype, Count()); }

void TToolWindowList::AddAWindow(uint32_t AWindow) {
  // A new window goes in at the front and so becomes the active one; a handle already listed keeps
  // its place and its EmptyOfData flag.
  if (IndexOfAWindow(AWindow) < 0) items_.insert(items_.begin(), std::make_unique<TToolWindowHolder>(AWindow, false));
  StoreCount();
}

void TToolWindowList::Activate(uint32_t AWindow) {
  int32_t i = IndexOfAWindow(AWindow);
  // Rotating the first i + 1 holders brings holder i to the front and moves the others back by
  // one: with i = 2, A B C D becomes C A B D. Index 0 is in front already and -1 means not listed,
  // so both change nothing.
  if (i > 0) std::rotate(items_.begin(), items_.begin() + i, items_.begin() + i + 1);
}

int32_t TToolWindowList::IndexOfAWindow(uint32_t AWindow) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->aHwnd == AWindow) return static_cast<int32_t>(i);
  return -1;
}

uint32_t TToolWindowList::GetAnEmptyWindow() const {
  for (const auto& h : items_)
    if (h->EmptyOfData) return h->aHwnd;
  return 0;
}

void TToolWindowList::SetEmptiness(uint32_t AWindow, bool IsEmpty) {
  StoreCount();
  int32_t i = IndexOfAWindow(AWindow);
  if (i >= 0) items_[static_cast<size_t>(i)]->EmptyOfData = IsEmpty;
}

void TToolWindowList::Delete(int32_t index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
  StoreCount();
}

void TToolWindowList::Clear() {
  items_.clear();
  SetToolsOpen(ttype, 0);
}

void TToolWindowList::TellAllToolWindows(uint16_t command) const {
  for (const auto& h : items_)
    if (h->aHwnd != 0) h->TellACommand(command);
}

bool PrepareToolWindowLists() {
  if (GetShellWnd() != 0) {
    // A controller runs in another process: its counts are its own. Nothing
    // is made and nothing is ended (a library never ends its host).
    const std::u16string text = u"a controller window is already registered; tool-window lists not prepared";
    rt::Fail(text);
    return false;
  }
  for (int i = 0; i < kTools; ++i) Lists()[i] = std::make_unique<TToolWindowList>(static_cast<uint8_t>(i));
  return true;
}

TToolWindowList* ToolWindowList(uint8_t tool) { return tool < kTools ? Lists()[tool].get() : nullptr; }

void FreeToolWindowLists() {
  if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(u"quit QS_Shell_Only, ", false);
  for (auto& l : Lists()) l.reset();
}

}  // namespace qs
