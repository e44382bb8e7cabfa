#include "host/report/report_spill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/error.h"
#include "host/output/unnamed_file.h"
#include "host/output/write_all.h"

namespace lxhost {

namespace {

// Writes and reads go in pieces of this size.
constexpr size_t kBufferBytes = size_t{1} << 20;
constexpr uint32_t kRecordLengthBytes = sizeof(uint32_t);

}  // namespace

ReportSpill::ReportSpill(std::string directory) : directory_(std::move(directory)) {
  if (directory_.empty()) directory_ = ".";
  fd_ = CreateUnnamedFile(directory_, "LxReportSpill.");
  if (fd_ < 0)
    throw HostError(ErrorKind::FileCreate,
                    "report spill file in " + directory_ + ": cannot be created: " + std::strerror(errno));
  buffer_.reserve(kBufferBytes);
}

ReportSpill::~ReportSpill() { ::close(fd_); }

void ReportSpill::Fail(const char* doing, int error) const {
  throw HostError(ErrorKind::FileWrite, "report spill file in " + directory_ + ": " + doing + ": " +
                                            std::strerror(error) + "; the report was not written");
}

void ReportSpill::Append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) Flush();
  if (bytes.size() >= kBufferBytes) {
    buffer_.assign(bytes);
    Flush();
    return;
  }
  buffer_.append(bytes);
}

void ReportSpill::AppendRecord(std::string_view record) {
  const auto length = static_cast<uint32_t>(record.size());
  char prefix[kRecordLengthBytes];
  std::memcpy(prefix, &length, sizeof prefix);
  Append({prefix, sizeof prefix});
  Append(record);
}

void ReportSpill::Flush() {
  if (const int error = WriteAll(fd_, buffer_)) Fail("cannot be written", error);
  buffer_.clear();
}

void ReportSpill::Rewind() {
  Flush();
  if (::lseek(fd_, 0, SEEK_SET) != 0) Fail("cannot be read back", errno);
  readAt_ = 0;
}

bool ReportSpill::Fill(size_t bytes) {
  if (buffer_.size() - readAt_ >= bytes) return true;
  buffer_.erase(0, readAt_);
  readAt_ = 0;
  const size_t want = std::max(bytes, kBufferBytes);
  while (buffer_.size() < bytes) {
    const size_t have = buffer_.size();
    buffer_.resize(want);
    const ssize_t n = ::read(fd_, buffer_.data() + have, want - have);
    if (n < 0 && errno == EINTR) {
      buffer_.resize(have);
      continue;
    }
    if (n < 0) Fail("cannot be read back", errno);
    buffer_.resize(have + static_cast<size_t>(n));
    if (n == 0) return false;
  }
  return true;
}

std::string_view ReportSpill::ReadChunk() {
  if (!Fill(1)) return {};
  const std::string_view chunk(buffer_.data() + readAt_, buffer_.size() - readAt_);
  readAt_ = buffer_.size();
  return chunk;
}

bool ReportSpill::NextRecord(std::string_view* record) {
  if (!Fill(kRecordLengthBytes)) {
    if (buffer_.size() > readAt_) Fail("cannot be read back", EIO);
    return false;
  }
  uint32_t length = 0;
  std::memcpy(&length, buffer_.data() + readAt_, sizeof length);
  if (!Fill(kRecordLengthBytes + length)) Fail("cannot be read back", EIO);
  *record = std::string_view(buffer_.data() + readAt_ + kRecordLengthBytes, length);
  readAt_ += kRecordLengthBytes + length;
  return true;
}

}  // namespace lxhost
