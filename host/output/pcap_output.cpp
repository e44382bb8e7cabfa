#include "host/output/pcap_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

PcapOutput::PcapOutput(std::string directory) : directory_(std::move(directory)) {}

void PcapOutput::Prepare(DecodeContext& context) {
  const std::string why = UnusableDirectoryReason(directory_);
  if (!why.empty()) {
    std::fprintf(stderr, "lxhost: warning: PCAP directory %s: %s; no PCAP file is written\n",
                 directory_.c_str(), why.c_str());
    context.request.option3 &= ~lx::option3::kExportPcap;
    return;
  }
  enabled_ = true;
  // The plug-in names its file after the second the run started.
  startedAt_ = QDateTime::currentSecsSinceEpoch();
  context.request.hostDirectory = directory_;
  context.request.option3 |= lx::option3::kExportPcap;
}

void PcapOutput::Write(const DecodeContext&, const DecodeResult&) {
  if (!enabled_) return;
  const std::string file = WrittenFile(directory_, startedAt_);
  if (file.empty())
    std::fprintf(stderr, "lxhost: warning: the plug-in wrote no PCAP file into %s\n", directory_.c_str());
  else
    std::fprintf(stderr, "lxhost: PCAP file %s\n", file.c_str());
}

std::string PcapOutput::WrittenFile(const std::string& directory, long long notBefore) {
  const QDir dir(QString::fromStdString(directory));
  const QFileInfoList files =
      dir.entryInfoList({"10BaseT1S_*.pcap"}, QDir::Files, QDir::Time);  // newest first
  for (const QFileInfo& file : files)
    if (file.lastModified().toSecsSinceEpoch() >= notBefore) return file.filePath().toStdString();
  return "";
}

}  // namespace lxhost
