#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/BaseHolder.h"
#include "line_text_support.h"
#include "tests/support/scoped_env.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/LineMemory.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

TEST(LineMemory, BlocksComeFromSlabsThatGoWhenEmptied) {
  if (!LineSlabsEnabled()) GTEST_SKIP() << "blocks come from the heap in this build";
  // With one worker no slab is made ready ahead; with two, fillers make them.
  for (const char* threads : {"1", "2"}) {
    test::ScopedEnv env;
    env.Set("CORPUS_THREADS", threads);
    const size_t slabs_before = LineSlabCount();
    // About 3 slabs of 2 MiB in blocks of 2,006 bytes (a line of 1,000 characters).
    std::vector<char16_t*> words;
    for (int i = 0; i < 3200; ++i) {
      char16_t* w = AllocLineWordW(1002);
      ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(w) % 16);
      EXPECT_EQ(u'\0', w[1002]);
      std::fill(w, w + 1002, static_cast<char16_t>(u'a' + i % 26));  // no block overlaps another
      words.push_back(w);
    }
    EXPECT_GE(LineSlabCount(), slabs_before + 3) << threads;
    for (size_t i = 0; i < words.size(); ++i)
      ASSERT_EQ(static_cast<char16_t>(u'a' + i % 26), words[i][0]) << i;
    for (char16_t* w : words) EXPECT_TRUE(ReleaseLineBlock(w));
    // Only the slab blocks are cut from stays; emptied slabs wait ready, a few at most.
    EXPECT_LE(LineSlabCount(), slabs_before + 1) << threads;
    EXPECT_LE(LineSlabsReady(), 4u) << threads;
  }
}

TEST(LineMemory, FillersKeepSlabsReadyAheadOfALongRun) {
  if (!LineSlabsEnabled()) GTEST_SKIP() << "blocks come from the heap in this build";
  test::ScopedEnv env;
  env.Set("CORPUS_THREADS", "4");
  // About 12 slabs in use: the fillers aim at 4 ready (more would only cost memory).
  std::vector<char16_t*> words;
  for (int i = 0; i < 12 * 1040; ++i) words.push_back(AllocLineWordW(1002));
  bool saw_ready = false;
  for (int tries = 0; tries < 4000 && !saw_ready; ++tries) {  // up to 20 s on a loaded machine
    saw_ready = LineSlabsReady() >= 4;
    if (!saw_ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(saw_ready);
  EXPECT_LE(LineSlabsReady(), 4u);
  // Blocks cut from ready slabs are as usable as any.
  for (int i = 0; i < 3 * 1040; ++i) {
    char16_t* w = AllocLineWordW(1002);
    std::fill(w, w + 1002, u'z');
    words.push_back(w);
  }
  for (char16_t* w : words) EXPECT_TRUE(ReleaseLineBlock(w));
  EXPECT_LE(LineSlabsReady(), 4u);
}

// A run that has made its last lines lets the slabs made ready go, and none
// is made ahead again until a slab is taken.
TEST(LineMemory, ReadySlabsGoOnceNoMoreLinesAreMade) {
  if (!LineSlabsEnabled()) GTEST_SKIP() << "blocks come from the heap in this build";
  test::ScopedEnv env;
  env.Set("CORPUS_THREADS", "4");
  std::vector<char16_t*> words;
  for (int i = 0; i < 12 * 1040; ++i) words.push_back(AllocLineWordW(1002));
  for (int tries = 0; tries < 4000 && LineSlabsReady() == 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(LineSlabsReady(), 0u);
  ReleaseReadyLineSlabs();
  EXPECT_EQ(0u, LineSlabsReady());
  // Slabs that fillers were making meanwhile are not kept either.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0u, LineSlabsReady());
  // Lines made after it are as usable as any.
  for (int i = 0; i < 2 * 1040; ++i) {
    char16_t* w = AllocLineWordW(1002);
    std::fill(w, w + 1002, u'y');
    words.push_back(w);
  }
  for (char16_t* w : words) EXPECT_TRUE(ReleaseLineBlock(w));
}

TEST(LineMemory, OtherPointersAreLeftAlone) {
  EXPECT_FALSE(ReleaseLineBlock(nullptr));
  char16_t* heap = AllocWordW(10);
  EXPECT_FALSE(ReleaseLineBlock(heap));
  DisposeWord(heap);
  // The empty word is the shared one, and a block too large for a slab comes from the heap.
  EXPECT_TRUE(IsSharedEmptyWord(AllocLineWordW(0)));
  EXPECT_FALSE(ReleaseLineBlock(AllocLineWordW(0)));
  char16_t* large = AllocLineWordW(kLineBlockLimit);
  large[0] = u'x';
  EXPECT_FALSE(ReleaseLineBlock(large));
  DisposeWord(large);
  char* narrow = AllocLineWordA(5);
  EXPECT_EQ('\0', narrow[5]);
  if (LineSlabsEnabled())
    EXPECT_TRUE(ReleaseLineBlock(narrow));
  else
    DisposeWord(narrow);
}

TEST(LineMemory, LinesAndEntriesOfAListGoBackWithIt) {
  if (!LineSlabsEnabled()) GTEST_SKIP() << "blocks come from the heap in this build";
  const size_t slabs_before = LineSlabCount();
  {
    TQSBaseHolder holder;
    TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
    // More than one slab of lines, so that they need a new one even when an
    // emptied slab was left ready to cut from by an earlier run.
    for (int i = 0; i < 30000; ++i) list.AddLine(test::MakeLineRec(u"one two three Hit four five six", u"Hit", 1, i));
    EXPECT_GT(LineSlabCount(), slabs_before);
    // A line whose text is replaced by a heap word releases that word as a heap word.
    list.MutableHitlinerData(0)->conc_line.reset(holder.NewWordFromString(u"a heap line"));
    list.Remove(1);
  }
  EXPECT_LE(LineSlabCount(), slabs_before + 1);
}

}  // namespace
}  // namespace qs
