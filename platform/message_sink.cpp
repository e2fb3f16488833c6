// The process's message sink (see message_sink.h). The default sink calls the
// receiver registered for the target handle at once, on the posting thread;
// a receiver must therefore not block. Nothing is queued.
#include "platform/message_sink.h"

#include <map>
#include <mutex>

namespace qs::rt {
namespace {

struct Sinks {
  std::mutex mutex;
  MessageSink sink;  // empty: the default sink
  std::map<uint32_t, MessageReceiver> receivers;
};

Sinks& S() {
  // Never destroyed: a library may post while the process ends.
  static Sinks* const sinks = new Sinks();
  return *sinks;
}

bool Reachable(uint32_t window) { return window != 0 && window != 1; }

}  // namespace

bool PostMessage(uint32_t window, uint32_t message, uint32_t wparam, int64_t lparam) {
  const PostedMessage posted{window, message, wparam, lparam};
  Sinks& s = S();
  MessageSink sink;
  MessageReceiver receiver;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    sink = s.sink;
    if (!sink && Reachable(window)) {
      auto it = s.receivers.find(window);
      if (it != s.receivers.end()) receiver = it->second;
    }
  }
  // Called outside the lock, so that a receiver or recorder may post again.
  try {
    if (sink) {
      sink(posted);
    } else if (receiver) {
      receiver(posted);
    }
  } catch (...) {
    // A receiver's failure is its own; posting never fails for it.
  }
  return true;
}

void SetMessageSink(MessageSink sink) {
  Sinks& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sink = std::move(sink);
}

bool RegisterReceiver(uint32_t window, MessageReceiver receiver) {
  if (!Reachable(window) || !receiver) return false;
  Sinks& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.receivers[window] = std::move(receiver);
  return true;
}

void UnregisterReceiver(uint32_t window) {
  Sinks& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.receivers.erase(window);
}

}  // namespace qs::rt
