// Window messages. PostMessage hands a message to the process's message sink
// and never blocks. The default sink delivers to receivers registered in this
// process for a window handle and drops the rest; handles 0 and 1 reach
// nobody. Tests install a recorder with SetMessageSink; an installed sink sees
// every post (those to 0 and 1 too) in place of the default sink. Receivers
// and sinks run at once on the posting thread and must not block.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rt_export.h"

namespace qs::rt {

constexpr uint32_t WM_USER = 0x0400;

struct PostedMessage {
  uint32_t window;
  uint32_t message;
  uint32_t wparam;
  int64_t lparam;
  bool operator==(const PostedMessage&) const = default;
};

using MessageSink = std::function<void(const PostedMessage&)>;
using MessageReceiver = std::function<void(const PostedMessage&)>;

// Posts a message; returns true when the sink accepted it (the default sink
// accepts every message, delivered or dropped).
RT_API bool PostMessage(uint32_t window, uint32_t message, uint32_t wparam, int64_t lparam);

// Replaces the sink (an empty function restores the default sink).
RT_API void SetMessageSink(MessageSink sink);

// Receivers of the default sink, by window handle (handles 0 and 1 refused).
RT_API bool RegisterReceiver(uint32_t window, MessageReceiver receiver);
RT_API void UnregisterReceiver(uint32_t window);

}  // namespace qs::rt
