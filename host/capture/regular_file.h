// lxhost reads its inputs (captures, PCAP files) only from regular files: a
// FIFO, a device or a socket could block a reader for ever or feed it
// without end, and a file's size bounds what reading it may cost.
#pragma once

#include <string>

namespace lxhost {

// Throws HostError (FileOpen) when `path` cannot be examined or is not a
// regular file (after following symlinks), naming what it is instead.
// `what` says what the file was to be, e.g. "capture".
void RequireRegularFile(const std::string& path, const std::string& what);

}  // namespace lxhost
