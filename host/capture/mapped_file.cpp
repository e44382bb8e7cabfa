#include "host/capture/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/error.h"

namespace lxhost {

namespace {

[[noreturn]] void FailOpen(const std::string& path, const char* what, int error) {
  throw HostError(ErrorKind::FileOpen, path + ": " + what + ": " + std::strerror(error));
}

}  // namespace

MappedFile::MappedFile(const std::string& path, Populate populate) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailOpen(path, "cannot open", errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    FailOpen(path, "cannot read", error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw HostError(ErrorKind::FileOpen, path + ": not a regular file");
  }
  size_ = static_cast<size_t>(info.st_size);
  if (size_ > 0) {
    // Populated at once: one pass over the page cache instead of a fault
    // per page while the reader scans.
    const int flags = MAP_PRIVATE | (populate == Populate::Whole ? MAP_POPULATE : 0);
    data_ = ::mmap(nullptr, size_, PROT_READ, flags, fd, 0);
    if (data_ == MAP_FAILED) {
      const int error = errno;
      data_ = nullptr;
      ::close(fd);
      FailOpen(path, "cannot map", error);
    }
    ::madvise(data_, size_, MADV_SEQUENTIAL);
  }
  ::close(fd);
}

void MappedFile::Release(size_t bytes) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t whole = std::min(bytes, size_) & ~(page - 1);
  if (whole > 0) ::madvise(data_, whole, MADV_DONTNEED);
}

void MappedFile::Prefetch(size_t offset, size_t bytes) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t from = offset & ~(page - 1);
  if (from >= size_) return;
  const size_t length = std::min(bytes + (offset - from), size_ - from);
  // The range after it is read from the disk in the background meanwhile,
  // so that the next Prefetch finds it in the page cache.
  if (from + length < size_)
    ::madvise(static_cast<char*>(data_) + from + length, std::min(length, size_ - from - length), MADV_WILLNEED);
#ifdef MADV_POPULATE_READ
  if (::madvise(static_cast<char*>(data_) + from, length, MADV_POPULATE_READ) == 0) return;
#endif
  ::madvise(static_cast<char*>(data_) + from, length, MADV_WILLNEED);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace lxhost
