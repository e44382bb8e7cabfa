// A named, memory-backed mapping that another part of the same process can
// open by name: the report text travels through one. POSIX shared memory.
//
// A mapping is only ever created afresh: exclusively, readable and writable
// by its owner alone (0600), its memory reserved when it is made, so that a
// full /dev/shm fails here instead of faulting at the first write. A name
// that already exists is refused, whoever made it: what another user put
// there is neither read nor written.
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

  // Creates the mapping `name` of `size` bytes. Null when the name is
  // refused, when a mapping of that name already exists (then *existed is
  // true) or when the system cannot make or reserve it; errno then says why.
  static std::unique_ptr<SharedMapping> Create(const std::string& name, size_t size,
                                               bool* existed);
  // Opens an existing mapping by name, to read what its creator wrote; null
  // when there is none.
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
  // Whether the mapping belongs to the user running this process, and
  // whether nobody else may open it.
  bool OwnedByThisUser() const { return ownedByThisUser_; }
  bool PrivateToOwner() const { return privateToOwner_; }

 private:
  SharedMapping(std::string name, int fd, size_t size, bool owner);

  std::string name_;
  int fd_ = -1;
  size_t size_ = 0;
  bool owner_ = false;
  bool ownedByThisUser_ = false;
  bool privateToOwner_ = false;
  char* view_ = nullptr;
};

}  // namespace lx::platform
