#include "host/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/error.h"
#include "host/output/write_all.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

struct StandardName {
  const char* path;
  int fd;
};
constexpr StandardName kStandardNames[] = {
    {"-", STDOUT_FILENO}, {"/dev/stdout", STDOUT_FILENO}, {"/dev/stderr", STDERR_FILENO}};

constexpr mode_t kNewFileMode = 0666;  // before the umask
constexpr mode_t kPermissionBits = 0777;
// Room left for ".", ".XXXXXX" around the name in a 255-byte file name.
constexpr size_t kTemporaryBaseLength = 200;

int StandardFd(const std::string& path) {
  const StandardName* name = FindBy(kStandardNames, &StandardName::path, path);
  return name ? name->fd : -1;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsStream(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

}  // namespace

bool IsStandardOutput(const std::string& path) { return StandardFd(path) == STDOUT_FILENO; }

OutputFile::OutputFile(const std::string& path, const char* what) : path_(path), what_(what) {
  const int standard = StandardFd(path);
  if (standard >= 0) {
    std::fflush(standard == STDOUT_FILENO ? stdout : stderr);
    fd_ = standard;
    return;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT)
      throw HostError(ErrorKind::FileCreate, "cannot create the " + what_ + " " + path + ": " + std::strerror(errno));
    OpenTemporary(false, kNewFileMode & ~CurrentUmask(), 0, 0);
    return;
  }
  if (S_ISREG(st.st_mode)) {
    OpenTemporary(true, st.st_mode & kPermissionBits, st.st_uid, st.st_gid);
    return;
  }
  if (IsStream(st.st_mode)) {
    OpenDirect(O_NOFOLLOW);
    return;
  }
  struct stat target {};
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && IsStream(target.st_mode)) {
    OpenDirect(0);
    return;
  }
  const char* why = S_ISLNK(st.st_mode)  ? "it is a symbolic link (name the file it leads to)"
                    : S_ISDIR(st.st_mode) ? "it is a directory"
                                          : "it is neither a regular file nor a character device or FIFO";
  throw HostError(ErrorKind::FileCreate, "cannot write the " + what_ + " " + path + ": " + why);
}

OutputFile::~OutputFile() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

// A device or FIFO: opened without creating or truncating anything, and
// checked again once open, in case the name changed in between.
void OutputFile::OpenDirect(int flags) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
  if (fd_ < 0)
    throw HostError(ErrorKind::FileCreate, "cannot open the " + what_ + " " + path_ + ": " + std::strerror(errno));
  ownsFd_ = true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !IsStream(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw HostError(ErrorKind::FileCreate, "cannot write the " + what_ + " " + path_ + ": it changed while it was opened");
  }
}

// mkostemp creates the file with O_EXCL under a random name, mode 0600.
void OutputFile::OpenTemporary(bool replacing, unsigned mode, unsigned owner, unsigned group) {
  std::string name = Directory(path_) + "/." + BaseName(path_).substr(0, kTemporaryBaseLength) + ".XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0)
    throw HostError(ErrorKind::FileCreate, "cannot create the " + what_ + " " + path_ + ": " + std::strerror(errno));
  ownsFd_ = true;
  temporaryPath_ = name;
  mode_ = mode;
  keepOwner_ = replacing && ::geteuid() == 0;
  owner_ = owner;
  group_ = group;
}

std::string OutputFile::Name() const {
  if (StandardFd(path_) == STDOUT_FILENO) return "to standard output";
  if (StandardFd(path_) == STDERR_FILENO) return "to standard error";
  return path_;
}

void OutputFile::FailWrite(int error) const {
  throw HostError(ErrorKind::FileWrite, "cannot write the " + what_ + " " + Name() + ": " + std::strerror(error));
}

void OutputFile::Write(std::string_view bytes) {
  if (const int error = WriteAll(fd_, bytes)) FailWrite(error);
}

// A regular file gets its mode (and, for root replacing someone's file, its
// owner) before it takes the name; rename replaces the name itself and
// never follows a link that may have appeared there.
void OutputFile::Commit() {
  if (temporaryPath_.empty()) {
    committed_ = true;
    return;
  }
  if (keepOwner_ && ::fchown(fd_, owner_, group_) != 0) FailWrite(errno);
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::fdatasync(fd_) != 0) FailWrite(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) FailWrite(errno);
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) FailWrite(errno);
  committed_ = true;
}

void RequireRegularFile(const std::string& path, const char* what) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode)) return;
  throw HostError(ErrorKind::FileCreate, std::string("cannot write the ") + what + " " + path +
                                           ": it is not a regular file (this output is written whole)");
}

void WriteOutputFile(const std::string& path, std::string_view content, const char* what) {
  OutputFile file(path, what);
  file.Write(content);
  file.Commit();
}

}  // namespace lxhost
