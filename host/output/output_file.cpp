#include "host/output/output_file.h"

#include <QSaveFile>
#include <cstdio>

#include "host/error.h"

namespace lxhost {

namespace {
constexpr char kStandardOutput[] = "-";

void WriteStandardOutput(std::string_view content, const char* what) {
  if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
      std::fflush(stdout) != 0)
    throw HostError(ErrorKind::FileWrite, std::string("cannot write the ") + what +
                                              " to standard output");
}
}  // namespace

void WriteOutputFile(const std::string& path, std::string_view content, const char* what) {
  if (path == kStandardOutput) return WriteStandardOutput(content, what);
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly))
    throw HostError(ErrorKind::FileCreate, std::string("cannot create the ") + what + " " + path +
                                             ": " + file.errorString().toStdString());
  const qint64 size = static_cast<qint64>(content.size());
  if (file.write(content.data(), size) != size || !file.commit())
    throw HostError(ErrorKind::FileWrite, std::string("cannot write the ") + what + " " + path +
                                              ": " + file.errorString().toStdString());
}

}  // namespace lxhost
