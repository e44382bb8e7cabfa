#include "host/output/output_overlap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "host/error.h"
#include "host/output/output_file.h"

namespace lxhost {

namespace {

// What a name leads to: the file by device and inode when it exists, and
// the absolute, cleaned path for a name not taken yet.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool stream = false;  // standard output, a device or a FIFO
  std::string cleanPath;
};

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  const bool standard = IsStandardOutput(path);
  id.exists = standard ? ::fstat(STDOUT_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0;
  if (id.exists) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.stream = standard || !S_ISREG(st.st_mode);
  } else {
    id.stream = standard;
  }
  if (!standard)
    id.cleanPath = QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
  return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return !a.cleanPath.empty() && a.cleanPath == b.cleanPath;
}

}  // namespace

void RefuseOverlappingOutputs(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
  std::vector<std::pair<const NamedFile*, FileIdentity>> seen;
  for (const NamedFile& input : inputs)
    if (!input.path.empty()) seen.emplace_back(&input, Identify(input.path));
  const size_t inputCount = seen.size();
  for (const NamedFile& output : outputs) {
    if (output.path.empty()) continue;
    const FileIdentity id = Identify(output.path);
    for (size_t k = 0; k < seen.size(); ++k) {
      const bool isInput = k < inputCount;
      if (!isInput && (id.stream || seen[k].second.stream)) continue;
      if (!SameFile(id, seen[k].second)) continue;
      const NamedFile& other = *seen[k].first;
      throw HostError(ErrorKind::Usage,
                      output.option + " " + output.path + ": " +
                          (isInput ? "is the input (" + other.option + " " + other.path + "); an output never replaces it"
                                   : "is also the output of " + other.option + " " + other.path +
                                         "; give each output a file of its own"));
    }
    seen.emplace_back(&output, id);
  }
}

}  // namespace lxhost
