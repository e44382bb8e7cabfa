#include "pcap/pcap_writer.h"

namespace lx {

PcapWriter::~PcapWriter() { close(); }

bool PcapWriter::open(const QString& fileName, int snapLength) {
  close();
  snapLength_ = snapLength != 0 ? static_cast<uint32_t>(snapLength) : kDefaultSnapLength;
  file_.setFileName(fileName);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  open_ = true;
  return true;
}

bool PcapWriter::close() {
  if (open_) {
    file_.flush();
    file_.close();
    open_ = false;
  }
  return true;
}

bool PcapWriter::writePacket(const uint8_t*, uint32_t, uint32_t, uint32_t) { return false; }

}  // namespace lx
