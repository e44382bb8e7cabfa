#include "platform/shared_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lx::platform {

namespace {
std::string ObjectName(const std::string& name) { return "/" + name; }
}  // namespace

bool SharedMapping::IsValidName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameLength &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::unique_ptr<SharedMapping> SharedMapping::Create(const std::string& name, size_t size,
                                                     bool* existed) {
  if (existed) *existed = false;
  if (!IsValidName(name) || size == 0) return nullptr;
  const std::string object = ObjectName(name);
  const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST && existed) *existed = true;
    return nullptr;
  }
  // The umask may have taken bits away, never added any; fchmod makes the
  // mode exact. posix_fallocate reserves the pages, which ftruncate alone
  // would leave to the first write (SIGBUS on a full /dev/shm).
  const int reserved = fchmod(fd, 0600) == 0 ? posix_fallocate(fd, 0, static_cast<off_t>(size)) : errno;
  if (reserved != 0) {
    close(fd);
    shm_unlink(object.c_str());
    errno = reserved;
    return nullptr;
  }
  return std::unique_ptr<SharedMapping>(new SharedMapping(name, fd, size, true));
}

std::unique_ptr<SharedMapping> SharedMapping::Open(const std::string& name) {
  if (!IsValidName(name)) return nullptr;
  int fd = shm_open(ObjectName(name).c_str(), O_RDWR | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    close(fd);
    return nullptr;
  }
  auto mapping = std::unique_ptr<SharedMapping>(
      new SharedMapping(name, fd, static_cast<size_t>(st.st_size), false));
  mapping->ownedByThisUser_ = st.st_uid == geteuid();
  mapping->privateToOwner_ = (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  return mapping;
}

SharedMapping::SharedMapping(std::string name, int fd, size_t size, bool owner)
    : name_(std::move(name)), fd_(fd), size_(size), owner_(owner), ownedByThisUser_(owner),
      privateToOwner_(owner) {}

SharedMapping::~SharedMapping() {
  Unmap();
  if (fd_ >= 0) close(fd_);
  if (owner_) shm_unlink(ObjectName(name_).c_str());
}

char* SharedMapping::MapView() {
  if (view_) return view_;
  void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  view_ = static_cast<char*>(p);
  return view_;
}

void SharedMapping::Unmap() {
  if (!view_) return;
  munmap(view_, size_);
  view_ = nullptr;
}

}  // namespace lx::platform
