// Writing an output file of lxhost whole or not at all: the text goes to a
// temporary file that replaces `path` only when every byte was written, so
// a failed run leaves no half-written file behind. "-" is standard output.
#pragma once

#include <string>
#include <string_view>

namespace lxhost {

// Throws HostError (FileCreate, FileWrite) naming `path` and `what` (for
// example "labels file").
void WriteOutputFile(const std::string& path, std::string_view content, const char* what);

}  // namespace lxhost
