#include "host/synth/pcap_reader.h"

#include <cstdio>
#include <fstream>
#include <istream>
#include <streambuf>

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

// The fields of a file read in order from a stream whose size is known, so
// that a record that runs past the end is found before it is read.
class FieldReader {
 public:
  FieldReader(std::istream& in, size_t size, const std::string& name) : in_(in), size_(size), name_(name) {}

  size_t Offset() const { return offset_; }
  size_t Left() const { return size_ - offset_; }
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
    uint8_t b[4];
    Read(b, sizeof b);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return swapped_ ? Swap(v) : v;
  }
  uint16_t U16() {
    uint8_t b[2];
    Read(b, sizeof b);
    uint16_t v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return swapped_ ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
  }
  void Skip(size_t size) {
    in_.ignore(static_cast<std::streamsize>(size));
    Count(size);
  }
  void Bytes(size_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    Read(out.data(), size);
  }
  HostError Error(const std::string& what) const {
    return HostError(ErrorKind::FileFormat, name_ + ": " + what);
  }

 private:
  // Need has checked the size: a short read is the file changing or failing.
  void Read(uint8_t* out, size_t size) {
    in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    Count(size);
  }
  void Count(size_t size) {
    if (!in_) throw HostError(ErrorKind::FileOpen, name_ + ": read error");
    offset_ += size;
  }

  std::istream& in_;
  size_t size_;
  const std::string& name_;
  size_t offset_ = 0;
  bool swapped_ = false;
};

// A stream over bytes in memory.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(const std::vector<uint8_t>& data) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    setg(begin, begin, begin + data.size());
  }
};

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

struct PcapRecordReader::Source {
  Source(const std::string& sourceName, size_t size) : name(sourceName), fields(in, size, name) {}
  std::string name;
  std::ifstream file;
  std::unique_ptr<MemoryBuffer> memory;
  std::istream in{nullptr};
  FieldReader fields;
  bool nano = false;
  size_t record = 0;
};

PcapRecordReader::PcapRecordReader(const std::vector<uint8_t>& data, const std::string& name)
    : source_(std::make_unique<Source>(name, data.size())) {
  source_->memory = std::make_unique<MemoryBuffer>(data);
  source_->in.rdbuf(source_->memory.get());
  ReadGlobalHeader();
}

PcapRecordReader::PcapRecordReader(const std::string& path) {
  RequireRegularFile(path, "PCAP file");
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) throw HostError(ErrorKind::FileOpen, path + ": cannot open the PCAP file");
  const std::streamoff size = file.tellg();
  if (size < 0 || !file.seekg(0)) throw HostError(ErrorKind::FileOpen, path + ": read error");
  source_ = std::make_unique<Source>(path, static_cast<size_t>(size));
  source_->file = std::move(file);
  source_->in.rdbuf(source_->file.rdbuf());
  ReadGlobalHeader();
}

PcapRecordReader::~PcapRecordReader() = default;

void PcapRecordReader::ReadGlobalHeader() {
  FieldReader& in = source_->fields;
  in.Need(kGlobalHeaderSize, "the PCAP global header");
  const uint32_t magic = in.U32();
  bool& nano = source_->nano;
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
}

bool PcapRecordReader::Next(PcapPacket& packet) {
  FieldReader& in = source_->fields;
  if (in.Left() == 0) return false;
  const std::string where = "record " + std::to_string(++source_->record);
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
    throw in.Error(at + " has " + std::to_string(captured) + " bytes, less than an Ethernet header (14)");
  in.Need(captured, where + " data");
  packet.timestampUs = uint64_t{seconds} * 1'000'000u + (source_->nano ? fraction / 1000u : fraction);
  in.Bytes(captured, packet.bytes);
  return true;
}

namespace {

std::vector<PcapPacket> ReadAll(PcapRecordReader& reader) {
  std::vector<PcapPacket> packets;
  PcapPacket packet;
  while (reader.Next(packet)) packets.push_back(std::move(packet));
  return packets;
}

}  // namespace

std::vector<PcapPacket> ParsePcap(const std::vector<uint8_t>& data, const std::string& name) {
  PcapRecordReader reader(data, name);
  return ReadAll(reader);
}

std::vector<PcapPacket> ReadPcapFile(const std::string& path) {
  PcapRecordReader reader(path);
  return ReadAll(reader);
}

}  // namespace lxhost::synth
