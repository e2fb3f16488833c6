#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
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
  // With one worker no slab is made ready ahead; with two, one is.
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
    // Only the slab blocks are cut from stays.
    EXPECT_LE(LineSlabCount(), slabs_before + 1) << threads;
  }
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
    for (int i = 0; i < 5000; ++i) list.AddLine(test::MakeLineRec(u"one two three Hit four five six", u"Hit", 1, i));
    EXPECT_GT(LineSlabCount(), slabs_before);
    // A line whose text is replaced by a heap word releases that word as a heap word.
    list.MutableHitlinerData(0)->conc_line.reset(holder.NewWordFromString(u"a heap line"));
    list.Remove(1);
  }
  EXPECT_LE(LineSlabCount(), slabs_before + 1);
}

}  // namespace
}  // namespace qs
