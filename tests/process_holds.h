// Whether this process still has a file open or mapped: what shows that a
// handle was closed, from outside the object that held it. Linux /proc.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace lxtest {

inline bool ProcessHolds(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string target = fs::weakly_canonical(path, ec).string();
  std::ifstream mapsFile("/proc/self/maps");
  const std::string maps((std::istreambuf_iterator<char>(mapsFile)), {});
  if (maps.find(target) != std::string::npos) return true;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd"))
    if (fs::read_symlink(fd.path(), ec).string() == target) return true;
  return false;
}

}  // namespace lxtest
