#include "host/synth/pcap_file_writer.h"

#include <cstdio>

#include "host/error.h"

namespace lxhost::synth {

namespace {

// Global header: magic a1b2c3d4, version 2.4, zone 0, sigfigs 0, snap
// length 262144, link type 1. Record header: seconds, microseconds,
// captured length, original length.
constexpr uint32_t kMagic = 0xA1B2C3D4u;
constexpr uint32_t kSnapLength = 262'144;
constexpr uint32_t kLinkTypeEthernet = 1;

class LittleEndian {
 public:
  void U16(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)), bytes_.push_back(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(v & 0xFFFFu), U16(v >> 16); }
  void Bytes(const std::vector<uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

void WritePcapFile(const std::string& path, const std::vector<Frame>& frames, uint64_t startUs) {
  LittleEndian out;
  out.U32(kMagic), out.U16(2), out.U16(4), out.U32(0), out.U32(0), out.U32(kSnapLength);
  out.U32(kLinkTypeEthernet);
  uint64_t us = startUs;
  for (const Frame& f : frames) {
    out.U32(static_cast<uint32_t>(us / 1'000'000)), out.U32(static_cast<uint32_t>(us % 1'000'000));
    out.U32(static_cast<uint32_t>(f.bytes.size())), out.U32(static_cast<uint32_t>(f.bytes.size()));
    out.Bytes(f.bytes);
    ++us;
  }
  const std::string part = path + ".part";
  FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) throw HostError(ErrorKind::FileCreate, part + ": cannot create the PCAP file");
  const bool written = std::fwrite(out.Data().data(), 1, out.Data().size(), file) == out.Data().size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw HostError(ErrorKind::FileWrite, path + ": write failed");
  }
}

}  // namespace lxhost::synth
