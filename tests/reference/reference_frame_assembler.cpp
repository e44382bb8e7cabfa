// The reference decoder's frame assembly: nibbles into bytes, and a frame
// that ended with ESD and R (or R R) into items, as the Ethernet view or a
// plain byte list. The bytes after the SSD, by index:
//
//   0..2 leading   3..4 preamble (0x55)   5 SFD (0xD5)   6..11 destination
//   12..17 source  18..19 length/type     20..n-5 payload   n-4..n-1 FCS
#include <algorithm>
#include <cstdint>

#include "decoder/item_codes.h"
#include "frame/host_records.h"
#include "tests/reference/reference_decoder.h"

namespace lx::reference {

namespace {

constexpr size_t kPreambleAt = 3;
constexpr size_t kSfdAt = 5;
constexpr size_t kDestinationAt = 6;
constexpr size_t kSourceAt = 12;
constexpr size_t kLengthTypeAt = 18;
constexpr size_t kPayloadAt = 20;
constexpr size_t kFcsBytes = 4;
constexpr size_t kFrameBufferBytes = 4096;
constexpr size_t kIpv4HeaderBytes = 20;

uint32_t ByteCode(uint32_t subKind, uint32_t flags, uint32_t byte) {
  return item::kFrameByte | (subKind << 24) | flags | (byte & 0xFF);
}

// Sub-kinds of the frame bytes.
constexpr uint32_t kPreamble = 0x1, kSfd = 0x2, kSource = 0x3, kDestination = 0x4, kLengthType = 0x5,
                   kShown = 0x6, kFcsGood = 0x7, kFcsBad = 0x8, kIpv4Source = 0x9, kIpv4Destination = 0xA,
                   kIpv4Protocol = 0xB, kIpv4TotalLength = 0xC, kHidden = 0xD;

// Field flags of byte i of a field of `length` bytes.
uint32_t FieldFlags(size_t i, size_t length) {
  if (i == 0) return item::kFieldFirst;
  if (i == length - 1) return item::kFieldLast;
  return 0;
}

// What the place of byte j in rows of `row` gives it: field first at j = 0
// (the frame's first row is begun before it), row start and field first at
// the first byte of every later row.
uint32_t RowStartFlags(int64_t j, int64_t row) {
  if (j == 0) return item::kFieldFirst;
  if (j % row == 0) return item::kRowStart | item::kFieldFirst;
  return 0;
}

// Shown payload byte j of `shown`, rows of `row`. The last one shown closes
// the field on the row where it stands (the FCS follows on that row); any
// other one at a row's end ends the row.
uint32_t PayloadFlags(int64_t j, int64_t shown, int64_t row) {
  if (j == shown - 1) return RowStartFlags(j, row) | item::kFieldLast;
  if (j % row == row - 1) return item::kRowEnd | item::kFieldLast;
  return RowStartFlags(j, row);
}

// Byte j of n of a plain byte list, rows of `row`: the last byte ends its
// row wherever it stands.
uint32_t ByteListFlags(int64_t j, int64_t n, int64_t row) {
  if (j == n - 1) return RowStartFlags(j, row) | item::kRowEnd | item::kFieldLast;
  if (j % row == row - 1) return item::kRowEnd | item::kFieldLast;
  return RowStartFlags(j, row);
}

// The IPv4 header's length: the low nibble of its first byte counts 32-bit
// words. Only a header longer than the fixed 20 bytes that the payload
// holds counts; anything else is taken as the fixed 20.
size_t Ipv4HeaderBytes(const std::vector<uint32_t>& payload) {
  const size_t words = payload[0] & 0x0F;
  const size_t bytes = words * 4;
  if (bytes > kIpv4HeaderBytes && bytes <= payload.size()) return bytes;
  return kIpv4HeaderBytes;
}

// CRC-32 of IEEE 802.3, bit by bit: reflected polynomial 0xEDB88320,
// initial value all ones, final complement.
uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

}  // namespace

// The first nibble of a byte is its low nibble; a byte lies where its first
// code group does.
void ReferenceDecoder::AddDataNibble(uint32_t nibble, int64_t position) {
  if (!nibblePending_) {
    pendingByte_ = nibble;
    pendingPosition_ = position;
    nibblePending_ = true;
    return;
  }
  frameBytes_.push_back({pendingPosition_, pendingByte_ + (nibble << 4)});
  nibblePending_ = false;
}

void ReferenceDecoder::ClearNibblePairing() {
  nibblePending_ = false;
  pendingByte_ = 0;
  pendingPosition_ = 0;
}

void ReferenceDecoder::ClearFrameRecord() { frameBytes_.clear(); }

// The Ethernet view needs "Show MAC Data" and a frame whose header checks;
// everything else is a plain list. (With the PCAP export the check runs
// without "Show MAC Data" too, but the list is the same.)
void ReferenceDecoder::CompleteFrame() {
  if (showMacData_ && !HasFormatError())
    EmitMacFrame();
  else
    EmitByteList();
}

// A wrong preamble byte or SFD. A frame too short for its header and FCS
// counts as one as well: it has no fields to show.
bool ReferenceDecoder::HasFormatError() const {
  if (frameBytes_.size() < kPayloadAt + kFcsBytes) return true;
  for (size_t i = kPreambleAt; i < kSfdAt; ++i)
    if (frameBytes_[i].value != 0x55) return true;
  return frameBytes_[kSfdAt].value != 0xD5;
}

void ReferenceDecoder::EmitMacFrame() {
  const size_t k = CopyLeadingSymbols();
  const size_t n = frameBytes_.size();
  std::vector<uint8_t> packet;  // destination address to the end of the payload, for the CRC

  AppendMain(frameBytes_[0].position, ByteCode(kPreamble, item::kRowStart | item::kFieldFirst, 0));
  AppendMain(frameBytes_[kSfdAt].position, ByteCode(kSfd, item::kRowStart | item::kFieldFirst, 0));
  for (size_t i = 0; i < 6; ++i) {
    const uint32_t byte = frameBytes_[kDestinationAt + i].value;
    AppendMain(frameBytes_[kDestinationAt].position, ByteCode(kDestination, FieldFlags(i, 6), byte));
    packet.push_back(static_cast<uint8_t>(byte));
  }
  for (size_t i = 0; i < 6; ++i) {
    const uint32_t byte = frameBytes_[kSourceAt + i].value;
    AppendMain(frameBytes_[kSourceAt].position, ByteCode(kSource, FieldFlags(i, 6), byte));
    packet.push_back(static_cast<uint8_t>(byte));
  }
  const int64_t lengthTypePosition = frameBytes_[kLengthTypeAt].position;
  const uint32_t high = frameBytes_[kLengthTypeAt].value;
  const uint32_t low = frameBytes_[kLengthTypeAt + 1].value;
  const uint32_t lengthType = high << 8 | low;
  AppendMain(lengthTypePosition, ByteCode(kLengthType, item::kFieldFirst, high));
  AppendMain(lengthTypePosition, item::kFrameByte | (kLengthType << 24) | item::kFieldLast | lengthType);
  packet.push_back(static_cast<uint8_t>(high));
  packet.push_back(static_cast<uint8_t>(low));

  std::vector<uint32_t> payload;
  for (size_t i = kPayloadAt; i < n - kFcsBytes; ++i) payload.push_back(frameBytes_[i].value);
  const bool ipv4 = lengthType == 0x0800 && payload.size() >= kIpv4HeaderBytes;
  if (ipv4) EmitIpv4Fields(lengthTypePosition, payload);
  const bool showTransportHeader = (settings_.option1 & option1::kTransportHeader) != 0;
  EmitPayload(ipv4 && !showTransportHeader ? Ipv4HeaderBytes(payload) : 0);
  for (uint32_t byte : payload)
    if (packet.size() < kFrameBufferBytes) packet.push_back(static_cast<uint8_t>(byte));

  // The FCS as received, first byte in the top 8 bits; it matches when it
  // is the CRC with its bytes in reverse order.
  uint32_t fcs = 0;
  for (size_t i = n - kFcsBytes; i < n; ++i) fcs = fcs * 256 + frameBytes_[i].value;
  const uint32_t crc = Crc32(packet);
  const uint32_t crcReversed = (crc & 0xFF) << 24 | ((crc >> 8) & 0xFF) << 16 | ((crc >> 16) & 0xFF) << 8 | crc >> 24;
  EmitFcs(frameBytes_[n - kFcsBytes].position, fcs, fcs == crcReversed);

  AppendCopy(delimiters_[k]);
  AppendCopy(delimiters_[k + 1]);
  ClearFrameRecord();
  AppendMain(CurrentEdgeGap(), item::kGap);
}

void ReferenceDecoder::EmitByteList() {
  CopyLeadingSymbols();
  const int64_t n = static_cast<int64_t>(frameBytes_.size());
  for (int64_t j = 0; j < n; ++j) {
    const FrameByte& byte = frameBytes_[static_cast<size_t>(j)];
    const uint32_t subKind = j < static_cast<int64_t>(dataLimit_) ? kShown : kHidden;
    AppendMain(byte.position, ByteCode(subKind, ByteListFlags(j, n, bytesPerRow_), byte.value));
  }
  AppendCopy(delimiters_[delimiters_.size() - 2]);
  AppendCopy(delimiters_[delimiters_.size() - 1]);
  ClearFrameRecord();
  AppendMain(CurrentEdgeGap(), item::kGap);
}

// Every symbol of the delimiter stream as a row of its own, and a gap.
void ReferenceDecoder::EmitSymbolsOnly() {
  for (const Item& symbol : delimiters_) AppendCopy(symbol);
  ClearFrameRecord();
  AppendMain(CurrentEdgeGap(), item::kGap);
}

// The J and H items before the ESD, as row starts; the index of the first
// symbol left.
size_t ReferenceDecoder::CopyLeadingSymbols() {
  size_t i = 0;
  while (i + 2 < delimiters_.size()) {
    const uint32_t kind = delimiters_[i].code >> 28;
    if (kind >= 4 && kind <= 8) break;
    AppendCopy(delimiters_[i]);
    ++i;
  }
  return i;
}

// Protocol, total length, source and destination address at fixed offsets
// of the payload, all at the length/type position.
void ReferenceDecoder::EmitIpv4Fields(int64_t position, const std::vector<uint32_t>& payload) {
  AppendMain(position, ByteCode(kIpv4Protocol, 0, payload[9]));
  AppendMain(position, ByteCode(kIpv4TotalLength, item::kFieldFirst, payload[2]));
  AppendMain(position, ByteCode(kIpv4TotalLength, item::kFieldLast, payload[3]));
  for (size_t i = 0; i < 4; ++i) AppendMain(position, ByteCode(kIpv4Source, FieldFlags(i, 4), payload[12 + i]));
  for (size_t i = 0; i < 4; ++i) AppendMain(position, ByteCode(kIpv4Destination, FieldFlags(i, 4), payload[16 + i]));
}

// The first `skip` payload bytes hidden, then rows up to the end of the
// payload or the data limit, whichever comes first, the rest hidden.
void ReferenceDecoder::EmitPayload(size_t skip) {
  const int64_t m = static_cast<int64_t>(frameBytes_.size() - kPayloadAt - kFcsBytes);
  const int64_t shown = std::min<int64_t>(m - static_cast<int64_t>(skip), dataLimit_);
  for (int64_t k = 0; k < m; ++k) {
    const FrameByte& byte = frameBytes_[kPayloadAt + static_cast<size_t>(k)];
    const int64_t j = k - static_cast<int64_t>(skip);
    const bool isShown = j >= 0 && j < shown;
    const uint32_t code = isShown ? ByteCode(kShown, PayloadFlags(j, shown, bytesPerRow_), byte.value)
                                  : ByteCode(kHidden, 0, byte.value);
    AppendMain(byte.position, code);
  }
}

// Four FCS items at the FCS position: as received with "FCS in Byte Order",
// else the last received byte first.
void ReferenceDecoder::EmitFcs(int64_t position, uint32_t fcs, bool matched) {
  const bool asReceived = (settings_.option3 & option3::kFcsInByteOrder) != 0;
  const uint32_t subKind = matched ? kFcsGood : kFcsBad;
  for (int i = 0; i < 4; ++i) {
    const int received = asReceived ? i : 3 - i;  // 0: the first byte received
    const uint32_t byte = (fcs >> (8 * (3 - received))) & 0xFF;
    uint32_t flags = 0;
    if (i == 0) flags = item::kFieldFirst;
    if (i == 3) flags = item::kRowEnd | item::kFieldLast;
    AppendMain(position, ByteCode(subKind, flags, byte));
  }
}

void ReferenceDecoder::AppendCopy(const Item& symbol) {
  AppendMain(symbol.position, symbol.code | item::kRowStart | item::kFieldFirst);
}

void ReferenceDecoder::AppendMain(int64_t position, uint32_t code) { main_.push_back({position, code}); }

}  // namespace lx::reference
