// Turns frames into the code groups of one transmission:
//
//   J J H H | 55 55 55 55 55 D5 | destination .. payload | FCS | T R
//   SSD       preamble rest, SFD  the frame bytes          CRC   ending
//
// The SSD takes the place of the first two of the seven preamble bytes.
// Every byte after the SSD goes out low nibble first; the nibbles are
// scrambled (bit 0 first) and sent as 4B/5B data code groups.
//
// The synthesizer's CRC-32 (crc32.h), scrambler (scrambler.h) and 4B/5B
// table (code_groups.h) are written apart from the plug-in's on purpose:
// each side checks the other, so a fault shared by both cannot pass the
// end-to-end tests unseen.
#pragma once

#include <vector>

#include "host/synth/code_groups.h"
#include "host/synth/frame.h"
#include "host/synth/scrambler.h"

namespace lxhost::synth {

enum class ScramblerSync {
  Continuous,  // the register runs on across frames, as in a PHY
  ResetAtSsd,  // the register is cleared at every SSD, as the decoder does
};

class FrameEncoder {
 public:
  explicit FrameEncoder(ScramblerSync sync) : sync_(sync) {}

  // Appends the frame's code groups, SSD to ending, to `out`.
  void Encode(const Frame& frame, std::vector<CodeGroup>& out) { Encode(frame, frame.ending, out); }
  // The same with another ending, as for a frame inside a PLCA burst.
  void Encode(const Frame& frame, FrameEnding ending, std::vector<CodeGroup>& out);

  // The bytes that follow the SSD: preamble rest, SFD, frame and FCS.
  static std::vector<uint8_t> WireBytes(const Frame& frame);

 private:
  ScramblerSync sync_;
  Scrambler scrambler_;
};

}  // namespace lxhost::synth
