// Reading back a PCAP export: the packets the frames of the decoded items
// should have given, and whether a file holds exactly those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lxhost {

using Packet = std::vector<uint8_t>;

// One packet per frame of the Ethernet view ("Show MAC Data"): from the
// destination address to the end of the payload, at most 4096 bytes, for
// every frame whose FCS items were written, whether the FCS matched or
// not. Empty for items without that view.
std::vector<Packet> FramePackets(const uint32_t* codes, size_t count);

// "" when the file at `path` is a whole PCAP file whose records are
// `expected`, in order; otherwise what differs, e.g. "2 records for 10
// frames, record 3 differs from its frame".
std::string PcapDifference(const std::string& path, const std::vector<Packet>& expected);

}  // namespace lxhost
