// Reading back a PCAP export: the packets the frames of the decoded items
// should have given, and whether a file holds exactly those. Both are walked
// at once, a frame and a record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/decode/item_walk.h"

namespace lxhost {

using Packet = std::vector<uint8_t>;

// One packet per frame of the Ethernet view ("Show MAC Data"): from the
// destination address to the end of the payload, at most 4096 bytes, for
// every frame whose FCS items were written, whether the FCS matched or
// not. None for items without that view. Each goes to `take` in order, in
// one walk over the items (ItemWalk).
void ForEachFramePacket(const ItemSpan& items, const std::function<void(const Packet&)>& take);

// "" when the file at `path` is a whole PCAP file whose records are the
// frame packets of `items` (none when `withFrames` is false), in order;
// otherwise what differs, e.g. "2 records for 10 frames, record 3 differs
// from its frame", or why the file cannot be read.
std::string PcapDifference(const std::string& path, const ItemSpan& items, bool withFrames);

}  // namespace lxhost
