// The decoder's side of the PCAP export: starting a file at the beginning of
// a decode run, the timestamp of a frame, and the packets of well-formed
// frames.
#include <QString>
#include <cerrno>
#include <cstring>

#include "frame/host_records.h"
#include "frame/module_state.h"
#include "frame/vm_xbase_t1s.h"
#include "pcap/pcap_file_name.h"
#include "pcap/wall_clock.h"

namespace lx {

namespace {

constexpr uint64_t kMicrosecondsPerMillisecond = 1000;
// Names tried in one second before the export gives up for the run.
constexpr int kMaxNameChoices = 10000;

// The host's capture start time in microseconds: offset 48 when set, else
// offset 24 in milliseconds; 0 when the record gives neither.
uint64_t HostStartUs(const CaptureTimeRecord& record) {
  if (record.startTimeUs != 0) return record.startTimeUs;
  return record.startTimeMs * kMicrosecondsPerMillisecond;
}

// The time base of a run that starts at `wallSeconds`, with the host's
// capture time when it announced one.
PcapTimeBase MakeTimeBase(int64_t wallSeconds) {
  PcapTimeBase base;
  base.baseSeconds = static_cast<uint32_t>(wallSeconds);
  CaptureTimeRecord record{};
  record.size = static_cast<int32_t>(kCaptureTimeRecordSize);
  if (!GetHostInfo(message::kCaptureTime, &record) || record.samplePeriodPs == 0) return base;
  const uint64_t startUs = HostStartUs(record);
  if (startUs == 0) return base;
  base.hostStartUs = startUs;
  base.hostReferencePosition = record.referencePosition;
  base.hostSamplePeriodPs = record.samplePeriodPs;
  base.hostTime = true;
  return base;
}

std::string HostDirectory() {
  char directory[message::kDirectoryCapacity] = {};
  if (!GetHostInfo(message::kDirectory, directory)) return {};
  return std::string(directory, strnlen(directory, sizeof directory));
}

}  // namespace

bool VmXBase_T1S::startPcapExport() {
  if (pcap_.isOpen()) pcap_.close();
  if (!pcapExport_) return false;
  const int64_t now = WallClockSeconds();
  timeBase_ = MakeTimeBase(now);
  const std::string directory = HostDirectory();
  const std::string fileName = PcapFileName(now);
  // A taken name is never opened: the next choice is tried instead.
  for (int n = 1; n <= kMaxNameChoices; ++n) {
    const std::string path = PcapFilePath(directory, PcapFileNameChoice(fileName, n));
    // The host's directory arrives in the local 8-bit code page.
    if (pcap_.open(QString::fromLocal8Bit(path.c_str()), static_cast<int>(PcapWriter::kDefaultSnapLength)))
      return true;
    if (pcap_.openError() != EEXIST) break;
  }
  pcapExport_ = false;
  return false;
}

void VmXBase_T1S::pcapTimestamp(int64_t position, uint32_t* seconds, uint32_t* microseconds) const {
  const PcapTimestamp t =
      settings_ ? TimestampAt(timeBase_, settings_->sampleRate, rangeStart_, position) : PcapTimestamp{};
  if (seconds) *seconds = t.seconds;
  if (microseconds) *microseconds = t.microseconds;
}

// The packet of a well-formed frame, stamped with the position of its first
// byte.
void VmXBase_T1S::WritePacket(const uint8_t* data, size_t size, int64_t position) {
  if (!pcapExport_ || !pcap_.isOpen() || size == 0) return;
  uint32_t seconds = 0;
  uint32_t microseconds = 0;
  pcapTimestamp(position, &seconds, &microseconds);
  // After a failed write the writer refuses every later record.
  pcap_.writePacket(data, static_cast<uint32_t>(size), seconds, microseconds);
}

}  // namespace lx
