// Memory that is filled from its start, backed by huge pages where the
// kernel offers them, so that filling it takes one page fault per 2 MiB
// instead of one per 4 KiB. The advice is a hint: a kernel that declines it
// changes nothing, and no contents change.
#pragma once

#include <cstddef>

namespace lx::platform {

// Advises the 2 MiB-aligned part of [data, data + bytes) for huge pages;
// only pages not touched yet gain from it.
void AdviseHugePages(void* data, size_t bytes);

// A block aligned to 2 MiB whose part past its first 2 MiB is advised for
// huge pages. A block that is only ever filled at its start (the working
// stream of one frame) stays in small pages and costs no more memory than
// an ordinary one. Null when the memory cannot be had.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* block);

}  // namespace lx::platform
