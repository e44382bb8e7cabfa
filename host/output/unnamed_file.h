// A temporary file that never has a name another process could open: made
// unlinked in `directory` (O_TMPFILE) where its file system allows, else
// created exclusively under a random name (mkostemp: O_EXCL, mode 0600)
// and unlinked at once. Readable and writable by the owner only; gone when
// its descriptor is closed.
#pragma once

#include <string>

namespace lxhost {

// The file's descriptor, or -1 with errno set. `prefix` starts the random
// name of the fallback.
int CreateUnnamedFile(const std::string& directory, const char* prefix);

}  // namespace lxhost
