// A scratch directory announced to the plug-in as the host's directory, so
// that spill files land where a test can see them; removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "tests/temp_dir.h"

namespace lxtest {

class SpillDirectory {
 public:
  SpillDirectory() {
    lx::ResetHostInfo();
    const std::string announced = dir_.Path() + "/";
    lx::StoreHostMessage(0, announced.c_str());
  }
  ~SpillDirectory() { lx::ResetHostInfo(); }
  SpillDirectory(const SpillDirectory&) = delete;
  SpillDirectory& operator=(const SpillDirectory&) = delete;

  const std::string& Root() const { return dir_.Path(); }
  std::string TempFolder() const { return dir_.File("Temp"); }

  // The spill files now in the Temp folder.
  std::vector<std::filesystem::path> SpillFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TempFolder(), ec))
      files.push_back(entry.path());
    return files;
  }

  // Size of the one spill file there; -1 unless there is exactly one.
  int64_t OnlySpillFileSize() const {
    const auto files = SpillFiles();
    if (files.size() != 1) return -1;
    return static_cast<int64_t>(std::filesystem::file_size(files[0]));
  }

 private:
  const TempDir dir_{"lx_spill"};
};

}  // namespace lxtest
