// The frames on the wire, rebuilt from the decoded items: each frame runs
// from its SSD to its end symbol (or to the line error or code group that
// broke it off). Its bytes come from whichever items the decoder listed:
//   - the Ethernet view (preamble and SFD items, addresses, length/type,
//     payload, FCS), for a frame the decoder checked;
//   - a plain byte list (every byte after the SSD, preamble and SFD
//     included);
//   - the code groups of a frame that did not end normally, paired into
//     bytes (first nibble low), the last odd nibble left out.
// IPv4 header items repeat payload bytes and are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/decode/item_walk.h"

namespace lxhost {

// How a frame ended.
enum class FrameEnd {
  EsdOk,       // ESD followed by R, or R R closing a frame of a burst
  EsdErr,      // ESD followed by K: the sender flagged an error
  EsdBrs,      // R directly after data
  EsdJab,      // the sender's jabber timer cut it off
  EsdAlone,    // ESD followed by neither R nor K
  NotInTable,  // a code group outside the 4B/5B table
  Misplaced,   // a data or delimiter code group in the wrong place
  SsdInFrame,  // an SSD or sync code group inside the frame
  BrokenOff,   // a line error or a quiet line
};

constexpr size_t kPreambleAndSfdBytes = 6;  // after the SSD: 5 preamble bytes 0x55, SFD 0xD5

struct ItemFrame {
  int64_t position = 0;  // the first byte after the SSD
  // The bytes after the SSD before the destination address as the items
  // list them; empty when the decoder checked them (Ethernet view).
  std::vector<uint8_t> preamble;
  bool preambleChecked = false;
  std::vector<uint8_t> bytes;  // from the destination address on, FCS included
  FrameEnd end = FrameEnd::BrokenOff;
  uint8_t endGroup = 0;  // the code group of NotInTable and Misplaced
};

struct ItemFrames {
  std::vector<ItemFrame> frames;
  size_t withoutBytes = 0;  // frames that ended before any byte was received
};

// `fcsInByteOrder`: the FCS items are in the order received ("FCS in Byte
// Order"), else the last received first. Each frame goes to `take` as soon
// as it is closed, in order, in one walk over the items (ItemWalk); returns
// the number of frames that ended before any byte was received.
size_t ForEachItemFrame(const ItemSpan& items, bool fcsInByteOrder, const std::function<void(ItemFrame&&)>& take);
// The frames of ForEachItemFrame, all of them.
ItemFrames FramesFromItems(const uint32_t* codes, const int64_t* positions, size_t count,
                           bool fcsInByteOrder);

}  // namespace lxhost
