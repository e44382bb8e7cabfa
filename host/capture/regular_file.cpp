#include "host/capture/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/error.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

struct FileTypeName {
  mode_t type;
  const char* text;
};
constexpr FileTypeName kFileTypes[] = {
    {S_IFDIR, "a directory"},        {S_IFIFO, "a FIFO"},           {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},     {S_IFSOCK, "a socket"},
};

const char* TypeName(mode_t mode) {
  const FileTypeName* t = FindBy(kFileTypes, &FileTypeName::type, mode & S_IFMT);
  return t ? t->text : "not a file";
}

}  // namespace

void RequireRegularFile(const std::string& path, const std::string& what) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw HostError(ErrorKind::FileOpen, path + ": cannot open: " + std::strerror(errno));
  if (S_ISREG(info.st_mode)) return;
  throw HostError(ErrorKind::FileOpen, path + ": " + TypeName(info.st_mode) + ", not a regular file: lxhost reads a " +
                                           what + " only from a regular file (save the data to a file first)");
}

}  // namespace lxhost
