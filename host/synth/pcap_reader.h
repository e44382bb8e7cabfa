// A reader of classic PCAP files (not pcapng) of Ethernet frames (link
// type 1), in either byte order, with microsecond or nanosecond time
// stamps. Every field is read through a bounds check; a file that ends
// inside a header or a record, or that holds anything else, is a HostError
// (FileFormat) naming the file, the record and its offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lxhost::synth {

struct PcapPacket {
  uint64_t timestampUs = 0;
  std::vector<uint8_t> bytes;
};

// `name` names the data in messages.
std::vector<PcapPacket> ParsePcap(const std::vector<uint8_t>& data, const std::string& name);
std::vector<PcapPacket> ReadPcapFile(const std::string& path);

}  // namespace lxhost::synth
