#include "host/output/pcap_readback.h"

#include <algorithm>

#include "decoder/item_codes.h"
#include "host/error.h"
#include "host/synth/pcap_reader.h"

namespace lxhost {

namespace {

using lx::item::ByteField;

constexpr size_t kMaxPacketBytes = 4096;  // the plug-in's frame buffer

// The frame-byte fields that are packet bytes; the IPv4 fields repeat
// payload bytes, the preamble, SFD and FCS are not written.
bool IsPacketByte(ByteField field) {
  switch (field) {
    case ByteField::Destination:
    case ByteField::Source:
    case ByteField::LengthType:
    case ByteField::Data:
    case ByteField::HiddenData:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<Packet> FramePackets(const uint32_t* codes, size_t count) {
  std::vector<Packet> packets;
  Packet packet;
  bool inFrame = false;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t code = codes[i];
    if (lx::item::KindOf(code) != lx::item::Kind::FrameByte) continue;
    const auto field = static_cast<ByteField>(lx::item::SubKindOf(code));
    if (field == ByteField::Destination && lx::item::IsFieldFirst(code)) {
      packet.clear();
      inFrame = true;
    }
    if (!inFrame) continue;
    if (IsPacketByte(field)) {
      if (packet.size() < kMaxPacketBytes) packet.push_back(static_cast<uint8_t>(lx::item::ValueOf(code)));
    } else if (field == ByteField::FcsGood || field == ByteField::FcsBad) {
      packets.push_back(packet);
      inFrame = false;
    }
  }
  return packets;
}

std::string PcapDifference(const std::string& path, const std::vector<Packet>& expected) {
  std::vector<synth::PcapPacket> records;
  try {
    records = synth::ReadPcapFile(path);
  } catch (const HostError& e) {
    return e.what();
  }
  std::string difference;
  if (records.size() != expected.size())
    difference = std::to_string(records.size()) + " records for " + std::to_string(expected.size()) + " frames";
  const size_t common = std::min(records.size(), expected.size());
  for (size_t k = 0; k < common; ++k) {
    if (records[k].bytes == expected[k]) continue;
    difference += (difference.empty() ? "" : ", ") + std::string("record ") + std::to_string(k + 1) +
                  " differs from its frame";
    break;
  }
  return difference;
}

}  // namespace lxhost
