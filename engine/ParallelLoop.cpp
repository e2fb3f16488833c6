#include "engine/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qs {

int32_t CorpusThreads() {
  // The cores are counted once: the count reads a system file each time,
  // and a word list asks for the budget for every text it reads.
  static const unsigned cores = std::thread::hardware_concurrency();
  const auto most = static_cast<int32_t>(std::clamp(cores, 1u, 256u));
  int32_t n = kDefaultCorpusThreads > 0 ? std::min(kDefaultCorpusThreads, most) : most;
  if (const char* v = std::getenv("CORPUS_THREADS"); v != nullptr && *v != 0) {
    char* end = nullptr;
    const long asked = std::strtol(v, &end, 10);
    if (end != nullptr && *end == 0 && asked >= 1) n = static_cast<int32_t>(std::min<long>(asked, 64));
  }
  return n;
}

namespace {

// The failure of the lowest index met so far.
class TFirstFailure {
 public:
  void Keep(size_t index) {
    std::lock_guard<std::mutex> hold(mu_);
    if (!failure_ || index < index_) {
      failure_ = std::current_exception();
      index_ = index;
    }
  }
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::mutex mu_;
  std::exception_ptr failure_;
  size_t index_ = 0;
};

// Joins the threads it holds when it goes, whichever way that is.
struct TJoined {
  std::vector<std::thread> threads;
  ~TJoined() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

// Starts up to count threads running body(w) for w = 1.., stopping at the
// first the system refuses.
template <class Body>
void StartWorkers(TJoined& joined, size_t count, Body body) {
  try {
    joined.threads.reserve(count);
  } catch (...) {
    return;
  }
  for (size_t w = 1; w <= count; ++w) {
    try {
      joined.threads.emplace_back(body, w);
    } catch (...) {
      break;  // no thread to spare: the others carry the work
    }
  }
}

}  // namespace

void ParallelFor(size_t n, size_t threads, const std::function<void(size_t)>& job,
                 const std::function<void()>& while_waiting) {
  TFirstFailure failure;
  std::atomic<size_t> next{0};
  auto take = [&] {
    for (size_t j = next++; j < n; j = next++) {
      try {
        job(j);
      } catch (...) {
        failure.Keep(j);
      }
    }
  };
  const size_t workers = std::min(threads, n) > 1 ? std::min(threads, n) - 1 : 0;
  {
    std::atomic<size_t> running{0};
    TJoined joined;
    if (workers > 0) {
      running = workers;
      StartWorkers(joined, workers, [&](size_t) {
        take();
        --running;
      });
      // Workers the system refused never run.
      running -= workers - joined.threads.size();
    }
    take();
    if (while_waiting) {
      try {
        while (running.load() > 0) while_waiting();
      } catch (...) {
        failure.Keep(n);
      }
    }
  }
  failure.Rethrow();
}

void RunOnThreads(size_t threads, const std::function<void(size_t)>& body) {
  TFirstFailure failure;
  auto run = [&](size_t w) {
    try {
      body(w);
    } catch (...) {
      failure.Keep(w);
    }
  };
  {
    TJoined joined;
    if (threads > 1) StartWorkers(joined, threads - 1, run);
    run(0);
  }
  failure.Rethrow();
}

}  // namespace qs
