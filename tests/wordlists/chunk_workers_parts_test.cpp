// A reader's parts run on the chunk workers (TChunkWorkers::RunParts): each
// part once, all done on return, also when every worker is busy with a chunk
// (the calling thread then takes them all) or woken for parts already taken,
// and a failing part is thrown on the calling thread after the others are
// done, with the workers still fit for chunks and parts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "wordlists/WordlistChunkWorkers.h"

namespace qs {
namespace {

std::atomic<bool> release_workers{false};
std::atomic<int> workers_held{0};

void HoldWorker(int32_t) {
  ++workers_held;
  while (!release_workers.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Each part counts its visits and spins a little, so that free workers
// have time to join in.
void RunCounted(TChunkWorkers& workers, std::vector<std::atomic<int>>& visits) {
  workers.RunParts(visits.size(), [&](size_t j) {
    ++visits[j];
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
  });
}

TEST(ChunkWorkersParts, EachPartOnceWhetherWorkersAreFreeOrBusy) {
  TChunkWorkers workers(3, 4);
  std::vector<std::atomic<int>> visits(64);
  RunCounted(workers, visits);
  for (const auto& v : visits) EXPECT_EQ(v.load(), 1);

  // Every worker held inside a chunk: the calling thread runs every part.
  release_workers = false;
  workers_held = 0;
  chunk_worker_test_hook = HoldWorker;
  for (int k = 0; k < 3; ++k) {
    std::unique_ptr<TChunkJob> job = workers.FreeJob();
    job->has_kinds = false;
    workers.Submit(std::move(job));
  }
  while (workers_held.load() < 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
  std::vector<std::atomic<int>> busy_visits(16);
  RunCounted(workers, busy_visits);
  for (const auto& v : busy_visits) EXPECT_EQ(v.load(), 1);
  release_workers = true;
  while (!workers.Empty()) {
    if (workers.WaitFront()) workers.Recycle(workers.PopFront());
  }
  chunk_worker_test_hook = nullptr;
}

// Short parts that the calling thread takes before the woken workers come:
// a worker woken for parts finds none left and must wait again (it once
// went on to take a chunk from an empty queue).
TEST(ChunkWorkersParts, WorkersWokenForPartsTakenAlreadyWaitAgain) {
  TChunkWorkers workers(4, 5);
  std::atomic<int> ran{0};
  for (int k = 0; k < 3000; ++k) workers.RunParts(2, [&](size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 6000);
  std::unique_ptr<TChunkJob> job = workers.FreeJob();
  job->has_kinds = false;
  workers.Submit(std::move(job));
  while (!workers.WaitFront()) {
  }
  workers.Recycle(workers.PopFront());
}

TEST(ChunkWorkersParts, AFailingPartIsThrownAfterTheOthers) {
  TChunkWorkers workers(2, 3);
  std::vector<std::atomic<int>> visits(40);
  EXPECT_THROW(workers.RunParts(visits.size(),
                                [&](size_t j) {
                                  ++visits[j];
                                  if (j == 5) throw std::runtime_error("part 5");
                                }),
               std::runtime_error);
  for (const auto& v : visits) EXPECT_EQ(v.load(), 1);
  // The workers go on: a chunk and more parts.
  std::unique_ptr<TChunkJob> job = workers.FreeJob();
  job->has_kinds = false;
  workers.Submit(std::move(job));
  while (!workers.WaitFront()) {
  }
  workers.Recycle(workers.PopFront());
  std::vector<std::atomic<int>> again(8);
  RunCounted(workers, again);
  for (const auto& v : again) EXPECT_EQ(v.load(), 1);
}

}  // namespace
}  // namespace qs
