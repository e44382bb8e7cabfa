// Reading back what a test wrote: whole files and little-endian fields.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace lxtest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  return Bytes(all.begin(), all.end());
}

inline uint32_t U32At(const Bytes& b, size_t offset) {
  if (offset + 4 > b.size()) return 0xDEADBEEF;
  return static_cast<uint32_t>(b[offset]) | static_cast<uint32_t>(b[offset + 1]) << 8 |
         static_cast<uint32_t>(b[offset + 2]) << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
}

inline uint16_t U16At(const Bytes& b, size_t offset) {
  if (offset + 2 > b.size()) return 0xDEAD;
  return static_cast<uint16_t>(b[offset] | b[offset + 1] << 8);
}

// The records of a whole PCAP file's bytes (a 24-byte header, then 16-byte
// record headers each followed by its stored bytes); -1 when the bytes end
// inside the header or a record.
inline int PcapRecordCount(const Bytes& pcap) {
  constexpr size_t kFileHeader = 24, kRecordHeader = 16;
  if (pcap.size() < kFileHeader) return -1;
  int records = 0;
  for (size_t at = kFileHeader; at < pcap.size(); ++records) {
    if (pcap.size() - at < kRecordHeader) return -1;
    const size_t stored = U32At(pcap, at + 8);
    at += kRecordHeader;
    if (pcap.size() - at < stored) return -1;
    at += stored;
  }
  return records;
}

}  // namespace lxtest
