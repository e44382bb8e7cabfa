// Refusing outputs that would destroy an input or each other: an output
// that is an input (the same file by inode or by path), or two outputs
// that name one file, stop the command before any work, with one line
// naming both. Outputs to standard output, a device or a FIFO may be
// shared (their writes follow each other); they are still never an input.
#pragma once

#include <string>
#include <vector>

namespace lxhost {

struct NamedFile {
  std::string option;  // how the user gave it, e.g. "--report" or "the capture"
  std::string path;    // "" when not given
};

// Throws HostError (Usage).
void RefuseOverlappingOutputs(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

}  // namespace lxhost
