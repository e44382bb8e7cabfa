// The bytes that follow the SSD:
//
//   +---------+----------+-----+-------------+--------+-------------+---------+-----+
//   | leading | preamble | SFD | destination | source | length/type | payload | FCS |
//   | 3       | 2 x 0x55 | D5  | 6           | 6      | 2, high 1st | ...     | 4   |
//   +---------+----------+-----+-------------+--------+-------------+---------+-----+
//
// The leading bytes are not checked: the descrambler needs 17 bits to
// synchronise with a sender whose scrambler runs on across frames.
#include "decoder/frame_assembler.h"

#include <algorithm>
#include <array>

#include "decoder/big_endian_reader.h"
#include "decoder/crc32.h"
#include "decoder/item_kinds.h"
#include "decoder/ipv4_header_length.h"
#include "frame/host_records.h"

namespace lx {

namespace {

// Where each part of a frame begins, counted from the first byte after the
// SSD.
constexpr size_t kPreambleOffset = 3;
constexpr size_t kSfdOffset = 5;
constexpr size_t kDestinationOffset = 6;
constexpr size_t kSourceOffset = 12;
constexpr size_t kLengthTypeOffset = 18;
constexpr size_t kPayloadOffset = 20;
constexpr uint8_t kPreambleByte = 0x55;
constexpr uint8_t kSfdByte = 0xD5;
constexpr size_t kAddressBytes = 6;
constexpr size_t kFcsBytes = 4;
constexpr uint32_t kEtherTypeIpv4 = 0x0800;
constexpr uint32_t kIpv4AddressBytes = 4;
constexpr int64_t kNoDataLimit = 4096;

// Bytes per report row for option word 1 bits 11-12.
constexpr int64_t kBytesPerRow[] = {8, 16, 32, 8};

// Every row length is a power of two, so a byte's place in its row is a
// mask, not a division per byte.
constexpr bool AllPowersOfTwo() {
  for (int64_t row : kBytesPerRow)
    if (row == 0 || (row & (row - 1)) != 0) return false;
  return true;
}
static_assert(AllPowersOfTwo(), "row lengths are powers of two");
inline int64_t PlaceInRow(int64_t j, int64_t row) { return j & (row - 1); }

// Flags of the first, middle and last byte of a multi-byte field.
uint32_t FieldFlags(uint32_t index, uint32_t length) {
  if (index == 0) return item::kFieldFirst;
  if (index == length - 1) return item::kFieldLast;
  return 0;
}

// The row-start flags that byte j's place gives it in rows of `row`: field
// first at j = 0 (the frame's first row is begun by its frame-start items),
// row start and field first at every later row's first byte.
uint32_t RowStartFlags(int64_t j, int64_t row) {
  if (j == 0) return item::kFieldFirst;
  return PlaceInRow(j, row) == 0 ? item::kCopied : 0;
}

// Row flags of shown payload byte j, not the last one shown, rows of `row`.
// The FCS follows the last shown byte on its row.
uint32_t PayloadRowFlags(int64_t j, int64_t row) {
  if (PlaceInRow(j, row) == row - 1) return item::kRowEndLast;
  return RowStartFlags(j, row);
}

// Row flags of byte j of n in a plain byte list: its last byte ends its row.
uint32_t ByteListRowFlags(int64_t j, int64_t n, int64_t row) {
  if (j == n - 1) return RowStartFlags(j, row) | item::kRowEndLast;
  if (PlaceInRow(j, row) == row - 1) return item::kRowEndLast;
  return RowStartFlags(j, row);
}

struct Ipv4Header {
  uint16_t totalLength = 0;
  uint8_t protocol = 0;
  std::array<uint8_t, kIpv4AddressBytes> source{};
  std::array<uint8_t, kIpv4AddressBytes> destination{};
};

//   0               1               2               3
//  +-------+-------+---------------+-------------------------------+
//  |version|  IHL  |      TOS      |         total length          |  0
//  +-------+-------+---------------+-------------------------------+
//  |        identification         |     flags, fragment offset    |  4
//  +---------------+---------------+-------------------------------+
//  |      TTL      |   protocol    |        header checksum        |  8
//  +---------------+---------------+-------------------------------+
//  |                        source address                         | 12
//  +---------------------------------------------------------------+
//  |                      destination address                      | 16
//  +---------------------------------------------------------------+
// The version is not looked at. The IHL only says how many payload bytes
// the Ethernet view hides as the header. False when the payload is too
// short for the fixed 20 bytes.
bool ReadIpv4Header(BigEndianReader reader, Ipv4Header* header) {
  constexpr size_t kBeforeTotalLength = 2;
  constexpr size_t kBetweenTotalLengthAndProtocol = 5;
  constexpr size_t kHeaderChecksum = 2;
  bool ok = reader.Skip(kBeforeTotalLength) && reader.ReadU16(&header->totalLength) &&
            reader.Skip(kBetweenTotalLengthAndProtocol) && reader.ReadU8(&header->protocol) &&
            reader.Skip(kHeaderChecksum);
  for (uint8_t& byte : header->source) ok = ok && reader.ReadU8(&byte);
  for (uint8_t& byte : header->destination) ok = ok && reader.ReadU8(&byte);
  return ok;
}

}  // namespace

void FrameAssembler::Setup(uint32_t option1Word, uint32_t option3Word) {
  showMacData_ = (option1Word & option1::kShowMacData) != 0;
  showTransportHeader_ = (option1Word & option1::kTransportHeader) != 0;
  fcsAsReceived_ = (option3Word & option3::kFcsInByteOrder) != 0;
  bytesPerRow_ = kBytesPerRow[option1::BytesPerRowCode(option1Word)];
  dataLimit_ = (option1Word & option1::kDataFilter) ? option1::DataLimit(option1Word) : kNoDataLimit;
  Drop();
}

// The lists keep their capacity, so frames after the first allocate nothing.
void FrameAssembler::Drop() {
  bytes_.clear();
  positions_.clear();
  nibblePending_ = false;
  pendingByte_ = 0;
  pendingBytePosition_ = 0;
}

void FrameAssembler::Complete(ItemStream& symbols) {
  if (!showMacData_ && !packets_.PacketsWanted()) {
    EmitByteList(symbols);
    return;
  }
  if (HasFormatError()) {
    EmitByteList(symbols);
  } else if (showMacData_) {
    EmitMacFrame(symbols);
  } else {
    WritePacket();
    EmitByteList(symbols);
  }
}

// A wrong preamble or SFD byte, or a frame too short to hold its header and
// FCS: such a frame has no fields to show, and showing them at position 0
// would make the item positions run backwards.
bool FrameAssembler::HasFormatError() const {
  if (bytes_.size() < kPayloadOffset + kFcsBytes) return true;
  return bytes_[kPreambleOffset] != kPreambleByte || bytes_[kPreambleOffset + 1] != kPreambleByte ||
         bytes_[kSfdOffset] != kSfdByte;
}

// From the destination address to the end of the payload, at most
// kPacketLimit bytes.
size_t FrameAssembler::PacketSize() const {
  return std::min(bytes_.size() - kFcsBytes - kDestinationOffset, kPacketLimit);
}

void FrameAssembler::EmitMacFrame(ItemStream& symbols) {
  const int64_t k = CopyLeadingSymbols(symbols);
  out_.Append(positions_[0], item::FrameByteCode(item::ByteField::Preamble, item::kCopied, 0));
  out_.Append(positions_[kSfdOffset], item::FrameByteCode(item::ByteField::Sfd, item::kCopied, 0));
  EmitAddress(kDestinationOffset, item::ByteField::Destination);
  EmitAddress(kSourceOffset, item::ByteField::Source);

  const int64_t lengthTypePosition = positions_[kLengthTypeOffset];
  const uint32_t lengthTypeHigh = bytes_[kLengthTypeOffset];
  const uint32_t lengthType = lengthTypeHigh << 8 | bytes_[kLengthTypeOffset + 1];
  out_.Append(lengthTypePosition, item::FrameByteCode(item::ByteField::LengthType, item::kFieldFirst, lengthTypeHigh));
  // The last item of the field carries both bytes.
  out_.Append(lengthTypePosition, item::kFrameByte | (static_cast<uint32_t>(item::ByteField::LengthType) << 24) |
                                      item::kFieldLast | lengthType);

  const uint8_t* payload = bytes_.data() + kPayloadOffset;
  const size_t payloadSize = bytes_.size() - kFcsBytes - kPayloadOffset;
  Ipv4Header ipv4;
  const bool isIpv4 = lengthType == kEtherTypeIpv4 && ReadIpv4Header(BigEndianReader(payload, payloadSize), &ipv4);
  if (isIpv4) {
    const auto put = [this, lengthTypePosition](item::ByteField field, uint32_t flags, uint32_t byte) {
      out_.Append(lengthTypePosition, item::FrameByteCode(field, flags, byte));
    };
    put(item::ByteField::Ipv4Protocol, 0, ipv4.protocol);
    put(item::ByteField::Ipv4TotalLength, item::kFieldFirst, ipv4.totalLength >> 8);
    put(item::ByteField::Ipv4TotalLength, item::kFieldLast, ipv4.totalLength);
    for (uint32_t i = 0; i < kIpv4AddressBytes; ++i)
      put(item::ByteField::Ipv4Source, FieldFlags(i, kIpv4AddressBytes), ipv4.source[i]);
    for (uint32_t i = 0; i < kIpv4AddressBytes; ++i)
      put(item::ByteField::Ipv4Destination, FieldFlags(i, kIpv4AddressBytes), ipv4.destination[i]);
  }
  EmitPayload(isIpv4 && !showTransportHeader_ ? Ipv4HeaderLength(payload[0], payloadSize) : 0);

  const uint8_t* packet = bytes_.data() + kDestinationOffset;
  BigEndianReader fcsReader(bytes_.data() + bytes_.size() - kFcsBytes, kFcsBytes);
  uint32_t fcs = 0;
  fcsReader.ReadU32(&fcs);
  // The FCS goes out least significant byte first.
  const bool matched = fcs == __builtin_bswap32(Crc32(packet, PacketSize()));
  if (packets_.PacketsWanted()) WritePacket();
  EmitFcs(matched);
  AppendSymbolCopy(symbols, k);
  AppendSymbolCopy(symbols, k + 1);
  Drop();
  out_.Append(out_.GapPosition(), item::kGap);
}

void FrameAssembler::EmitByteList(ItemStream& symbols) {
  CopyLeadingSymbols(symbols);
  const int64_t n = static_cast<int64_t>(bytes_.size());
  for (int64_t j = 0; j < n; ++j) {
    const auto field = j < dataLimit_ ? item::ByteField::Data : item::ByteField::HiddenData;
    const size_t at = static_cast<size_t>(j);
    out_.Append(positions_[at], item::FrameByteCode(field, ByteListRowFlags(j, n, bytesPerRow_), bytes_[at]));
  }
  const int64_t count = symbols.Count();
  AppendSymbolCopy(symbols, count - 2);
  AppendSymbolCopy(symbols, count - 1);
  Drop();
  out_.Append(out_.GapPosition(), item::kGap);
}

// A failing FCS does not keep a packet out.
void FrameAssembler::WritePacket() {
  packets_.WritePacket(bytes_.data() + kDestinationOffset, PacketSize(), positions_[kDestinationOffset]);
}

// The J and H items before the T and R, copied as row starts; the index of
// the first symbol not copied.
int64_t FrameAssembler::CopyLeadingSymbols(ItemStream& symbols) {
  const int64_t limit = symbols.Count() - 2;
  int64_t i = 0;
  for (; i < limit; ++i) {
    const uint32_t code = symbols.CodeAt(i);
    if (item::EndsStream(code)) break;
    out_.Append(symbols.PositionAt(i), code | item::kCopied);
  }
  return i;
}

// The six items of an address, all at the position of its first byte.
void FrameAssembler::EmitAddress(size_t offset, item::ByteField kind) {
  for (uint32_t i = 0; i < kAddressBytes; ++i)
    out_.Append(positions_[offset], item::FrameByteCode(kind, FieldFlags(i, kAddressBytes), bytes_[offset + i]));
}

// The payload bytes: the first `skip` hidden (an IPv4 header not asked
// for), then rows of bytesPerRow_ up to the data limit, the rest hidden. The
// last byte shown, whether the payload or the limit ends there, completes
// the Data field on whatever row it begins.
void FrameAssembler::EmitPayload(size_t skip) {
  const int64_t end = static_cast<int64_t>(bytes_.size() - kFcsBytes);
  const int64_t first = static_cast<int64_t>(kPayloadOffset + skip);
  const int64_t row = bytesPerRow_;
  const int64_t lastShown = std::min<int64_t>(end - first, dataLimit_) - 1;
  for (int64_t at = kPayloadOffset; at < end; ++at) {
    const uint32_t b = bytes_[static_cast<size_t>(at)];
    const int64_t p = positions_[static_cast<size_t>(at)];
    const int64_t j = at - first;
    if (j < 0 || j > lastShown)
      out_.Append(p, item::FrameByteCode(item::ByteField::HiddenData, 0, b));
    else if (j == lastShown)
      out_.Append(p, item::FrameByteCode(item::ByteField::Data, RowStartFlags(j, row) | item::kFieldLast, b));
    else
      out_.Append(p, item::FrameByteCode(item::ByteField::Data, PayloadRowFlags(j, row), b));
  }
}

// The four FCS items at the FCS position: as received with "FCS in Byte
// Order", else the CRC value from its most significant byte down (the last
// received byte first).
void FrameAssembler::EmitFcs(bool matched) {
  const auto kind = matched ? item::ByteField::FcsGood : item::ByteField::FcsBad;
  const size_t fcsStart = bytes_.size() - kFcsBytes;
  for (uint32_t i = 0; i < kFcsBytes; ++i) {
    const uint32_t received = fcsAsReceived_ ? i : kFcsBytes - 1 - i;  // 0: the first byte received
    const uint32_t flags = i == 0 ? item::kFieldFirst : i == kFcsBytes - 1 ? item::kRowEndLast : 0;
    out_.Append(positions_[fcsStart], item::FrameByteCode(kind, flags, bytes_[fcsStart + received]));
  }
}

void FrameAssembler::AppendSymbolCopy(ItemStream& symbols, int64_t index) {
  if (index < 0 || index >= symbols.Count()) return;
  out_.Append(symbols.PositionAt(index), symbols.CodeAt(index) | item::kCopied);
}

}  // namespace lx
