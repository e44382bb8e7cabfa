// A small pcapng block writer: a Section Header Block, Interface Description
// Blocks and Enhanced Packet Blocks, little-endian, appended to a byte
// string. Every length is checked before it is written: an option value
// longer than its 16-bit length field, or a block longer than its 32-bit
// length field, throws std::length_error instead of writing a block that
// readers would misparse.
//
// Every block:                         An option:
//   +---------------------------+        +-------------+-------------+
//   | block type        (32)    |        | code (16)   | length (16) |
//   | block total length (32)   |        +-------------+-------------+
//   | body ... (padded to 32)   |        | value ... (padded to 32)  |
//   | block total length (32)   |        +---------------------------+
//   +---------------------------+        the list ends with opt_endofopt
//
// Section header body:  byte-order magic 0x1A2B3C4D (32), major 1 (16),
//                       minor 0 (16), section length -1 (64), options.
// Interface description body: link type (16), reserved (16), snap length
//                       (32), options.
// Enhanced packet body: interface id (32), time stamp high (32), low (32),
//                       captured length (32), original length (32), packet
//                       data (padded to 32), options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lxhost::pcapng {

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kLinkTypeEthernet = 1;

// Option codes.
constexpr uint16_t kOptEndOfOptions = 0;
constexpr uint16_t kOptComment = 1;
constexpr uint16_t kShbHardware = 2;
constexpr uint16_t kShbOs = 3;
constexpr uint16_t kShbUserApplication = 4;
constexpr uint16_t kIfName = 2;
constexpr uint16_t kIfDescription = 3;
constexpr uint16_t kIfSpeed = 8;
constexpr uint16_t kIfTsResolution = 9;
constexpr uint16_t kIfFcsLength = 13;
constexpr uint16_t kEpbFlags = 2;

// epb_flags, link-layer errors (bits 16-31).
constexpr uint32_t kFlagSymbolError = 1u << 31;
constexpr uint32_t kFlagPreambleError = 1u << 30;
constexpr uint32_t kFlagStartFrameDelimiterError = 1u << 29;
constexpr uint32_t kFlagPacketTooShort = 1u << 26;
constexpr uint32_t kFlagCrcError = 1u << 24;

// The options of one block, in the order added.
class Options {
 public:
  void AddText(uint16_t code, std::string_view text);
  void AddU8(uint16_t code, uint8_t value);
  void AddU32(uint16_t code, uint32_t value);
  void AddU64(uint16_t code, uint64_t value);
  bool Empty() const { return bytes_.empty(); }
  // The options followed by opt_endofopt; empty when none were added.
  std::string Encoded() const;

 private:
  void Add(uint16_t code, const void* value, size_t length);
  std::string bytes_;
};

class BlockWriter {
 public:
  // Blocks are appended to `out`.
  explicit BlockWriter(std::string& out) : out_(out) {}

  void SectionHeader(const Options& options);
  void InterfaceDescription(uint16_t linkType, uint32_t snapLength, const Options& options);
  // `timestamp` in the interface's time-stamp units. At most `snapLength`
  // bytes of a longer packet are written, with its whole length as the
  // original length.
  void EnhancedPacket(uint32_t interface, uint64_t timestamp, const uint8_t* data, size_t length,
                      uint32_t snapLength, const Options& options);

 private:
  // A block is begun with its type and a length to be filled in, and ended
  // with its options and both length fields.
  size_t Begin(uint32_t type);
  void End(size_t start, const Options& options);
  void PutU16(uint16_t value);
  void PutU32(uint32_t value);
  void PutPadded(const uint8_t* data, size_t length);
  std::string& out_;
};

}  // namespace lxhost::pcapng
