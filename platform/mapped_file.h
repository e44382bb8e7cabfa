// A file-backed mapping: an existing file mapped read-write and shared, as a
// whole, so that writes through the view reach the file. The mapping owns the
// file handle; both go away with the object.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/file_paths.h"

namespace lx::platform {

class MappedFile {
 public:
  // Maps all of `file` (opened read-write). Null when the file is empty or
  // the mapping cannot be made; the handle is closed then.
  static std::unique_ptr<MappedFile> Map(FileHandle file);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  char* View() const { return view_; }
  size_t Size() const { return size_; }

 private:
  MappedFile(FileHandle file, char* view, size_t size);

  FileHandle file_;
  char* view_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lx::platform
