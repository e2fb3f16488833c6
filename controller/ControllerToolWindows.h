// The controller's lists of open tool windows, one per tool index (0-17).
// Every change of a list stores its new size as the tool's open-window count
// in the settings block (SetToolsOpen). Commands and colour-style changes are
// posted to the listed windows.
//
// A script host loads this library into its own process: when a controller
// is already running (GetShellWnd non-zero at load), no list is made and the
// counts that controller keeps are never touched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qs {

inline constexpr uint16_t kStyleChangedCommand = 703;

class TToolWindowHolder {
 public:
  TToolWindowHolder(uint32_t anHWnd, bool IsEmpty) : aHwnd(anHWnd), EmptyOfData(IsEmpty) {}
  // Command 703 is TellStyleChanged; any other goes as WM_USER+1 with the
  // command in bits 0-15 and the controller's tool index 16 in bits 16-23.
  void TellACommand(uint16_t command) const;
  // WM_USER+232, wParam 703 | 16 << 16, lParam the current colour style.
  void TellStyleChanged() const;

  uint32_t aHwnd;
  bool EmptyOfData;
};

class TToolWindowList {
 public:
  explicit TToolWindowList(uint8_t tool) : ttype(tool) {}
  ~TToolWindowList();
  TToolWindowList(const TToolWindowList&) = delete;
  TToolWindowList& operator=(const TToolWindowList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TToolWindowHolder& Item(int32_t i) const { return *items_[static_cast<size_t>(i)]; }
  // The first holder's window, 0 when the list is empty.
  uint32_t ActiveWindow() const { return items_.empty() ? 0 : items_.front()->aHwnd; }

  void AddAWindow(uint32_t AWindow);
  void Activate(uint32_t AWindow);
  int32_t IndexOfAWindow(uint32_t AWindow) const;
  uint32_t GetAnEmptyWindow() const;
  void SetEmptiness(uint32_t AWindow, bool IsEmpty);
  void Delete(int32_t index);
  void Clear();
  void TellAllToolWindows(uint16_t command) const;

  uint8_t ttype;

 private:
  void StoreCount() const;
  std::vector<std::unique_ptr<TToolWindowHolder>> items_;
};

// Library load: makes the 18 lists unless a controller window is registered
// (then it logs that, sets the failure message and returns false).
bool PrepareToolWindowLists();
// The list of a tool; nullptr when the lists were not made or tool > 17.
TToolWindowList* ToolWindowList(uint8_t tool);
// Library unload: logs the closing text and frees the lists (each storing the
// count 0 for its own tool); tools without a list keep their counts.
void FreeToolWindowLists();

}  // namespace qs
