// Writes a classic libpcap capture file (microsecond timestamps, Ethernet
// link type) through QFile.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>

namespace lx {

class PcapWriter {
 public:
  static constexpr uint32_t kDefaultSnapLength = 65535;

  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates or truncates the file and writes the global header.
  bool open(const QString& fileName, int snapLength);
  // Flushes and closes an open file. Always true.
  bool close();
  bool isOpen() const { return open_; }
  // Appends one record; true when its header and all stored bytes went out.
  bool writePacket(const uint8_t* data, uint32_t length, uint32_t seconds,
                   uint32_t microseconds);

 private:
  bool open_ = false;
  uint32_t snapLength_ = kDefaultSnapLength;
  QFile file_;
};

}  // namespace lx
