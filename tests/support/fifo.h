// A named FIFO for tests of readers that must refuse one without blocking.
// ReturnsPromptly runs a read in a thread and waits a few seconds; when the
// read is stuck (in open or read on the FIFO) the helper opens the FIFO
// itself, which releases the reader, so that a regression fails the test
// instead of hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace qs::test {

class ScopedFifo {
 public:
  // path: a name in a folder of the test's own.
  explicit ScopedFifo(std::string path) : path_(std::move(path)) { ok_ = ::mkfifo(path_.c_str(), 0600) == 0; }
  ~ScopedFifo() { ::unlink(path_.c_str()); }
  ScopedFifo(const ScopedFifo&) = delete;
  ScopedFifo& operator=(const ScopedFifo&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

  // True when read() returned within the time; its result goes to *result.
  template <class R>
  bool ReturnsPromptly(const std::function<R()>& read, R* result,
                       std::chrono::seconds limit = std::chrono::seconds(5)) const {
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(limit) == std::future_status::ready) {
      *result = done.get();
      return true;
    }
    // Stuck: be the other end for a moment (O_RDWR never blocks on Linux),
    // then close it so the reader sees the end of the data.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    done.wait_for(std::chrono::milliseconds(200));
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
  }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace qs::test
