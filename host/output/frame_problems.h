// What went wrong with a frame on the wire, as pcapng's link-layer error
// flags and comments in words: a bad FCS, a symbol error (a code group
// outside the table or in the wrong place, an SSD inside the frame, the
// sender's error flag), a bad preamble or SFD, a frame broken off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/output/item_frames.h"

namespace lxhost {

struct FrameProblems {
  uint32_t flags = 0;  // pcapng epb_flags error bits
  std::vector<std::string> comments;
};

// The FCS is checked for every frame of at least 4 bytes, the way a reader
// of the file checks it: the last four bytes against the CRC-32 of the
// others. A frame broken off before its FCS therefore fails it too.
FrameProblems ProblemsOf(const ItemFrame& frame);

}  // namespace lxhost
