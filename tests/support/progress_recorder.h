// Records what the library's progress display is told while it lives, as a
// host's status bar receives it, in one sequence: each message (the short
// message is panel 1, the long one panel 10) and each percentage shown as a
// bar (this task's panel 3, the overall panel 2). Hiding the display clears
// the percentage panels as texts: those clearings are not percentages shown.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Progress.h"

namespace qs::test {

class ProgressRecorder : public TProgressStatusBar {
 public:
  static constexpr int32_t kShort = 1, kLong = 10, kThis = 3, kOverall = 2;
  struct Event {
    int32_t panel;
    std::u16string text;  // a message
    int32_t percent;      // a percentage
  };
  ProgressRecorder() {
    LibraryProgress().SetProgressStatusBar(this);
    LibraryProgress().ShowWhere(at_tool);
    LibraryProgress().SetUsing_statusbar_progress_THIS(true);
    LibraryProgress().SetUsing_statusbar_progress_OVERALL(true);
  }
  ~ProgressRecorder() override {
    LibraryProgress().SetUsing_statusbar_progress_THIS(false);
    LibraryProgress().SetUsing_statusbar_progress_OVERALL(false);
    LibraryProgress().SetProgressStatusBar(nullptr);
    LibraryProgress().ShowWhere(at_shell);
  }
  int32_t PanelCount() const override { return 11; }
  void SetPanelText(int32_t panel, const std::u16string& text) override {
    if (panel == kShort || panel == kLong) events.push_back({panel, text, 0});
  }
  void SetPanelProgress(int32_t panel, int32_t percent) override { events.push_back({panel, u"", percent}); }
  void SetPanelStyle(int32_t, int32_t) override {}

  // The messages of one panel (kShort or kLong), in order.
  std::vector<std::u16string> Of(int32_t panel) const {
    std::vector<std::u16string> out;
    for (const Event& e : events)
      if (e.panel == panel) out.push_back(e.text);
    return out;
  }
  bool Saw(int32_t panel, const std::u16string& text) const {
    const auto all = Of(panel);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // The percentages shown in one panel (kThis or kOverall), in order, from
  // event `from` on.
  std::vector<int32_t> PercentsOf(int32_t panel, size_t from = 0) const {
    std::vector<int32_t> out;
    for (size_t k = from; k < events.size(); ++k)
      if (events[k].panel == panel) out.push_back(events[k].percent);
    return out;
  }
  // The place of the first event showing the message `text` (events.size()
  // when none).
  size_t PlaceOf(int32_t panel, const std::u16string& text) const {
    for (size_t k = 0; k < events.size(); ++k)
      if (events[k].panel == panel && events[k].text == text) return k;
    return events.size();
  }

  std::vector<Event> events;
};

}  // namespace qs::test
