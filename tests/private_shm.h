// A private /dev/shm for tests that must see every shared memory object a
// program leaves, or that need /dev/shm full or read-only: the test process
// enters a mount namespace of its own (root only) and mounts small tmpfs
// file systems over /dev/shm there. Programs the test starts inherit it.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace lxtest {

constexpr const char* kShmDirectory = "/dev/shm";

// Enters a private mount namespace once; false (with the reason) when the
// process is not root or the kernel refuses. Call it before any thread is
// started: a process with threads cannot leave its mount namespace.
inline bool EnterPrivateMountNamespace(std::string* why) {
  static std::string failure = [] {
    if (geteuid() != 0) return std::string("needs root for a private mount namespace");
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("making / private: ") + std::strerror(errno);
    return std::string();
  }();
  if (why) *why = failure;
  return failure.empty();
}

// A tmpfs mounted over /dev/shm while the object lives ("size=64k", "ro").
class ShmMount {
 public:
  ShmMount(const char* options, unsigned long flags = 0) {
    if (mount("tmpfs", kShmDirectory, "tmpfs", flags, options) == 0)
      mounted_ = true;
    else
      error_ = std::string("mount tmpfs on /dev/shm: ") + std::strerror(errno);
  }
  ~ShmMount() {
    if (mounted_) umount2(kShmDirectory, MNT_DETACH);
  }
  ShmMount(const ShmMount&) = delete;
  ShmMount& operator=(const ShmMount&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  bool mounted_ = false;
  std::string error_;
};

// The names in /dev/shm that begin with `prefix`.
inline std::vector<std::string> ShmObjects(const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kShmDirectory)) {
    while (dirent* entry = readdir(dir))
      if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

}  // namespace lxtest
