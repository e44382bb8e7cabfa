#include "platform/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lx::platform {

namespace {

// Appends one code point as UTF-8.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-16 text as UTF-8 bytes, the form POSIX calls take. False for a
// lone surrogate.
bool Utf16ToUtf8(const char16_t* text, std::string* out) {
  out->clear();
  for (const char16_t* p = text; *p; ++p) {
    uint32_t cp = *p;
    if (IsHighSurrogate(*p)) {
      if (!IsLowSurrogate(p[1])) return false;
      cp = 0x10000 + ((static_cast<uint32_t>(*p) - 0xD800) << 10) + (p[1] - 0xDC00u);
      ++p;
    } else if (IsLowSurrogate(*p)) {
      return false;
    }
    AppendUtf8(out, cp);
  }
  return true;
}

// Length of the UTF-8 sequence that `lead` starts, 0 for a byte that cannot
// lead one.
int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one UTF-8 sequence at `p`; false for a malformed one.
bool DecodeUtf8(const uint8_t*& p, uint32_t* cp) {
  const int length = SequenceLength(*p);
  if (length == 0) return false;
  static constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t value = *p & kLeadMask[length];
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;  // also stops at the zero
    value = (value << 6) | (p[i] & 0x3Fu);
  }
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return false;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return false;
  p += length;
  *cp = value;
  return true;
}

int OpenFlags(FileAccess access, FileDisposition disposition) {
  int flags = O_CLOEXEC | (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY);
  if (disposition == FileDisposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  return flags;
}

// "w+b", "w+bx" and the like: never through a symbolic link, a new file
// mode 0600, with 'x' only when the name is free (O_EXCL); then a stream on
// the descriptor with the mode's other letters.
int OpenPrivateStream(std::FILE** stream, const char* path, const char* mode) {
  std::string streamMode;
  for (const char* m = mode; *m; ++m)
    if (*m != 'x') streamMode += *m;
  const bool update = streamMode.find('+') != std::string::npos;
  const bool exclusive = streamMode.size() != std::strlen(mode);
  const int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = ::open(path, flags, 0600);
  if (fd < 0) return errno;
  *stream = ::fdopen(fd, streamMode.c_str());
  if (*stream) return 0;
  const int error = errno ? errno : EIO;
  ::close(fd);
  if (exclusive) ::unlink(path);
  return error;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.Release();
  }
  return *this;
}

intptr_t FileHandle::Release() {
  const intptr_t native = native_;
  native_ = kInvalid;
  return native;
}

void FileHandle::Close() {
  if (native_ == kInvalid) return;
  ::close(static_cast<int>(native_));
  native_ = kInvalid;
}

FileHandle OpenFile(const char* path, FileAccess access, FileDisposition disposition) {
  if (!path) return FileHandle();
  const int fd = ::open(path, OpenFlags(access, disposition), 0666);
  return fd < 0 ? FileHandle() : FileHandle(fd);
}

FileHandle OpenFile(const char16_t* path, FileAccess access, FileDisposition disposition) {
  std::string bytes;
  if (!path || !Utf16ToUtf8(path, &bytes)) return FileHandle();
  return OpenFile(bytes.c_str(), access, disposition);
}

FileHandle CreateNewFile(const char* path, NewFileAccess access, int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  *error = 0;
  if (!path) {
    *error = EINVAL;
    return FileHandle();
  }
  const mode_t mode = access == NewFileAccess::OwnerOnly ? 0600 : 0666;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = errno;
    return FileHandle();
  }
  return FileHandle(fd);
}

bool WriteToFile(const FileHandle& file, const void* data, size_t size, size_t* written) {
  size_t done = 0;
  const auto* bytes = static_cast<const char*>(data);
  while (file.IsOpen() && done < size) {
    const ssize_t n = ::write(static_cast<int>(file.Native()), bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return done == size;
}

bool TruncateFile(const FileHandle& file, int64_t size) {
  return file.IsOpen() && size >= 0 && ::ftruncate(static_cast<int>(file.Native()), static_cast<off_t>(size)) == 0;
}

int RemoveFile(const char* path) {
  if (!path) return EINVAL;
  return std::remove(path) == 0 ? 0 : errno;
}

int RemoveFile(const char16_t* path) {
  std::string bytes;
  if (!path || !Utf16ToUtf8(path, &bytes)) return EINVAL;
  return RemoveFile(bytes.c_str());
}

int OpenStream(std::FILE** stream, const char* path, const char* mode) {
  if (!stream) return EINVAL;
  *stream = nullptr;
  if (!path || !mode) return EINVAL;
  if (mode[0] == 'w') return OpenPrivateStream(stream, path, mode);
  errno = 0;
  *stream = std::fopen(path, mode);
  if (*stream) return 0;
  return errno ? errno : EIO;
}

int OpenStream(std::FILE** stream, const char16_t* path, const char16_t* mode) {
  if (!stream) return EINVAL;
  *stream = nullptr;
  std::string pathBytes;
  std::string modeBytes;
  if (!path || !mode || !Utf16ToUtf8(path, &pathBytes) || !Utf16ToUtf8(mode, &modeBytes))
    return EINVAL;
  return OpenStream(stream, pathBytes.c_str(), modeBytes.c_str());
}

bool Utf8ToUtf16(const char* utf8, char16_t* out, size_t capacity) {
  if (!utf8 || !out || capacity == 0) return false;
  size_t used = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(utf8);
  while (*p) {
    uint32_t cp = 0;
    if (!DecodeUtf8(p, &cp)) return false;
    const size_t units = cp >= 0x10000 ? 2 : 1;
    if (used + units + 1 > capacity) return false;
    if (units == 2) {
      out[used++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out[used++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[used++] = static_cast<char16_t>(cp);
    }
  }
  out[used] = u'\0';
  return true;
}

bool PathExists(const char* path) {
  struct stat st {};
  return path && ::lstat(path, &st) == 0;
}

bool IsOwnDirectory(const char* path) {
  struct stat st {};
  return path && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool MakeOwnDirectory(const char* path) { return path && ::mkdir(path, 0700) == 0; }

bool CurrentDirectory(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  return ::getcwd(buffer, size) != nullptr;
}

bool TemporaryDirectory(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  const size_t length = std::strlen(dir);
  if (length + 1 > size) return false;
  std::memcpy(buffer, dir, length + 1);
  return true;
}

}  // namespace lx::platform
