// Writing an output file of lxhost whole or not at all, without harm to
// what the name already leads to.
//
// - A regular file, or a name not taken yet, is written to a temporary file
//   in the same directory (created exclusively under an unpredictable name,
//   owner-only while it is written) that replaces the name only when every
//   byte went out: a failed run leaves no half-written file behind. The new
//   file keeps the mode of the file it replaces; a new name gets 0666 under
//   the umask (0644 with the usual 022).
// - A character device or a FIFO (/dev/null, a terminal, a pipe) is written
//   directly; so are "-" and /dev/stdout (standard output) and /dev/stderr.
//   A failed write there (/dev/full) is an error as well.
// - A symbolic link is written through only when it leads to such a device
//   or FIFO; a link to a file, or to nothing, is refused: renaming over it
//   would replace the link, writing through it would write where the link's
//   owner chose.
// - A directory, a block device or a socket is refused.
#pragma once

#include <string>
#include <string_view>

namespace lxhost {

class OutputFile {
 public:
  // Opens `path` for writing; `what` names the output in messages (for
  // example "labels file"). Throws HostError (FileCreate).
  OutputFile(const std::string& path, const char* what);
  // Without Commit, a temporary file is removed and the name keeps what it
  // had.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throws HostError (FileWrite) naming the file and the system's reason.
  void Write(std::string_view bytes);
  // Flushes and, for a regular file, puts the finished file in place.
  // Throws HostError (FileWrite).
  void Commit();

  // The temporary file being written, "" when the output is written
  // directly.
  const std::string& TemporaryPath() const { return temporaryPath_; }

 private:
  void OpenDirect(int flags);
  void OpenTemporary(bool replacing, unsigned mode, unsigned owner, unsigned group);
  [[noreturn]] void FailWrite(int error) const;
  std::string Name() const;

  std::string path_;
  std::string what_;
  std::string temporaryPath_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool committed_ = false;
  unsigned mode_ = 0;
  bool keepOwner_ = false;
  unsigned owner_ = 0;
  unsigned group_ = 0;
};

// Writes `content` as one output (see OutputFile); "-" is standard output.
// Throws HostError (FileCreate, FileWrite) naming `path` and `what`.
void WriteOutputFile(const std::string& path, std::string_view content, const char* what);

// For writers that need a file name of their own (a zip archive): throws
// HostError (FileCreate) unless `path` is a regular file or not taken yet.
void RequireRegularFile(const std::string& path, const char* what);

// Whether `path` names standard output ("-", /dev/stdout).
bool IsStandardOutput(const std::string& path);

}  // namespace lxhost
