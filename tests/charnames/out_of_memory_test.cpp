// When memory runs out while a name is built, nothing crosses the C boundary,
// the caller's buffer is all zeros, and a table leaves its string as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "charnames/UnicodeNameChunks.h"
#include "codenamer.h"

namespace {
thread_local bool g_fail_allocations = false;
}

void* operator new(std::size_t size) {
  if (g_fail_allocations) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct FailAllocations {
  FailAllocations() { g_fail_allocations = true; }
  ~FailAllocations() { g_fail_allocations = false; }
};

TEST(OutOfMemory, ExportLeavesTheBufferAllZeros) {
  char16_t buffer[CODENAMER_BUFFER_UNITS];
  std::fill_n(buffer, CODENAMER_BUFFER_UNITS, char16_t{0x7777});
  {
    FailAllocations failing;
    CardinalToUnicodeName(0xFBF9, buffer);  // 83 units: needs the heap
  }
  for (char16_t unit : buffer) EXPECT_EQ(unit, 0);
}

TEST(OutOfMemory, TableKeepsTheEarlierContent) {
  std::u16string name = u"old";
  {
    FailAllocations failing;
    EXPECT_THROW(qs::charnames::UnicodeNameChunk13(0xFBF9, name), std::bad_alloc);
  }
  EXPECT_EQ(name, u"old");
}

}  // namespace
