#include "decoder/temp_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "frame/host_records.h"
#include "frame/module_state.h"

namespace lx {

namespace {

using platform::kMaxPathLength;

// Room that "Temp" and a spill name need behind a directory.
constexpr size_t kSubfolderRoom = 27;
constexpr char kSubfolder[] = "Temp";
// Names that already exist are skipped; after this many in a row the file
// system is not behaving like one and the search stops.
constexpr int kMaxExistingNames = 100000;

uint32_t g_tempNameCounter = 0;

int64_t MillisecondsSince1970() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool EndsInSeparator(const char* dir) {
  const size_t length = std::strlen(dir);
  return length > 0 && (dir[length - 1] == '/' || dir[length - 1] == '\\');
}

// Adds the separator when missing; false when the text and its zero would
// not fit into kMaxPathLength bytes.
bool WithTrailingSeparator(char* dir) {
  if (EndsInSeparator(dir)) return std::strlen(dir) + 1 <= kMaxPathLength;
  const size_t length = std::strlen(dir);
  if (length + 2 > kMaxPathLength) return false;
  dir[length] = platform::kPathSeparator;
  dir[length + 1] = '\0';
  return true;
}

bool SystemTemporaryDirectory(char* dir) {
  return platform::TemporaryDirectory(dir, kMaxPathLength) && WithTrailingSeparator(dir);
}

// The host's directory as it was sent, else the current directory, else
// the system's temporary directory; empty when none can be had.
void FirstChoiceDirectory(char* dir) {
  GetHostInfo(message::kDirectory, dir);
  dir[kMaxPathLength - 1] = '\0';
  if (dir[0]) return;
  if (platform::CurrentDirectory(dir, kMaxPathLength) && WithTrailingSeparator(dir)) return;
  if (SystemTemporaryDirectory(dir)) return;
  dir[0] = '\0';
}

// Moves into directory + "Temp" when the directory ends in a separator (an
// empty one counts as ending in '/') and there is room; creates the folder,
// for this user alone, when missing. A "Temp" that is not this user's own
// directory (another user's, or a link) is not used: the names then go
// into the directory itself. True when the subfolder was added.
bool EnterSubfolder(char* dir, size_t size) {
  const size_t length = std::strlen(dir);
  if (length > 0 && !EndsInSeparator(dir)) return false;
  const char separator = length > 0 ? dir[length - 1] : platform::kPathSeparator;
  if (length + kSubfolderRoom >= std::min(size, kMaxPathLength)) return false;
  // The room check leaves space for "Temp", the separator and the zero.
  char folder[kMaxPathLength];
  std::memcpy(folder, dir, length);
  std::memcpy(folder + length, kSubfolder, sizeof kSubfolder);
  if (!platform::PathExists(folder)) platform::MakeOwnDirectory(folder);
  if (!platform::IsOwnDirectory(folder)) return false;
  const size_t folderLength = length + sizeof kSubfolder - 1;
  std::memcpy(dir, folder, folderLength);
  dir[folderLength] = separator;
  dir[folderLength + 1] = '\0';
  return true;
}

enum class NameResult { Made, Exists, TooLong };

NameResult FormatName(const char* dir, char* buffer, size_t size) {
  const int32_t counter = static_cast<int32_t>(++g_tempNameCounter);
  char name[kMaxPathLength];
  const int length = std::snprintf(name, sizeof name, "%sLx%lld_%ld.tmp", dir,
                                   static_cast<long long>(MillisecondsSince1970()),
                                   static_cast<long>(counter));
  const size_t limit = std::min(size, kMaxPathLength);
  if (length < 0 || static_cast<size_t>(length) + 1 > limit) return NameResult::TooLong;
  if (platform::PathExists(name)) return NameResult::Exists;
  std::memcpy(buffer, name, static_cast<size_t>(length) + 1);
  return NameResult::Made;
}

// The places a name is tried in, in order; each is left when its names are
// too long.
enum class Place { Subfolder, FirstChoice, SystemTemporary };

bool GiveUp(char* buffer, size_t size) {
  if (size > 0) buffer[0] = '\0';
  return false;
}

}  // namespace

bool MakeTempFileName(char* buffer, size_t size) {
  if (!buffer) return false;
  char firstChoice[kMaxPathLength];
  FirstChoiceDirectory(firstChoice);
  char dir[kMaxPathLength];
  std::memcpy(dir, firstChoice, sizeof dir);
  Place place = EnterSubfolder(dir, size) ? Place::Subfolder : Place::FirstChoice;

  int existing = 0;
  for (;;) {
    switch (FormatName(dir, buffer, size)) {
      case NameResult::Made:
        return true;
      case NameResult::Exists:
        if (++existing >= kMaxExistingNames) return GiveUp(buffer, size);
        continue;
      case NameResult::TooLong:
        break;
    }
    if (place == Place::Subfolder) {
      std::memcpy(dir, firstChoice, sizeof dir);
      place = Place::FirstChoice;
    } else if (place == Place::FirstChoice && SystemTemporaryDirectory(dir)) {
      place = Place::SystemTemporary;
    } else {
      return GiveUp(buffer, size);
    }
  }
}

int32_t TempNameCounter() { return static_cast<int32_t>(g_tempNameCounter); }

bool IsValidUtf8(const char* bytes, size_t length) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes);
  size_t i = 0;
  while (i < length) {
    const uint8_t lead = p[i];
    size_t n = 0;
    if (lead < 0x80) n = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
    else return false;
    if (n > length - i) return false;
    for (size_t k = 1; k < n; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    if (n == 3) {
      const uint32_t cp = (lead & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    } else if (n == 4) {
      const uint32_t cp = (lead & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 |
                          (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
      if (cp < 0x10000 || cp > 0x10FFFF) return false;
    }
    i += n;
  }
  return true;
}

namespace {

bool IsUtf8Path(const char* path) { return IsValidUtf8(path, std::strlen(path)); }

// The UTF-16 form of a UTF-8 text; ok is false when it does not fit the
// path buffer.
struct WidePath {
  char16_t units[kMaxPathLength];
  bool ok;
  explicit WidePath(const char* text) : ok(platform::Utf8ToUtf16(text, units, kMaxPathLength)) {}
};

}  // namespace

platform::FileHandle CreateFileUtf8(const char* path, platform::FileAccess access,
                                    platform::FileDisposition disposition) {
  if (!path) return platform::FileHandle();
  if (!IsUtf8Path(path)) return platform::OpenFile(path, access, disposition);
  const WidePath wide(path);
  if (!wide.ok) return platform::FileHandle();
  return platform::OpenFile(wide.units, access, disposition);
}

int RemoveFileUtf8(const char* path) {
  if (!path) return EINVAL;
  if (!IsUtf8Path(path)) return platform::RemoveFile(path);
  const WidePath wide(path);
  if (!wide.ok) return ENAMETOOLONG;
  return platform::RemoveFile(wide.units);
}

int OpenStdioFileUtf8(std::FILE** stream, const char* path, const char* mode) {
  if (!stream) return EINVAL;
  *stream = nullptr;
  if (!path || !mode) return EINVAL;
  if (!IsUtf8Path(path)) return platform::OpenStream(stream, path, mode);
  const WidePath widePath(path);
  const WidePath wideMode(mode);
  if (!widePath.ok || !wideMode.ok) return ENAMETOOLONG;
  return platform::OpenStream(stream, widePath.units, wideMode.units);
}

}  // namespace lx
