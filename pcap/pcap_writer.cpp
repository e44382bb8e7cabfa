#include "pcap/pcap_writer.h"

#include "pcap/little_endian_writer.h"

namespace lx {

namespace {

// Global header, once at the start of the file (all fields little-endian):
//
//   0               4       6       8               12              16              20              24
//  +---------------+-------+-------+---------------+---------------+---------------+---------------+
//  | magic         | major | minor | time zone     | accuracy      | snap length   | link type     |
//  | D4 C3 B2 A1   | 2     | 4     | 0             | 0             | 65535         | 1 (Ethernet)  |
//  +---------------+-------+-------+---------------+---------------+---------------+---------------+
//
// Record, back to back after the header, no padding, no trailer:
//
//   0               4               8               12              16
//  +---------------+---------------+---------------+---------------+------------------------------+
//  | seconds       | microseconds  | stored length | original len. | stored-length packet bytes   |
//  +---------------+---------------+---------------+---------------+------------------------------+
//   stored length = min(original length, snap length)
constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 4;
constexpr int32_t kTimeZoneCorrection = 0;
constexpr uint32_t kTimestampAccuracy = 0;
constexpr uint32_t kLinkTypeEthernet = 1;

bool WriteAll(QFile& file, const uint8_t* data, uint32_t size) {
  return file.write(reinterpret_cast<const char*>(data), size) == static_cast<qint64>(size);
}

}  // namespace

PcapWriter::~PcapWriter() { close(); }

bool PcapWriter::open(const QString& fileName, int snapLength) {
  close();
  snapLength_ = snapLength != 0 ? static_cast<uint32_t>(snapLength) : kDefaultSnapLength;
  file_.setFileName(fileName);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  open_ = true;
  if (writeGlobalHeader()) return true;
  close();
  return false;
}

// The header is flushed at once: QFile buffers writes, and only a flush tells
// whether the bytes reached the file (a full disk fails here, not later).
bool PcapWriter::writeGlobalHeader() {
  LittleEndianWriter<kGlobalHeaderSize> header;
  header.PutU32(kMagicMicroseconds);
  header.PutU16(kVersionMajor);
  header.PutU16(kVersionMinor);
  header.PutI32(kTimeZoneCorrection);
  header.PutU32(kTimestampAccuracy);
  header.PutU32(snapLength_);
  header.PutU32(kLinkTypeEthernet);
  return header.Complete() && WriteAll(file_, header.Data(), kGlobalHeaderSize) && file_.flush();
}

bool PcapWriter::close() {
  if (open_) {
    file_.flush();
    file_.close();
    open_ = false;
  }
  return true;
}

bool PcapWriter::writePacket(const uint8_t* data, uint32_t length, uint32_t seconds,
                             uint32_t microseconds) {
  if (!open_ || !data || length == 0) return false;
  const uint32_t stored = length < snapLength_ ? length : snapLength_;
  LittleEndianWriter<kRecordHeaderSize> header;
  header.PutU32(seconds);
  header.PutU32(microseconds);
  header.PutU32(stored);
  header.PutU32(length);
  // The packet bytes go out only after their header did.
  if (!header.Complete() || !WriteAll(file_, header.Data(), kRecordHeaderSize)) return false;
  return WriteAll(file_, data, stored);
}

}  // namespace lx
