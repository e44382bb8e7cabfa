// The address space the test process holds now, for tests that cap it a
// little above (setrlimit RLIMIT_AS in a forked child) to make allocations
// fail.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace lxtest {

inline size_t AddressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace lxtest
