// The frame assembler: pairs the descrambled nibbles of a frame into bytes
// (low nibble first) and, when the frame ends with ESD and R, writes it as
// items: the Ethernet view or a plain byte list. Good frames also go to the
// PCAP writer.
//
// The bytes that follow the SSD:
//
//   +---------+----------+-----+-------------+--------+-------------+---------+-----+
//   | leading | preamble | SFD | destination | source | length/type | payload | FCS |
//   | 3       | 2 x 0x55 | D5  | 6           | 6      | 2, high 1st | ...     | 4   |
//   +---------+----------+-----+-------------+--------+-------------+---------+-----+
//
// The leading bytes are not checked: the descrambler needs 17 bits to
// synchronise with a sender whose scrambler runs on across frames.
#include <algorithm>

#include "decoder/ipv4_header_length.h"
#include "decoder/item_codes.h"
#include "decoder/item_kinds.h"
#include "frame/vm_xbase_t1s.h"

namespace lx {

namespace {

constexpr uint32_t kPreambleByte = 0x55;
constexpr uint32_t kSfdByte = 0xD5;
constexpr uint32_t kEtherTypeIpv4 = 0x0800;
constexpr uint32_t kIpv4HeaderBytes = 20;
constexpr uint32_t kNoDataLimit = 4096;
constexpr uint32_t kFcsBytes = 4;
constexpr uint32_t kAddressBytes = 6;
constexpr uint32_t kIpv4AddressBytes = 4;

// The parts of a frame's header, in order, and their lengths.
enum class FramePart { Leading, Preamble, Sfd, Destination, Source, LengthType, Body };

struct PartLength {
  FramePart part;
  uint32_t length;
};

constexpr PartLength kHeaderParts[] = {
    {FramePart::Leading, 3},     {FramePart::Preamble, 2}, {FramePart::Sfd, 1},
    {FramePart::Destination, 6}, {FramePart::Source, 6},   {FramePart::LengthType, 2},
};

constexpr uint32_t HeaderBytes() {
  uint32_t total = 0;
  for (const PartLength& p : kHeaderParts) total += p.length;
  return total;
}
constexpr uint32_t kHeaderBytes = HeaderBytes();  // 20

// Bytes per report row for option word 1 bits 11-12.
constexpr uint32_t kBytesPerRow[] = {8, 16, 32, 8};

// Every row length is a power of two, so a byte's place in its row is a
// mask, not a division per byte.
constexpr bool AllPowersOfTwo() {
  for (uint32_t row : kBytesPerRow)
    if (row == 0 || (row & (row - 1)) != 0) return false;
  return true;
}
static_assert(AllPowersOfTwo(), "row lengths are powers of two");
inline int64_t PlaceInRow(int64_t j, int64_t row) { return j & (row - 1); }

// Walks the parts of kHeaderParts byte by byte.
class PartCursor {
 public:
  FramePart Part() const { return index_ < kPartCount ? kHeaderParts[index_].part : FramePart::Body; }
  // Index of the current byte inside its part.
  uint32_t Offset() const { return offset_; }
  void Advance() {
    if (index_ == kPartCount) return;
    if (++offset_ == kHeaderParts[index_].length) {
      ++index_;
      offset_ = 0;
    }
  }

 private:
  static constexpr size_t kPartCount = sizeof kHeaderParts / sizeof kHeaderParts[0];
  size_t index_ = 0;
  uint32_t offset_ = 0;
};

void StoreAddressByte(AddressField& field, uint32_t byte, int64_t position) {
  if (field.count == 0) field.position = position;
  if (field.writeIndex < field.bytes.size()) field.bytes[field.writeIndex++] = byte;
  ++field.count;
}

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

uint32_t ByteSwap(uint32_t value) { return __builtin_bswap32(value); }

}  // namespace

void VmXBase_T1S::SetupFrameLayout(uint32_t option1Word) {
  bytesPerRow_ = kBytesPerRow[option1::BytesPerRowCode(option1Word)];
  dataLimit_ = (option1Word & option1::kDataFilter) ? option1::DataLimit(option1Word) : kNoDataLimit;
}

void VmXBase_T1S::ClearNibblePairing() {
  nibblePending_ = false;
  pendingByte_ = 0;
  pendingBytePosition_ = 0;
}

void VmXBase_T1S::CompleteFrame() {
  if (!showMacData_ && !pcapExport_) {
    EmitByteList();
    return;
  }
  const bool formatError = CheckFrame();
  if (formatError) {
    EmitByteList();
  } else if (showMacData_) {
    EmitMacFrame();
  } else {
    WritePcapPacket();
    EmitByteList();
  }
}

// Splits the frame into its parts; true (a format error) at a wrong
// preamble or SFD byte, and for a frame too short to hold its header and
// FCS: such a frame has no fields to show, and showing them at position 0
// would make the item positions run backwards.
bool VmXBase_T1S::CheckFrame() {
  const size_t n = frame_.frameBytes.size();
  const size_t headerEnd = std::min<size_t>(n, kHeaderBytes);
  PartCursor cursor;
  for (size_t i = 0; i < headerEnd; ++i, cursor.Advance()) {
    const uint32_t b = frame_.frameBytes[i];
    const int64_t p = frame_.framePositions[i];
    switch (cursor.Part()) {
      case FramePart::Leading:
        if (frame_.leadingCount++ == 0) frame_.frameStart = p;
        break;
      case FramePart::Preamble:
        if (b != kPreambleByte) return true;
        ++frame_.preambleCount;
        break;
      case FramePart::Sfd:
        if (b != kSfdByte) return true;
        frame_.sfdValue = b;
        frame_.sfdPosition = p;
        ++frame_.sfdCount;
        break;
      case FramePart::Destination:
        StoreAddressByte(frame_.destination, b, p);
        break;
      case FramePart::Source:
        StoreAddressByte(frame_.source, b, p);
        break;
      case FramePart::LengthType:
        if (frame_.lengthTypeCount++ == 0) frame_.lengthTypePosition = p;
        frame_.lengthType = frame_.lengthType * 256 + b;
        break;
      case FramePart::Body:  // begins at headerEnd
        break;
    }
  }
  // The body: the payload, then the last four bytes as the FCS (fewer when
  // the frame is that short, and then no FCS value).
  const size_t fcsStart = std::max(headerEnd, n >= kFcsBytes ? n - kFcsBytes : 0);
  frame_.payloadPositions.assign(frame_.framePositions.begin() + headerEnd, frame_.framePositions.begin() + fcsStart);
  frame_.payloadBytes.assign(frame_.frameBytes.begin() + headerEnd, frame_.frameBytes.begin() + fcsStart);
  if (fcsStart < n) frame_.fcsPosition = frame_.framePositions[fcsStart];
  uint32_t fcs = 0;
  for (size_t i = fcsStart; i < n; ++i) fcs = fcs * 256 + frame_.frameBytes[i];
  if (n - fcsStart == kFcsBytes) frame_.fcsValue = fcs;
  return n < kHeaderBytes + kFcsBytes;
}

void VmXBase_T1S::EmitMacFrame() {
  const int64_t k = CopyLeadingSymbols();
  frameLength_ = 0;
  AppendMain(frame_.frameStart, item::FrameByteCode(item::ByteField::Preamble, item::kCopied, 0));
  AppendMain(frame_.sfdPosition, item::FrameByteCode(item::ByteField::Sfd, item::kCopied, 0));
  EmitAddress(frame_.destination, item::ByteField::Destination);
  EmitAddress(frame_.source, item::ByteField::Source);

  const uint32_t lengthType = frame_.lengthType & 0xFFFF;
  AppendMain(frame_.lengthTypePosition,
             item::FrameByteCode(item::ByteField::LengthType, item::kFieldFirst, lengthType >> 8));
  AppendMain(frame_.lengthTypePosition, item::kFrameByte |
                                            (static_cast<uint32_t>(item::ByteField::LengthType) << 24) |
                                            item::kFieldLast | lengthType);
  AddToFrameBuffer(lengthType >> 8);
  AddToFrameBuffer(lengthType & 0xFF);

  Ipv4Header ipv4;
  const bool isIpv4 = lengthType == kEtherTypeIpv4 && ParseIpv4Header(frame_.payloadBytes, &ipv4);
  if (isIpv4) EmitIpv4Fields(ipv4);
  const bool showTransportHeader = (settings_->option1 & option1::kTransportHeader) != 0;
  const std::vector<uint32_t>& payload = frame_.payloadBytes;
  EmitPayload(isIpv4 && !showTransportHeader ? Ipv4HeaderLength(payload[0], payload.size()) : 0);

  const uint32_t crc = Crc32(frameBuffer_.data(), frameLength_);
  const bool matched = frame_.fcsValue == ByteSwap(crc);
  WriteFrameBufferToPcap();
  frameLength_ = 0;
  EmitFcs(matched);
  AppendDelimiterCopy(k);
  AppendDelimiterCopy(k + 1);
  frame_.Clear();
  AppendMain(GapPositionAtEdge(), item::kGap);
}

void VmXBase_T1S::EmitByteList() {
  CopyLeadingSymbols();
  const int64_t n = static_cast<int64_t>(frame_.frameBytes.size());
  const int64_t row = bytesPerRow_;
  for (int64_t j = 0; j < n; ++j) {
    const auto field = j < static_cast<int64_t>(dataLimit_) ? item::ByteField::Data : item::ByteField::HiddenData;
    AppendMain(frame_.framePositions[static_cast<size_t>(j)],
               item::FrameByteCode(field, ByteListRowFlags(j, n, row), frame_.frameBytes[static_cast<size_t>(j)]));
  }
  const int64_t symbols = delimiters_.Count();
  AppendDelimiterCopy(symbols - 2);
  AppendDelimiterCopy(symbols - 1);
  frame_.Clear();
  AppendMain(GapPositionAtEdge(), item::kGap);
}

// With "Show MAC Data" off: the packet alone, from the destination address
// to the end of the payload. The record is left for EmitByteList.
void VmXBase_T1S::WritePcapPacket() {
  if (!pcapExport_ || !pcap_.isOpen()) return;
  frameLength_ = 0;
  for (uint32_t i = 0; i < kAddressBytes; ++i) AddToFrameBuffer(frame_.destination.bytes[i]);
  for (uint32_t i = 0; i < kAddressBytes; ++i) AddToFrameBuffer(frame_.source.bytes[i]);
  AddToFrameBuffer((frame_.lengthType >> 8) & 0xFF);
  AddToFrameBuffer(frame_.lengthType & 0xFF);
  for (uint32_t b : frame_.payloadBytes) {
    if (frameLength_ >= kFrameBufferSize) break;
    AddToFrameBuffer(b);
  }
  WriteFrameBufferToPcap();
  frameLength_ = 0;
}

// The J and H items before the T and R, copied as row starts; the index of
// the first symbol not copied.
int64_t VmXBase_T1S::CopyLeadingSymbols() {
  const int64_t limit = delimiters_.Count() - 2;
  int64_t i = 0;
  for (; i < limit; ++i) {
    const uint32_t code = delimiters_.CodeAt(i);
    if (item::EndsStream(code)) break;
    AppendMain(delimiters_.PositionAt(i), code | item::kCopied);
  }
  return i;
}

void VmXBase_T1S::EmitAddress(const AddressField& field, item::ByteField kind) {
  for (uint32_t i = 0; i < kAddressBytes; ++i) {
    const uint32_t byte = field.bytes[i];
    AppendMain(field.position, item::FrameByteCode(kind, FieldFlags(i, kAddressBytes), byte));
    AddToFrameBuffer(byte);
  }
}

void VmXBase_T1S::EmitIpv4Fields(const Ipv4Header& header) {
  const int64_t p = frame_.lengthTypePosition;
  AppendMain(p, item::FrameByteCode(item::ByteField::Ipv4Protocol, 0, header.protocol));
  AppendMain(p, item::FrameByteCode(item::ByteField::Ipv4TotalLength, item::kFieldFirst, header.totalLength >> 8));
  AppendMain(p, item::FrameByteCode(item::ByteField::Ipv4TotalLength, item::kFieldLast, header.totalLength));
  for (uint32_t i = 0; i < kIpv4AddressBytes; ++i)
    AppendMain(p, item::FrameByteCode(item::ByteField::Ipv4Source, FieldFlags(i, kIpv4AddressBytes),
                                      header.source[i]));
  for (uint32_t i = 0; i < kIpv4AddressBytes; ++i)
    AppendMain(p, item::FrameByteCode(item::ByteField::Ipv4Destination, FieldFlags(i, kIpv4AddressBytes),
                                      header.destination[i]));
}

// The payload bytes: the first `skip` hidden (an IPv4 header not asked
// for), then rows of bytesPerRow_ up to the data limit, the rest hidden. The
// last byte shown, whether the payload or the limit ends there, completes
// the Data field on whatever row it begins.
void VmXBase_T1S::EmitPayload(uint32_t skip) {
  const int64_t m = static_cast<int64_t>(frame_.payloadBytes.size());
  const int64_t row = bytesPerRow_;
  const int64_t lastShown = std::min<int64_t>(m - static_cast<int64_t>(skip), dataLimit_) - 1;
  for (int64_t k = 0; k < m; ++k) {
    const uint32_t b = frame_.payloadBytes[static_cast<size_t>(k)];
    const int64_t p = frame_.payloadPositions[static_cast<size_t>(k)];
    const int64_t j = k - static_cast<int64_t>(skip);
    if (j < 0 || j > lastShown)
      AppendMain(p, item::FrameByteCode(item::ByteField::HiddenData, 0, b));
    else if (j == lastShown)
      AppendMain(p, item::FrameByteCode(item::ByteField::Data, RowStartFlags(j, row) | item::kFieldLast, b));
    else
      AppendMain(p, item::FrameByteCode(item::ByteField::Data, PayloadRowFlags(j, row), b));
    AddToFrameBuffer(b);
  }
}

// The four FCS items at the FCS position: as received with "FCS in Byte
// Order", else the CRC value from its most significant byte down (the last
// received byte first).
void VmXBase_T1S::EmitFcs(bool matched) {
  const auto kind = matched ? item::ByteField::FcsGood : item::ByteField::FcsBad;
  const bool asReceived = (settings_->option3 & option3::kFcsInByteOrder) != 0;
  for (uint32_t i = 0; i < kFcsBytes; ++i) {
    const uint32_t received = asReceived ? i : kFcsBytes - 1 - i;  // 0: the first byte received
    const uint32_t byte = (frame_.fcsValue >> (8 * (kFcsBytes - 1 - received))) & 0xFF;
    const uint32_t flags = i == 0 ? item::kFieldFirst : i == kFcsBytes - 1 ? item::kRowEndLast : 0;
    AppendMain(frame_.fcsPosition, item::FrameByteCode(kind, flags, byte));
  }
}

void VmXBase_T1S::AppendDelimiterCopy(int64_t index) {
  if (index < 0 || index >= delimiters_.Count()) return;
  AppendMain(delimiters_.PositionAt(index), delimiters_.CodeAt(index) | item::kCopied);
}

void VmXBase_T1S::AddToFrameBuffer(uint32_t byte) {
  if (frameLength_ < kFrameBufferSize) frameBuffer_[frameLength_++] = static_cast<uint8_t>(byte);
}

// The packet in the frame buffer, stamped with the position of the first
// destination-address byte. A failing FCS does not keep it out.
void VmXBase_T1S::WriteFrameBufferToPcap() {
  if (!pcapExport_ || !pcap_.isOpen() || frameLength_ == 0) return;
  uint32_t seconds = 0;
  uint32_t microseconds = 0;
  pcapTimestamp(frame_.destination.position, &seconds, &microseconds);
  // After a failed write the writer refuses every later record.
  pcap_.writePacket(frameBuffer_.data(), frameLength_, seconds, microseconds);
}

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
// Read at these fixed offsets; the version is not looked at. The IHL only
// says how many payload bytes EmitMacFrame hides as the header.
bool VmXBase_T1S::ParseIpv4Header(const std::vector<uint32_t>& payload, Ipv4Header* header) {
  constexpr size_t kTotalLength = 2;
  constexpr size_t kProtocol = 9;
  constexpr size_t kSource = 12;
  constexpr size_t kDestination = 16;
  if (payload.size() < kIpv4HeaderBytes) return false;
  const auto byteAt = [&payload](size_t offset) { return static_cast<uint8_t>(payload[offset] & 0xFF); };
  header->totalLength = static_cast<uint32_t>(byteAt(kTotalLength)) << 8 | byteAt(kTotalLength + 1);
  header->protocol = byteAt(kProtocol);
  for (size_t i = 0; i < kIpv4AddressBytes; ++i) {
    header->source[i] = byteAt(kSource + i);
    header->destination[i] = byteAt(kDestination + i);
  }
  return true;
}

}  // namespace lx
