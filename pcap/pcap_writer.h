// Writes a classic libpcap capture file (little-endian, microsecond
// timestamps, Ethernet link type).
//
// The file is created only when its name is free, never through a
// symbolic link, with 0666 under the umask. Records are collected whole in
// a buffer and written out when it fills and at close. The first write that
// fails stops the file for good (a sticky error): the file is cut back to
// the last record that reached it whole, so it never ends in half a record,
// and every later record is refused.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/file_paths.h"

namespace lx {

class PcapWriter {
 public:
  static constexpr uint32_t kDefaultSnapLength = 65535;
  static constexpr uint32_t kGlobalHeaderSize = 24;
  static constexpr uint32_t kRecordHeaderSize = 16;
  static constexpr size_t kBufferSize = 1 << 16;

  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates the file, which must not exist yet, and writes the global
  // header; a snap length of 0 means 65535. False when the file could not
  // be created (openError() tells why: EEXIST for a taken name) or the
  // header did not reach it completely (the partial file stays, closed).
  bool open(const QString& fileName, int snapLength);
  // Writes what is buffered and closes an open file. Always true: a failed
  // write shows in failed() and in the file, which holds whole records.
  bool close();
  bool isOpen() const { return open_; }
  // Appends one record: the 16-byte header, then the first
  // min(length, snap length) bytes. False for a closed file, null data,
  // length 0, and once a write has failed.
  bool writePacket(const uint8_t* data, uint32_t length, uint32_t seconds,
                   uint32_t microseconds);

  // Whether a write of the file opened last failed.
  bool failed() const { return failed_; }
  // The error number of the last open that failed, else 0.
  int openError() const { return openError_; }

 private:
  bool writeGlobalHeader();
  bool flushBuffer();
  void fail(size_t writtenOfBuffer);

  bool open_ = false;
  bool failed_ = false;
  int openError_ = 0;
  uint32_t snapLength_ = kDefaultSnapLength;
  platform::FileHandle file_;
  std::vector<uint8_t> buffer_;
  // Where each buffered record ends in the buffer, and the bytes of the
  // file that hold whole records.
  std::vector<size_t> recordEnds_;
  int64_t fileSize_ = 0;
};

}  // namespace lx
