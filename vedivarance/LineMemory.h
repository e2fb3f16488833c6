// Memory for the lines of a vedivarance: their texts and their list entries.
// A search of a common word makes hundreds of thousands of them, one after
// another, each a few hundred bytes to a few KiB, and they live as long as
// their list. Taken from the heap, every 4 KiB of them costs a page fault;
// here they are cut in turn from slabs of 2 MiB offered for huge pages
// (platform/large_memory.h), one fault a slab where the kernel grants one.
//
// A slab whose last block goes is kept ready for the next lines (up to 4
// slabs), else unmapped; the slab blocks are cut from stays. Long-lived
// filler threads (workers: none when CorpusThreads() is 1) map slabs and
// clear their pages ahead of need, about twice as many as are in use, at
// most 4, so that the thread making lines does not clear pages itself (it
// rather waits briefly for a slab on its way). Blocks above kLineBlockLimit come from the heap.
// Safe to call from any thread.
#pragma once

#include <cstddef>

namespace qs {

inline constexpr size_t kLineBlockLimit = size_t{64} << 10;

// bytes of memory aligned to 16 (not zeroed); throws std::bad_alloc.
void* AllocateLineBlock(size_t bytes);
// n blocks at once, block k of bytes[k] bytes, into out[k]: one lock for
// all, for a thread that makes many lines together. Each is released on
// its own. Throws std::bad_alloc (the blocks made until then are released).
void AllocateLineBlocks(const size_t* bytes, size_t n, void** out);
// Releases p when it came from a slab and returns true; false (nothing done)
// for any other pointer, null included.
bool ReleaseLineBlock(void* p);
// Words as AllocWordW and AllocWordA make them (n units and a zero; n = 0
// gives the shared empty word), cut from the slabs. Released by the line
// word disposer (HitlinerEntry.h).
char16_t* AllocLineWordW(size_t n);
char* AllocLineWordA(size_t n);
// count words at once, word k of n[k] units of `unit` bytes (2: as
// AllocLineWordW makes them, 1: as AllocLineWordA), into out[k]; the slab
// blocks among them under one lock. Throws std::bad_alloc (and then has
// released what it made).
void AllocLineWords(const size_t* n, size_t count, size_t unit, void** out);

// Unmaps the slabs kept ready (cleared ahead, or left empty by lines that
// went) and makes none ahead until a slab is next taken: for a run that has
// made its last lines, so that they cost it no memory meanwhile.
void ReleaseReadyLineSlabs();

// Slabs in use, and slabs ready to be cut from (tests).
size_t LineSlabCount();
size_t LineSlabsReady();
// False in a build with the address sanitizer: every block then comes from
// the heap, where the sanitizer watches it (and its leak check sees what a
// block holds).
bool LineSlabsEnabled();

}  // namespace qs
