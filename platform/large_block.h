// Memory for a large buffer that is filled from its start. It is aligned to
// 2 MiB, and past its first 2 MiB it is advised for huge pages, so filling
// it takes one page fault per 2 MiB instead of one per 4 KiB. A buffer that
// is only ever filled at its start (the working stream of one frame) stays
// in small pages and costs no more memory than before. The advice is a
// hint: a kernel that declines it changes nothing.
#pragma once

#include <cstddef>

namespace lx::platform {

// Null when the memory cannot be had.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* block);

}  // namespace lx::platform
