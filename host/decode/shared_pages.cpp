#include "host/decode/shared_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace lxhost {

namespace {

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// One line of /proc/self/maps: "start-end perms offset dev inode path";
// perms end in 's' for a shared mapping, 'p' for a private one.
bool ParseMapsLine(const char* line, uintptr_t* start, uintptr_t* end, bool* shared) {
  char perms[8] = {};
  if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s", start, end, perms) != 3) return false;
  *shared = perms[3] == 's';
  return true;
}

}  // namespace

size_t SharedMappingBytesFrom(const void* data) {
  if (!data) return 0;
  const auto first = reinterpret_cast<uintptr_t>(data);
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return 0;
  size_t bytes = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    uintptr_t start = 0, end = 0;
    bool shared = false;
    if (!ParseMapsLine(line, &start, &end, &shared) || first < start || first >= end) continue;
    if (shared) bytes = end - first;
    break;
  }
  std::fclose(maps);
  return bytes;
}

bool InSharedMapping(const void* data, size_t bytes) {
  return bytes > 0 && SharedMappingBytesFrom(data) >= bytes;
}

SharedPages::SharedPages(const void* data, size_t bytes)
    : data_(reinterpret_cast<uintptr_t>(data)),
      bytes_(bytes),
      releasedTo_(data_ / PageSize() * PageSize()),
      releasable_(InSharedMapping(data, bytes)) {}

// Mappings begin and end at page boundaries: the page that holds the
// range's first byte is the mapping's too.
void SharedPages::Release(size_t bytes) {
  if (!releasable_) return;
  if (bytes > bytes_) bytes = bytes_;
  const uintptr_t to = (data_ + bytes) / PageSize() * PageSize();
  if (to <= releasedTo_) return;
  // Advice on a shared mapping loses nothing; should the kernel refuse it,
  // the pages simply stay.
  madvise(reinterpret_cast<void*>(releasedTo_), to - releasedTo_, MADV_DONTNEED);
  releasedTo_ = to;
}

}  // namespace lxhost
