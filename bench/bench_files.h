// Where a benchmark writes its input files: a directory of its own, made
// fresh for the process (owner-only, unpredictable name, under TMPDIR) and
// removed with everything in it when the process ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/temp_dir.h"

namespace lxbench {

inline const std::string& BenchDirectory() {
  static const lxtest::TempDir directory("lx_bench");
  if (directory.Path().empty()) {
    std::perror("benchmark directory");
    std::exit(1);
  }
  return directory.Path();
}

// `name` inside the benchmark's directory.
inline std::string BenchFile(const char* name) { return BenchDirectory() + "/" + name; }

}  // namespace lxbench
