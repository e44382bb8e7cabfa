#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace lx::platform {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void* AllocateLargeBlock(size_t bytes) {
  void* block = nullptr;
  if (::posix_memalign(&block, kHugePage, bytes) != 0) return nullptr;
  const size_t advised = bytes / kHugePage * kHugePage;
  if (advised > kHugePage)
    ::madvise(static_cast<char*>(block) + kHugePage, advised - kHugePage, MADV_HUGEPAGE);
  return block;
}

void FreeLargeBlock(void* block) { std::free(block); }

}  // namespace lx::platform
