// Asks the kernel to back a large, not yet touched allocation with huge
// pages, so that filling it takes one page fault per 2 MiB instead of one
// per 4 KiB. Only the 2 MiB-aligned part of the range is advised; a range
// without one, or a kernel that declines, is left as it is (the advice is a
// hint and changes no contents).
#pragma once

#include <cstddef>

namespace lxhost {

void AdviseHugePages(void* data, size_t bytes);

}  // namespace lxhost
