// SPDX-License-Identifier: MIT
// The parse memory's arena gives its memory back to the system when it is
// freed, whatever malloc has made of its own thresholds by then (and under the
// sanitizers, whose allocators hold freed blocks in quarantine).

#include "platform/dom/arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/resident_memory.h"

namespace docseek::dom {
namespace {

using test::ResidentKiB;

// glibc maps a large block of its own only until the first such block is
// freed: then it raises its mmap threshold to that size and its trim threshold
// to twice that, and keeps later blocks below them in its heap after they are
// freed. One freed 8 MiB block does that here, as a search's first freed page
// tree did in the plug-in.
void RaiseMallocThresholds() {
  void* block = std::malloc(std::size_t{8} << 20);
  ASSERT_NE(block, nullptr);
  asm volatile("" : : "r"(block) : "memory");  // the pair must not be optimized away
  std::free(block);
}

TEST(ParseMemory, AFreedArenaLeavesNothingResident) {
  RaiseMallocThresholds();
  const long before = ResidentKiB();
  constexpr int kChunks = 6;
  {
    Arena arena;
    for (int i = 0; i < kChunks; ++i) {
      std::memset(arena.Allocate(Arena::kChunkBytes), i + 1, Arena::kChunkBytes);
    }
    arena.Reset();  // kept for the next page, still resident
    std::memset(arena.Allocate(Arena::kChunkBytes), 7, Arena::kChunkBytes);
    const long in_use = ResidentKiB() - before;
    // The arena's pages were touched, so they count while it lives.
    EXPECT_GE(in_use, long{kChunks - 1} * 1024) << "resident while in use: " << in_use << " KiB";
  }
  const long left = ResidentKiB() - before;
  EXPECT_LT(left, 1024) << "still resident after the arena was freed: " << left << " KiB";
}

}  // namespace
}  // namespace docseek::dom
