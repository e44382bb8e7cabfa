#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace lx::platform {

namespace {
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
}

void AdviseHugePages(void* data, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* AllocateLargeBlock(size_t bytes) {
  void* block = nullptr;
  if (::posix_memalign(&block, kHugePage, bytes) != 0) return nullptr;
  if (bytes > kHugePage) AdviseHugePages(static_cast<char*>(block) + kHugePage, bytes - kHugePage);
  return block;
}

void FreeLargeBlock(void* block) { std::free(block); }

}  // namespace lx::platform
