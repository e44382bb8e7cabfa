// The 4B/5B code of the 10BASE-T1S line. A code group's 5-bit value has the
// first received bit in bit 0; the data values are those of the IEEE 802.3
// Clause 24 code read as binary numbers (nibble 0 is 11110 = 0x1E).
//
// An entry is a nibble 0..15, the ASCII letter of a control code group, or
// kInvalid for a value outside the code. The decoder tells only these three
// apart; for a control code group it looks at the 5-bit value itself.
#pragma once

#include <array>
#include <cstdint>

namespace lx::code_group {

constexpr uint8_t kInvalid = 0xFF;

// The values of the control code groups.
constexpr uint32_t kH = 0x04;  // second half of the SSD
constexpr uint32_t kR = 0x07;  // after T: good end; alone: ESDBRS
constexpr uint32_t kN = 0x08;  // BEACON
constexpr uint32_t kT = 0x0D;  // ESD
constexpr uint32_t kK = 0x11;  // after T: ESDERR
constexpr uint32_t kJ = 0x18;  // SYNC / COMMIT, first half of the SSD
constexpr uint32_t kS = 0x19;  // after T: ESDJAB; not in the table, alone it is a NIT
constexpr uint32_t kI = 0x1F;  // idle

constexpr std::array<uint8_t, 32> kTable = {
    kInvalid, kInvalid, kInvalid, kInvalid,  // 0x00 - 0x03
    'H',      kInvalid, kInvalid, 'R',       // 0x04 - 0x07
    'N',      0x1,      0x4,      0x5,       // 0x08 - 0x0B
    kInvalid, 'T',      0x6,      0x7,       // 0x0C - 0x0F
    kInvalid, 'K',      0x8,      0x9,       // 0x10 - 0x13
    0x2,      0x3,      0xA,      0xB,       // 0x14 - 0x17
    'J',      kInvalid, 0xC,      0xD,       // 0x18 - 0x1B
    0xE,      0xF,      0x0,      'I',       // 0x1C - 0x1F
};

constexpr uint8_t Lookup(uint32_t value) { return kTable[value & 0x1F]; }
constexpr bool IsNibble(uint8_t entry) { return entry < 16; }
constexpr bool IsInvalid(uint8_t entry) { return entry == kInvalid; }

static_assert(Lookup(kH) == 'H' && Lookup(kR) == 'R' && Lookup(kN) == 'N' && Lookup(kT) == 'T' &&
                  Lookup(kK) == 'K' && Lookup(kJ) == 'J' && Lookup(kI) == 'I',
              "control code groups sit at their values");

}  // namespace lx::code_group
