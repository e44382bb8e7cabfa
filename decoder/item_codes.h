// The 32-bit item code of a decoded item stream, shared by the line decoder,
// the waveform labels, the report and the host.
//
//   31    28 27   24 23  22  21  20 19    13 12      8 7           0
//  +--------+-------+---+---+---+---+--------+---------+-------------+
//  |  kind  |  sub  |RS |RE |FF |FL |   0    |  group  |    value    |
//  +--------+-------+---+---+---+---+--------+---------+-------------+
//   RS row start, RE row end, FF field first, FL field last.
//   group: the 5-bit code group (kinds 0xE, 0xF); value: the data byte
//   (kind 0xD), the code group (kinds 1, 2) or two nibbles (kind 0xF).
//   The second Length/Type item carries the whole 16-bit field in bits 15-0.
//
// Item code 0 is a gap: nothing is shown from its position to the next item.
#pragma once

#include <cstdint>

namespace lx::item {

enum class Kind : uint32_t {
  Gap = 0x0,
  Commit = 0x1,     // J of a sync sequence
  Ssd = 0x2,        // H of an SSD, or an unexpected H or J
  Beacon = 0x3,     // N
  EsdErr = 0x4,     // ESD followed by K
  EsdHb = 0x5,      // ESD (T)
  EsdOk = 0x6,      // ESD followed by R
  EsdBrs = 0x7,     // R directly after data; R R ends a frame of a PLCA burst
  EsdJab = 0x8,     // ESD followed by S: the sender's jabber timer cut it off
  Silence = 0x9,    // never written by the line decoder
  FrameByte = 0xD,  // sub-kind: ByteField
  Nit = 0xE,        // code group not in the 4B/5B table
  CodeGroup = 0xF,  // code group of a frame that did not end normally
};

// Sub-kinds of kind 0xD.
enum class ByteField : uint32_t {
  Preamble = 0x1,
  Sfd = 0x2,
  Source = 0x3,
  Destination = 0x4,
  LengthType = 0x5,
  Data = 0x6,
  FcsGood = 0x7,
  FcsBad = 0x8,
  Ipv4Source = 0x9,
  Ipv4Destination = 0xA,
  Ipv4Protocol = 0xB,
  Ipv4TotalLength = 0xC,
  HiddenData = 0xD,
};

// Sub-kinds of kind 0xF.
enum class GroupError : uint32_t {
  Flushed = 0x0,    // data code group, or a misplaced T/R with kRowEnd
  Misplaced = 0x1,  // data code group in the wrong place
};

constexpr uint32_t kRowStart = 0x00800000;
constexpr uint32_t kRowEnd = 0x00400000;
constexpr uint32_t kFieldFirst = 0x00200000;
constexpr uint32_t kFieldLast = 0x00100000;
// Added to an item copied from the delimiter stream into the main stream.
constexpr uint32_t kCopied = kRowStart | kFieldFirst;  // 0x00A00000
constexpr uint32_t kRowEndLast = kRowEnd | kFieldLast;  // 0x00500000

constexpr uint32_t kGap = 0x00000000;
constexpr uint32_t kCommit = 0x10400018;
constexpr uint32_t kSsdH = 0x20400004;
constexpr uint32_t kBeaconFirst = 0x30C00000;
constexpr uint32_t kBeaconNext = 0x30000000;
// Every symbol that ends a frame ends its row, so that each one gets a row
// of its own at its own position once it is copied (row start added).
constexpr uint32_t kEsdErr = 0x40400000;
constexpr uint32_t kEsdHb = 0x50400000;
constexpr uint32_t kEsdOk = 0x60400000;
constexpr uint32_t kEsdBrs = 0x70400000;
constexpr uint32_t kEsdJab = 0x80400000;
// A NIT is a row of its own: 0xE0C00000 + (code group << 8).
constexpr uint32_t kNit = 0xE0C00000;
constexpr uint32_t kCodeGroup = 0xF0000000;
constexpr uint32_t kMisplacedGroup = 0xF1400000;
constexpr uint32_t kMisplacedDelimiter = 0xF0400000;
constexpr uint32_t kFrameByte = 0xD0000000;

constexpr Kind KindOf(uint32_t code) { return static_cast<Kind>(code >> 28); }
constexpr uint32_t SubKindOf(uint32_t code) { return (code >> 24) & 0xF; }
constexpr uint32_t CodeGroupOf(uint32_t code) { return (code >> 8) & 0x1F; }
constexpr uint32_t ValueOf(uint32_t code) { return code & 0xFF; }
constexpr bool IsRowStart(uint32_t code) { return (code & kRowStart) != 0; }
constexpr bool IsRowEnd(uint32_t code) { return (code & kRowEnd) != 0; }
constexpr bool IsFieldFirst(uint32_t code) { return (code & kFieldFirst) != 0; }
constexpr bool IsFieldLast(uint32_t code) { return (code & kFieldLast) != 0; }

constexpr uint32_t FrameByteCode(ByteField field, uint32_t flags, uint32_t byte) {
  return kFrameByte | (static_cast<uint32_t>(field) << 24) | flags | (byte & 0xFF);
}

}  // namespace lx::item
