#include "host/output/pcap_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output/pcap_readback.h"

namespace lxhost {

namespace {

// Why the plug-in could not create a file in `directory`, or "".
std::string UnusableDirectoryReason(const std::string& directory) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  if (access(directory.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

std::string PathIn(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Not a link someone planted, and not someone else's file.
bool IsOwnRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

PcapOutput::PcapOutput(std::string directory, std::string capture)
    : directory_(std::move(directory)), capture_(std::move(capture)) {}

void PcapOutput::Prepare(DecodeContext& context) {
  const std::string why = UnusableDirectoryReason(directory_);
  if (!why.empty()) {
    std::fprintf(stderr, "lxhost: warning: PCAP directory %s: %s; no PCAP file is written\n",
                 directory_.c_str(), why.c_str());
    context.request.option3 &= ~lx::option3::kExportPcap;
    return;
  }
  enabled_ = true;
  before_ = ExportNames(directory_);
  context.request.hostDirectory = directory_;
  context.request.option3 |= lx::option3::kExportPcap;
  checkFrames_ = (context.request.option1 & lx::option1::kShowMacData) != 0;
}

void PcapOutput::Write(const DecodeContext&, const DecodeResult& result) {
  if (!enabled_) return;
  const ItemSpan items{result.codes, result.positions, result.count};
  std::vector<std::string> candidates;
  for (const std::string& name : ExportNames(directory_))
    if (!before_.count(name) && IsOwnRegularFile(PathIn(directory_, name))) candidates.push_back(name);
  if (candidates.empty()) {
    std::fprintf(stderr, "lxhost: warning: the plug-in wrote no PCAP file into %s\n", directory_.c_str());
    incomplete_ = true;
    return;
  }
  // Of several new files, the first whose records are this run's frames.
  std::string chosen = candidates.front();
  std::string difference = PcapDifference(PathIn(directory_, chosen), items, checkFrames_);
  for (size_t k = 1; k < candidates.size() && !difference.empty(); ++k) {
    if (!PcapDifference(PathIn(directory_, candidates[k]), items, checkFrames_).empty()) continue;
    chosen = candidates[k];
    difference.clear();
  }
  const std::string path = PathIn(directory_, chosen);
  if (capture_.empty())
    std::fprintf(stderr, "lxhost: PCAP file %s\n", path.c_str());
  else
    std::fprintf(stderr, "lxhost: PCAP file %s of %s\n", path.c_str(), capture_.c_str());
  if (!checkFrames_) return;
  if (!difference.empty()) {
    std::fprintf(stderr, "lxhost: PCAP file %s is not the decoded frames: %s\n", path.c_str(), difference.c_str());
    incomplete_ = true;
  }
}

std::set<std::string> PcapOutput::ExportNames(const std::string& directory) {
  const QStringList names = QDir(QString::fromStdString(directory)).entryList({"10BaseT1S_*.pcap"}, QDir::Files | QDir::System);
  std::set<std::string> result;
  for (const QString& name : names) result.insert(name.toStdString());
  return result;
}

}  // namespace lxhost
