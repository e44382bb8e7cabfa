// A read-only view of a whole file, mapped into memory, for the readers that
// scan a capture file from start to end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lxhost {

class MappedFile {
 public:
  enum class Populate {
    Whole,   // every page mapped at once: one pass over the page cache
    AsRead,  // pages mapped as they are read (and Prefetch asks for them)
  };
  // Throws HostError (FileOpen) naming the file and the system's reason.
  explicit MappedFile(const std::string& path, Populate populate = Populate::Whole);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view Text() const { return {static_cast<const char*>(data_), size_}; }

  // Gives back the whole pages among the first `bytes` bytes, once they are
  // read: they leave the process's resident memory, and reading them again
  // maps them again from the page cache.
  void Release(size_t bytes);
  // Maps the pages of [offset, offset + bytes) ahead of the reader, where
  // the kernel can; a hint, nothing when it cannot.
  void Prefetch(size_t offset, size_t bytes);

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lxhost
