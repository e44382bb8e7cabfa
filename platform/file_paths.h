// Files and directories by path. A path comes in two forms: narrow bytes,
// which the system reads in its local 8-bit code page, and UTF-16. On POSIX
// bytes are bytes: the narrow form is passed on unchanged and the UTF-16 form
// is converted to UTF-8 first.
//
// Paths use '/'. Directory texts come as the system gives them, with or
// without a trailing separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lx::platform {

constexpr char kPathSeparator = '/';
// Units of a path buffer, the terminating zero included.
constexpr size_t kMaxPathLength = 260;

enum class FileAccess { ReadOnly, ReadWrite };
enum class FileDisposition { OpenExisting, CreateAlways };

// An open file of the operating system; closed when the handle goes away.
// Files are always opened shared for reading and writing.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(intptr_t native) : native_(native) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : native_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return native_ != kInvalid; }
  intptr_t Native() const { return native_; }
  intptr_t Release();
  void Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t native_ = kInvalid;
};

// Opening; a handle that is not open when the file cannot be opened.
FileHandle OpenFile(const char* path, FileAccess access, FileDisposition disposition);
FileHandle OpenFile(const char16_t* path, FileAccess access, FileDisposition disposition);

// Files made for this process alone to write: created only when the name
// is free (a name taken by a file or a symbolic link fails with EEXIST, so
// nothing planted under it is followed), write-only. Shared files get
// 0666 under the umask, owner-only ones 0600.
enum class NewFileAccess { Shared, OwnerOnly };
// A handle that is not open on failure; *error is 0 or the error number.
FileHandle CreateNewFile(const char* path, NewFileAccess access, int* error);
// Writes `size` bytes; false when fewer went out (*written says how many).
bool WriteToFile(const FileHandle& file, const void* data, size_t size, size_t* written);
// Cuts the file at `size` bytes.
bool TruncateFile(const FileHandle& file, int64_t size);

// Removal; 0 when the file was removed, else an error number.
int RemoveFile(const char* path);
int RemoveFile(const char16_t* path);

// Buffered streams with fopen's modes ("w+b", ...); 0 and *stream set when
// the file is open, else an error number and *stream null. The writing
// modes ("w...") never open through a symbolic link and create a file of
// this user alone (0600); with 'x' only when the name is free.
int OpenStream(std::FILE** stream, const char* path, const char* mode);
int OpenStream(std::FILE** stream, const char16_t* path, const char16_t* mode);

// Converts zero-terminated UTF-8 into `capacity` UTF-16 units, the zero
// included. False when the text is not UTF-8 or does not fit.
bool Utf8ToUtf16(const char* utf8, char16_t* out, size_t capacity);

bool PathExists(const char* path);
// A directory itself (not a link to one) that belongs to this user.
bool IsOwnDirectory(const char* path);
// Creates one directory level for this user alone (0700); true when the
// directory was made.
bool MakeOwnDirectory(const char* path);

// The process's current directory and the system's temporary directory as
// UTF-8 with native separators; false when unknown or when it does not fit
// into `size` bytes with its zero.
bool CurrentDirectory(char* buffer, size_t size);
bool TemporaryDirectory(char* buffer, size_t size);

}  // namespace lx::platform
