// Writes frames as a classic PCAP file (little-endian, microsecond time
// stamps, link type 1 Ethernet): the frames that `lxhost synth` sends, for
// comparing with what a decoder gives back. Frames carry no FCS unless
// they were read with one. Written as one OutputFile.
#pragma once

#include <string>
#include <vector>

#include "host/synth/frame.h"

namespace lxhost::synth {

// Record k gets the time stamp k microseconds after `startUs`.
void WritePcapFile(const std::string& path, const std::vector<Frame>& frames, uint64_t startUs);

}  // namespace lxhost::synth
