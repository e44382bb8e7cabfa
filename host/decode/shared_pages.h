// The resident pages of a read-only walk over memory that a shared mapping
// backs (a mapped spill file): once read, they can be given back, and
// reading them again maps them again from the file's pages in the page
// cache. The process's resident memory then stays at what the walk has in
// hand, however long the mapping is.
//
// Only a shared mapping keeps its data when its pages are dropped; heap
// memory or a private mapping would lose it (MADV_DONTNEED zeroes private
// pages), so a range that is not wholly inside one shared mapping is never
// touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lxhost {

class SharedPages {
 public:
  SharedPages(const void* data, size_t bytes);

  // Gives back the whole pages among the range's first `bytes` bytes, when
  // the range lies in one shared mapping; else does nothing.
  void Release(size_t bytes);

 private:
  uintptr_t data_;
  size_t bytes_;
  uintptr_t releasedTo_;  // the pages before this address were given back
  bool releasable_;
};

// How many bytes from `data` to the end of the shared mapping of this
// process that holds it, as /proc/self/maps lists it; 0 when no shared
// mapping holds it.
size_t SharedMappingBytesFrom(const void* data);

// Whether [data, data + bytes) lies in one shared mapping of this process.
bool InSharedMapping(const void* data, size_t bytes);

}  // namespace lxhost
