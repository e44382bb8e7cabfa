// The 4B/5B code groups of the 10BASE-T1S line, as the line decoder reads
// them: the first transmitted bit is bit 0 of the 5-bit value. Data nibbles
// use the values of the IEEE 802.3 Clause 24 code read as binary numbers
// (nibble 0 is 11110 = 0x1E).
#pragma once

#include <cstdint>

namespace lxhost::synth {

using CodeGroup = uint8_t;  // 5 bits

// The control code groups that the synthesizer sends.
constexpr CodeGroup kGroupH = 0x04;  // SSD, second half
constexpr CodeGroup kGroupR = 0x07;  // after ESD: good end; alone: ESDBRS
constexpr CodeGroup kGroupN = 0x08;  // BEACON
constexpr CodeGroup kGroupT = 0x0D;  // ESD
constexpr CodeGroup kGroupK = 0x11;  // after ESD: ESDERR
constexpr CodeGroup kGroupJ = 0x18;  // SYNC / COMMIT, SSD first half
// A value that is neither data nor a control code group.
constexpr CodeGroup kGroupInvalid = 0x19;  // alone: not in the code
constexpr CodeGroup kGroupS = 0x19;        // after ESD: ESDJAB

// The code group that carries a data nibble (0..15).
CodeGroup DataGroup(uint8_t nibble);

}  // namespace lxhost::synth
