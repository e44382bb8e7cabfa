#include "pcap/pcap_writer.h"

#include <QByteArray>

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

}  // namespace

PcapWriter::~PcapWriter() { close(); }

bool PcapWriter::open(const QString& fileName, int snapLength) {
  close();
  snapLength_ = snapLength != 0 ? static_cast<uint32_t>(snapLength) : kDefaultSnapLength;
  failed_ = false;
  fileSize_ = 0;
  // The name arrives as the host's local 8-bit code page would give it.
  const QByteArray path = fileName.toLocal8Bit();
  file_ = platform::CreateNewFile(path.constData(), platform::NewFileAccess::Shared, &openError_);
  if (!file_.IsOpen()) return false;
  open_ = true;
  if (writeGlobalHeader()) return true;
  close();
  return false;
}

// The header goes out at once, so that a file that cannot take it (a full
// disk) fails here.
bool PcapWriter::writeGlobalHeader() {
  LittleEndianWriter<kGlobalHeaderSize> header;
  header.PutU32(kMagicMicroseconds);
  header.PutU16(kVersionMajor);
  header.PutU16(kVersionMinor);
  header.PutI32(kTimeZoneCorrection);
  header.PutU32(kTimestampAccuracy);
  header.PutU32(snapLength_);
  header.PutU32(kLinkTypeEthernet);
  if (!header.Complete() || !platform::WriteToFile(file_, header.Data(), kGlobalHeaderSize, nullptr)) {
    failed_ = true;
    return false;
  }
  fileSize_ = kGlobalHeaderSize;
  return true;
}

bool PcapWriter::close() {
  if (open_) {
    flushBuffer();
    file_.Close();
    open_ = false;
  }
  buffer_.clear();
  recordEnds_.clear();
  return true;
}

bool PcapWriter::writePacket(const uint8_t* data, uint32_t length, uint32_t seconds,
                             uint32_t microseconds) {
  if (!open_ || failed_ || !data || length == 0) return false;
  const uint32_t stored = length < snapLength_ ? length : snapLength_;
  LittleEndianWriter<kRecordHeaderSize> header;
  header.PutU32(seconds);
  header.PutU32(microseconds);
  header.PutU32(stored);
  header.PutU32(length);
  if (!header.Complete()) return false;
  const size_t recordSize = kRecordHeaderSize + stored;
  if (buffer_.size() + recordSize > kBufferSize && !flushBuffer()) return false;
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  // The packet bytes follow their header in the buffer; a record larger
  // than the buffer goes out alone.
  buffer_.insert(buffer_.end(), header.Data(), header.Data() + kRecordHeaderSize);
  buffer_.insert(buffer_.end(), data, data + stored);
  recordEnds_.push_back(buffer_.size());
  if (buffer_.size() >= kBufferSize) return flushBuffer();
  return true;
}

bool PcapWriter::flushBuffer() {
  if (failed_ || buffer_.empty()) return !failed_;
  size_t written = 0;
  const bool ok = platform::WriteToFile(file_, buffer_.data(), buffer_.size(), &written);
  if (ok) fileSize_ += static_cast<int64_t>(buffer_.size());
  else fail(written);
  buffer_.clear();
  recordEnds_.clear();
  return ok;
}

// Keeps the records that reached the file whole and cuts off the rest.
void PcapWriter::fail(size_t writtenOfBuffer) {
  failed_ = true;
  size_t whole = 0;
  for (size_t end : recordEnds_)
    if (end <= writtenOfBuffer) whole = end;
  fileSize_ += static_cast<int64_t>(whole);
  platform::TruncateFile(file_, fileSize_);
}

}  // namespace lx
