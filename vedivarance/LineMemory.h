// Memory for the lines of a vedivarance: their texts and their list entries.
// A search of a common word makes hundreds of thousands of them, one after
// another, each a few hundred bytes to a few KiB, and they live as long as
// their list. Taken from the heap, every 4 KiB of them costs a page fault;
// here they are cut in turn from slabs of 2 MiB offered for huge pages
// (platform/large_memory.h), one fault a slab where the kernel grants one.
//
// A slab goes back when its last block is released; the slab blocks are cut
// from stays for the next ones. While one slab fills, the next is mapped and
// its pages cleared on a thread of its own (a worker: none when
// WordlistThreads() is 1). Blocks above kLineBlockLimit come from the heap.
// Safe to call from any thread.
#pragma once

#include <cstddef>

namespace qs {

inline constexpr size_t kLineBlockLimit = size_t{64} << 10;

// bytes of memory aligned to 16 (not zeroed); throws std::bad_alloc.
void* AllocateLineBlock(size_t bytes);
// Releases p when it came from a slab and returns true; false (nothing done)
// for any other pointer, null included.
bool ReleaseLineBlock(void* p);
// Words as AllocWordW and AllocWordA make them (n units and a zero; n = 0
// gives the shared empty word), cut from the slabs. Released by the line
// word disposer (HitlinerEntry.h).
char16_t* AllocLineWordW(size_t n);
char* AllocLineWordA(size_t n);

// Slabs in use (tests).
size_t LineSlabCount();
// False in a build with the address sanitizer: every block then comes from
// the heap, where the sanitizer watches it (and its leak check sees what a
// block holds).
bool LineSlabsEnabled();

}  // namespace qs
