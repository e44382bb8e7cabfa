// A named, memory-backed mapping that another part of the same process can
// open by name: the report text travels through one. POSIX shared memory.
//
// The handle that created the object removes its name when it is closed, so
// no shared memory object outlives the handles of the process that used it.
// A name is a single object name: empty names, names with a '/' and names
// longer than kMaxNameLength are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lx::platform {

class SharedMapping {
 public:
  static constexpr size_t kMaxNameLength = 250;

  // Creates the mapping `name` of `size` bytes, or opens it when it already
  // exists (then *existed is true and the mapping keeps its own size).
  // Null when the name is refused or the system call fails.
  static std::unique_ptr<SharedMapping> Create(const std::string& name, size_t size,
                                               bool* existed);
  // Opens an existing mapping by name; null when there is none.
  static std::unique_ptr<SharedMapping> Open(const std::string& name);
  static bool IsValidName(const std::string& name);

  ~SharedMapping();
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  // A read-write view of the whole mapping; null when it cannot be mapped.
  // Mapping again returns the same view.
  char* MapView();
  void Unmap();
  // The mapping's real size, which may differ from the size asked for when
  // the mapping already existed.
  size_t Size() const { return size_; }
  const std::string& Name() const { return name_; }

 private:
  SharedMapping(std::string name, int fd, size_t size, bool owner);

  std::string name_;
  int fd_ = -1;
  size_t size_ = 0;
  bool owner_ = false;
  char* view_ = nullptr;
};

}  // namespace lx::platform
