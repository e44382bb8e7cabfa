#include "host/synth/pcap_reader.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/capture/regular_file.h"
#include "host/error.h"

namespace lxhost::synth {

namespace {

// Global header, 24 bytes:
//   0  magic          a1b2c3d4 (us) or a1b23c4d (ns), in the writer's order
//   4  version major  2
//   6  version minor  4
//   8  this zone, 12 sigfigs (not used)
//  16  snap length
//  20  link type      1 = Ethernet
// Record header, 16 bytes, then the captured bytes:
//   0  seconds   4  microseconds or nanoseconds
//   8  captured length   12 original length
constexpr uint32_t kMagicMicro = 0xA1B2C3D4u;
constexpr uint32_t kMagicNano = 0xA1B23C4Du;
constexpr uint32_t kMagicPcapng = 0x0A0D0D0Au;
constexpr size_t kGlobalHeaderSize = 24;
constexpr size_t kRecordHeaderSize = 16;
constexpr uint32_t kLinkTypeEthernet = 1;
constexpr uint32_t kMaxRecordSize = 262'144;
constexpr uint32_t kEthernetHeaderSize = 14;

uint32_t Swap(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

class FieldReader {
 public:
  FieldReader(const std::vector<uint8_t>& data, const std::string& name) : data_(data), name_(name) {}

  size_t Offset() const { return offset_; }
  size_t Left() const { return data_.size() - offset_; }
  void SetSwapped(bool swapped) { swapped_ = swapped; }

  // Throws with `what` when fewer than `size` bytes are left.
  void Need(size_t size, const std::string& what) const {
    if (Left() < size)
      throw HostError(ErrorKind::FileFormat,
                      name_ + ": " + what + " at offset " + std::to_string(offset_) + " needs " +
                          std::to_string(size) + " bytes, the file has " + std::to_string(Left()) +
                          " left (truncated file?)");
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[offset_ + static_cast<size_t>(i)]) << (8 * i);
    offset_ += 4;
    return swapped_ ? Swap(v) : v;
  }
  uint16_t U16() {
    uint16_t v = static_cast<uint16_t>(data_[offset_] | (data_[offset_ + 1] << 8));
    offset_ += 2;
    return swapped_ ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
  }
  void Skip(size_t size) { offset_ += size; }
  std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> v(data_.begin() + static_cast<long>(offset_),
                           data_.begin() + static_cast<long>(offset_ + size));
    offset_ += size;
    return v;
  }
  HostError Error(const std::string& what) const {
    return HostError(ErrorKind::FileFormat, name_ + ": " + what);
  }

 private:
  const std::vector<uint8_t>& data_;
  const std::string& name_;
  size_t offset_ = 0;
  bool swapped_ = false;
};

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

std::vector<PcapPacket> ParsePcap(const std::vector<uint8_t>& data, const std::string& name) {
  FieldReader in(data, name);
  in.Need(kGlobalHeaderSize, "the PCAP global header");
  const uint32_t magic = in.U32();
  bool nano = false;
  if (magic == kMagicMicro || magic == kMagicNano) {
    nano = magic == kMagicNano;
  } else if (Swap(magic) == kMagicMicro || Swap(magic) == kMagicNano) {
    nano = Swap(magic) == kMagicNano;
    in.SetSwapped(true);
  } else if (magic == kMagicPcapng) {
    throw in.Error("pcapng is not supported; convert it with: editcap -F pcap IN OUT");
  } else {
    throw in.Error("bad magic " + Hex(magic) + ", expected a classic PCAP file (0xA1B2C3D4 or 0xA1B23C4D)");
  }
  const uint16_t major = in.U16();
  const uint16_t minor = in.U16();
  if (major != 2)
    throw in.Error("PCAP version " + std::to_string(major) + "." + std::to_string(minor) +
                   ", expected 2.4");
  in.Skip(8);
  in.U32();  // snap length: records are checked against their own lengths
  const uint32_t linkType = in.U32() & 0xFFFFu;
  if (linkType != kLinkTypeEthernet)
    throw in.Error("link type " + std::to_string(linkType) + ", expected 1 (Ethernet)");

  std::vector<PcapPacket> packets;
  for (size_t record = 1; in.Left() > 0; ++record) {
    const std::string where = "record " + std::to_string(record);
    const size_t offset = in.Offset();
    in.Need(kRecordHeaderSize, where + " header");
    const uint32_t seconds = in.U32();
    const uint32_t fraction = in.U32();
    const uint32_t captured = in.U32();
    const uint32_t original = in.U32();
    const std::string at = where + " at offset " + std::to_string(offset);
    if (captured > kMaxRecordSize)
      throw in.Error(at + " claims " + std::to_string(captured) + " bytes, more than " +
                     std::to_string(kMaxRecordSize));
    if (captured < original)
      throw in.Error(at + " holds " + std::to_string(captured) + " of its " + std::to_string(original) +
                     " bytes (cut by the snap length); only whole frames can be sent");
    if (captured < kEthernetHeaderSize)
      throw in.Error(at + " has " + std::to_string(captured) +
                     " bytes, less than an Ethernet header (14)");
    in.Need(captured, where + " data");
    PcapPacket packet;
    packet.timestampUs = uint64_t{seconds} * 1'000'000u + (nano ? fraction / 1000u : fraction);
    packet.bytes = in.Bytes(captured);
    packets.push_back(std::move(packet));
  }
  return packets;
}

std::vector<PcapPacket> ReadPcapFile(const std::string& path) {
  RequireRegularFile(path, "PCAP file");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw HostError(ErrorKind::FileOpen, path + ": cannot open the PCAP file");
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw HostError(ErrorKind::FileOpen, path + ": read error");
  return ParsePcap(data, path);
}

}  // namespace lxhost::synth
