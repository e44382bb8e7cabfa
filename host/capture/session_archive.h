// Checks of a sigrok session file (.sr, a zip archive) made before
// libsigrok loads it, for what libsigrok would take without a word: a
// device with more channels than a capture holds (which libsigrok would
// make one by one, at a cost that grows with the square of their count)
// and logic chunks missing from the sequence (libsigrok stops at the first
// gap, cutting the capture short).
#pragma once

#include <string>

namespace lxhost {

// Throws HostError (FileFormat) naming the file and what is wrong. An
// archive that libzip or GLib cannot read is left to libsigrok to refuse.
void CheckSessionArchive(const std::string& path);

}  // namespace lxhost
