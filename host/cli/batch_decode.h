// Decoding several captures in one command: each capture is decoded by a
// child lxhost of its own (the plug-in keeps module-wide state), up to
// `jobs` at a time, with the command's own arguments and the capture's
// index. Outputs that name a file per capture must name a directory there;
// the file in it is named after the capture.
#pragma once

#include <string>
#include <vector>

#include "host/output/output_overlap.h"

namespace lxhost {

// Refuses, before any work, an output that is not a directory, an output
// to standard output, and two captures of the same base name, whose
// outputs would collide. Throws HostError (Usage).
void CheckBatchOutputs(const std::vector<std::string>& captures, const std::vector<NamedFile>& outputs);

// The file `directory` holds for `capturePath`'s output: the capture's base
// name and `suffix`, e.g. out/A.csv.
std::string BatchOutputPath(const std::string& directory, const std::string& capturePath, const char* suffix);

// Runs `program` with `arguments` plus "--batch-member I" for each capture
// index I, `jobs` at a time. A child's failure does not stop the others.
// Prints the total on standard error and returns the highest status of
// the children; after SIGINT, SIGTERM or SIGHUP, which reach every running
// child, it waits for them and returns 128 + N. One of those that the
// command was started to ignore stays ignored, by the children too.
int RunBatch(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& captures, int jobs);

}  // namespace lxhost
