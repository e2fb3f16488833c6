// Records what the library's progress display is told while it lives: each
// panel text in order (the short message is panel 1, the long one panel 10),
// shown at the tool through a status bar of its own.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/Progress.h"

namespace qs::test {

class ProgressRecorder : public TProgressStatusBar {
 public:
  static constexpr int32_t kShort = 1, kLong = 10;
  ProgressRecorder() {
    LibraryProgress().SetProgressStatusBar(this);
    LibraryProgress().ShowWhere(at_tool);
  }
  ~ProgressRecorder() override {
    LibraryProgress().SetProgressStatusBar(nullptr);
    LibraryProgress().ShowWhere(at_shell);
  }
  int32_t PanelCount() const override { return 11; }
  void SetPanelText(int32_t panel, const std::u16string& text) override {
    if (panel == kShort || panel == kLong) texts.emplace_back(panel, text);
  }
  void SetPanelProgress(int32_t, int32_t) override {}
  void SetPanelStyle(int32_t, int32_t) override {}

  // The texts of one panel, in order.
  std::vector<std::u16string> Of(int32_t panel) const {
    std::vector<std::u16string> out;
    for (const auto& [p, t] : texts)
      if (p == panel) out.push_back(t);
    return out;
  }
  bool Saw(int32_t panel, const std::u16string& text) const {
    const auto all = Of(panel);
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  std::vector<std::pair<int32_t, std::u16string>> texts;
};

}  // namespace qs::test
