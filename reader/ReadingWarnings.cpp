/*
 * Keeps one process-wide list of warning lines behind a mutex; a line equal to one still waiting
 * is dropped, and taking moves the whole list out under the same lock, so no line is lost or
 * handed over twice.
 */
#include "reader/ReadingWarnings.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace qs {
namespace {

struct Warnings {
  std::mutex mutex;
  std::vector<std::u16string> lines;
};

Warnings& TheWarnings() {
  static Warnings w;
  return w;
}

}  // namespace

void AddReadingWarning(const std::u16string& line) {
  Warnings& w = TheWarnings();
  const std::lock_guard<std::mutex> lock(w.mutex);
  if (std::find(w.lines.begin(), w.lines.end(), line) == w.lines.end()) w.lines.push_back(line);
}

std::vector<std::u16string> TakeReadingWarnings() {
  Warnings& w = TheWarnings();
  const std::lock_guard<std::mutex> lock(w.mutex);
  return std::exchange(w.lines, {});
}

void ClearReadingWarnings() { TakeReadingWarnings(); }

}  // namespace qs
