// The running log: one UTF-16LE file (byte-order mark FF FE when created) to
// which each call appends the writing tool's tag, the text and, when asked, a
// CR LF. An existing file is appended to after its last whole 2-byte unit,
// without a second byte-order mark. Every call opens, appends and closes the
// file. No levels, no time stamps. A failed write switches the writer off
// until it is switched on again. Each LogWriter is one independent copy of the
// log state: Setstore7 keeps its own, the runtime keeps one for Lemmatix and
// Corpusapi (see RuntimeLog()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rt_export.h"

namespace qs::rt {

class RT_API LogWriter {
 public:
  LogWriter() = default;
  // A writer whose tag follows the process-wide current tool (RuntimeLog()).
  struct FollowCurrentTool {};
  explicit LogWriter(FollowCurrentTool) : follow_current_tool_(true) {}
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Appends tag + text (+ CR LF when add_line_break). See the file comment.
  void AddToLogFile(const std::u16string& text, bool add_line_break = true);

  void SetLogFilename(const std::u16string& name) { file_name_ = name; }
  const std::u16string& GetLogFilename() const { return file_name_; }

  // The switch (global_keeping_log of this copy).
  bool Keeping() const { return keeping_; }
  void SetKeeping(bool on) { keeping_ = on; }

  // The tool index that selects the tag (17 gives "(??)"). A writer that
  // follows the current tool ignores SetToolIndex.
  void SetToolIndex(uint8_t tool) { tool_ = tool; }
  uint8_t ToolIndex() const;

  // Called while a write is under way (the file open, the output built but
  // not yet written): a log call made from it goes to the pending list. It stands
  // for a hook that logs re-entrantly on the same thread.
  void SetDuringWriteHook(std::function<void()> hook) { during_write_ = std::move(hook); }

  // Texts held back while a write was under way (each written later, without
  // its tag, before the next tagged text).
  const std::vector<std::u16string>& PendingLogLines() const { return pending_; }

  // Unload: writes any pending texts as one tagged text, then clears the
  // pending list and the file name.
  void FlushAndClose();

 private:
  bool WriteOut(const std::u16string& text);

  bool keeping_ = false;
  bool write_in_progress_ = false;
  bool follow_current_tool_ = false;
  uint8_t tool_ = 17;
  std::function<void()> during_write_;
  std::u16string file_name_;
  std::vector<std::u16string> pending_;
};

// The tag written before each text for a tool index: "(W): ", "(C): ", ...,
// "(QS7): " for the controller, "(??)" for 14, 17 and any unknown index.
RT_API std::u16string ToolLogTag(uint8_t tool);

// The runtime's copy, used by Lemmatix and Corpusapi. Its tool index follows
// the process-wide current tool.
RT_API LogWriter& RuntimeLog();

// Shorthand for RuntimeLog().AddToLogFile with the current tool's tag.
RT_API void AddToLogFile(const std::u16string& text, bool add_line_break = true);

}  // namespace qs::rt
