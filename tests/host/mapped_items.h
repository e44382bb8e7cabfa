// A file of items mapped whole for a test, shared or private, read-only,
// and how much of it is resident in this process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace lxtest {

// What the kernel maps ahead of a reader (fault-around, large folios).
constexpr size_t kMappedAheadKb = 4096;

class MappedItems {
 public:
  MappedItems(const std::string& path, const void* data, size_t bytes, int sharing) : bytes_(bytes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, data, bytes), static_cast<ssize_t>(bytes));
    view_ = ::mmap(nullptr, bytes, PROT_READ, sharing, fd, 0);
    ::close(fd);
    EXPECT_NE(view_, MAP_FAILED);
  }
  ~MappedItems() { ::munmap(view_, bytes_); }
  template <typename T>
  const T* As() const {
    return static_cast<const T*>(view_);
  }
  // Kilobytes of the mapping that are resident in this process (smaps).
  size_t ResidentKb() const {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    char head[32];
    std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(view_));
    bool inside = false;
    while (std::getline(smaps, line)) {
      if (line.rfind(head, 0) == 0) inside = true;
      if (inside && line.rfind("Rss:", 0) == 0) return std::stoul(line.substr(4));
    }
    return 0;
  }

 private:
  void* view_ = MAP_FAILED;
  size_t bytes_;
};

}  // namespace lxtest
