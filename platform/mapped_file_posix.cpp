#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace lx::platform {

std::unique_ptr<MappedFile> MappedFile::Map(FileHandle file) {
  if (!file.IsOpen()) return nullptr;
  const int fd = static_cast<int>(file.Native());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
  const auto size = static_cast<size_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return nullptr;
  return std::unique_ptr<MappedFile>(
      new MappedFile(std::move(file), static_cast<char*>(view), size));
}

MappedFile::MappedFile(FileHandle file, char* view, size_t size)
    : file_(std::move(file)), view_(view), size_(size) {}

MappedFile::~MappedFile() { ::munmap(view_, size_); }

}  // namespace lx::platform
