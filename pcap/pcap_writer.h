// Writes a classic libpcap capture file (little-endian, microsecond
// timestamps, Ethernet link type) through QFile.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>

namespace lx {

class PcapWriter {
 public:
  static constexpr uint32_t kDefaultSnapLength = 65535;
  static constexpr uint32_t kGlobalHeaderSize = 24;
  static constexpr uint32_t kRecordHeaderSize = 16;

  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates or truncates the file and writes the global header; a snap
  // length of 0 means 65535. False when the file did not open or the header
  // did not reach it completely (the partial file stays, closed).
  bool open(const QString& fileName, int snapLength);
  // Flushes and closes an open file. Always true.
  bool close();
  bool isOpen() const { return open_; }
  // Appends one record: the 16-byte header, then the first
  // min(length, snap length) bytes. True when the header and all stored
  // bytes went out; nothing is written for a closed file, null data or
  // length 0.
  bool writePacket(const uint8_t* data, uint32_t length, uint32_t seconds,
                   uint32_t microseconds);

 private:
  bool writeGlobalHeader();

  bool open_ = false;
  uint32_t snapLength_ = kDefaultSnapLength;
  QFile file_;
};

}  // namespace lx
