// One Ethernet frame to put on the line, and how its stream ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lxhost::synth {

enum class FrameEnding {
  EsdOk,             // ESD (T) then R: a good end
  EsdErr,            // ESD (T) then K: the sender flags an error
  EsdBrs,            // R without T
  InvalidCodeGroup,  // a code group outside the 4B/5B code replaces a data nibble; the burst stops there
  BurstContinues,    // R R (ESDBRS, ESDOK): more frames of the same PLCA burst may follow
  Jabber,            // cut off by the sender's jabber timer: T, then S (ESDJAB)
};

struct Frame {
  // Destination address to the end of the payload; with fcsIncluded, the
  // last four bytes are the FCS and are sent as they are.
  std::vector<uint8_t> bytes;
  bool fcsIncluded = false;
  // Send the complement of the correct FCS (ignored with fcsIncluded).
  bool corruptFcs = false;
  FrameEnding ending = FrameEnding::EsdOk;
  // For InvalidCodeGroup and Jabber: the data nibble where the frame is cut,
  // counted from the first nibble after the SSD (preamble nibbles
  // included); past the end, the cut takes the place of the ESD.
  size_t cutAt = 0;
  // The PLCA node that sends the frame; -1: chosen by source address.
  int node = -1;
};

}  // namespace lxhost::synth
