#include "host/output/pcapng_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/error.h"
#include "host/output/frame_problems.h"
#include "host/output/chunked_output.h"

namespace lxhost {

namespace {

constexpr char kStandardOutput[] = "-";
constexpr uint32_t kSnapLength = 262144;
constexpr uint8_t kNanosecondResolution = 9;  // if_tsresol: 10^-9 s
constexpr uint8_t kFcsBytes = 4;
constexpr uint64_t kLineBitsPerSecond = 10'000'000;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

uint64_t TimestampNs(int64_t position, uint64_t startNs, int64_t sampleRate) {
  if (sampleRate <= 0 || position <= 0) return startNs;
  const __int128 offset = static_cast<__int128>(position) * kNanosecondsPerSecond / sampleRate;
  return startNs + static_cast<uint64_t>(offset);
}

pcapng::Options PacketOptions(const FrameProblems& problems) {
  pcapng::Options options;
  options.AddU32(pcapng::kEpbFlags, problems.flags);  // 0 too: a reader sees the frame was checked
  for (const std::string& comment : problems.comments) options.AddText(pcapng::kOptComment, comment);
  return options;
}

std::string RateText(int64_t rate) {
  char text[32];
  if (rate % 1'000'000 == 0)
    std::snprintf(text, sizeof text, "%lld MS/s", static_cast<long long>(rate / 1'000'000));
  else
    std::snprintf(text, sizeof text, "%lld S/s", static_cast<long long>(rate));
  return text;
}

// The capture's start: the start time of the run (VCD $date or
// --start-time), else the capture file's modification time.
uint64_t StartNs(const DecodeContext& context, const std::string& capturePath) {
  if (context.request.startTimeUs) return *context.request.startTimeUs * 1000;
  struct stat st {};
  if (stat(capturePath.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond +
         static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

PcapngCapture DescribeCapture(const DecodeContext& context, const DecodeResult& result,
                              const std::string& capturePath) {
  PcapngCapture capture;
  capture.name = QFileInfo(QString::fromStdString(capturePath)).fileName().toStdString();
  const int channel = context.request.channel;
  const std::vector<std::string>& names = context.capture.ChannelNames();
  const std::string channelName =
      channel >= 0 && static_cast<size_t>(channel) < names.size() ? " (" + names[static_cast<size_t>(channel)] + ")" : "";
  capture.sampleRate = result.sampleRate;
  capture.description = "10BASE-T1S on channel " + std::to_string(channel) + channelName + " of " +
                        capture.name + ", sampled at " + RateText(result.sampleRate);
  capture.startNs = StartNs(context, capturePath);
  return capture;
}

// Why no file can be created at `path`, or "": checked before the run so
// that a long decode does not end in an error that was known at its start.
std::string UncreatableReason(const std::string& path) {
  const std::string parent = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (access(parent.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

PcapngPackets::PcapngPackets(std::string& out, const PcapngCapture& capture)
    : writer_(out), startNs_(capture.startNs), sampleRate_(capture.sampleRate) {
  pcapng::Options section;
  section.AddText(pcapng::kShbUserApplication, "lxhost");
  writer_.SectionHeader(section);

  pcapng::Options interface;
  interface.AddText(pcapng::kIfName, capture.name);
  interface.AddText(pcapng::kIfDescription, capture.description);
  interface.AddU64(pcapng::kIfSpeed, kLineBitsPerSecond);
  interface.AddU8(pcapng::kIfTsResolution, kNanosecondResolution);
  interface.AddU8(pcapng::kIfFcsLength, kFcsBytes);
  writer_.InterfaceDescription(pcapng::kLinkTypeEthernet, kSnapLength, interface);
}

void PcapngPackets::Add(const ItemFrame& frame) {
  const FrameProblems problems = ProblemsOf(frame);
  ++packets_;
  packetsWithErrors_ += problems.flags != 0;
  writer_.EnhancedPacket(0, TimestampNs(frame.position, startNs_, sampleRate_), frame.bytes.data(),
                         frame.bytes.size(), kSnapLength, PacketOptions(problems));
}

std::string PcapngPath(const std::string& target, const std::string& capturePath) {
  if (target == kStandardOutput) return target;
  const QString directory = QString::fromStdString(target);
  if (!QFileInfo(directory).isDir()) return target;
  const QString name = QFileInfo(QString::fromStdString(capturePath)).completeBaseName() + ".pcapng";
  return QDir(directory).filePath(name).toStdString();
}

PcapngOutput::PcapngOutput(std::string target, std::string capturePath)
    : target_(std::move(target)), capturePath_(std::move(capturePath)) {}

void PcapngOutput::Prepare(DecodeContext&) {
  const std::string path = PcapngPath(target_, capturePath_);
  if (path == kStandardOutput) return;
  if (SameFile(path, capturePath_))
    throw HostError(ErrorKind::Usage, "--pcapng " + path + ": that is the capture being decoded");
  const std::string why = UncreatableReason(path);
  if (!why.empty()) throw HostError(ErrorKind::FileOpen, "cannot create the pcapng file " + path + ": " + why);
}

// The file is written as the frames are rebuilt, a chunk at a time.
void PcapngOutput::Write(const DecodeContext& context, const DecodeResult& result) {
  const bool fcsInByteOrder = (context.request.option3 & lx::option3::kFcsInByteOrder) != 0;
  const std::string path = PcapngPath(target_, capturePath_);
  ChunkedOutput file(path, "pcapng file");
  PcapngPackets packets(file.Chunk(), DescribeCapture(context, result, capturePath_));
  const size_t withoutBytes = ForEachItemFrame({result.codes, result.positions, result.count}, fcsInByteOrder,
                                               [&](ItemFrame&& frame) {
                                                 packets.Add(frame);
                                                 file.FlushIfFull();
                                               });
  file.Commit();
  std::fprintf(stderr,
               "lxhost: pcapng file %s: %zu packets, %zu with errors (flags and a comment on each); "
               "%zu frame(s) ended before any byte was received and are no packets. Every SOME/IP-SD entry "
               "and option is there in full (the report's cells stop at 255 characters): "
               "tshark -r %s -d udp.port==30490,someip -V\n",
               path == kStandardOutput ? "(standard output)" : path.c_str(), packets.Packets(),
               packets.PacketsWithErrors(), withoutBytes, path == kStandardOutput ? "-" : path.c_str());
}

}  // namespace lxhost
