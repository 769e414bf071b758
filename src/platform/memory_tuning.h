// SPDX-License-Identifier: MIT
// How the C library's allocator treats large blocks, set once at the start of a program.
#pragma once

namespace twinfold {

// Blocks of 256 KiB and more are mapped each on its own and unmapped when freed. A search
// makes large arrays for a while (sorting a million records, the bookkeeping of a run of
// half a million files), on many threads: in the allocator's per-thread heaps, where glibc
// puts them once the first such block has been freed (it then raises its threshold up to
// 32 MiB), the memory they leave stays with the process, and a heap per thread keeps its own
// high-water mark. Both programs call it first thing in main(), before any thread exists.
// What is freed and allocated again at a high rate (the comparison's step buffers) is kept
// in pools instead, since each mapping costs page faults and each unmapping stops the cores
// that ran the process.
void MapLargeBlocksOnTheirOwn();

}  // namespace twinfold
