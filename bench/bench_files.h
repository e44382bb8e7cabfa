// Where a benchmark writes its input files: a directory of its own, made
// fresh for the process (owner-only, unpredictable name, under TMPDIR) and
// removed with everything in it when the process ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lxbench {

class BenchFileDirectory {
 public:
  BenchFileDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lx_bench_XXXXXX";
    if (!::mkdtemp(path.data())) {
      std::perror("benchmark directory");
      std::exit(1);
    }
  }
  ~BenchFileDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

inline const std::string& BenchDirectory() {
  static const BenchFileDirectory directory;
  return directory.path;
}

// `name` inside the benchmark's directory.
inline std::string BenchFile(const char* name) { return BenchDirectory() + "/" + name; }

}  // namespace lxbench
