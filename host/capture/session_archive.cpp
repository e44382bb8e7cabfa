#include "host/capture/session_archive.h"

#include <glib.h>
#include <zip.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "frame/host_records.h"
#include "host/error.h"

namespace lxhost {

namespace {

constexpr zip_uint64_t kMaxMetadataSize = 1 << 20;
constexpr char kMetadataName[] = "metadata";
constexpr char kDevicePrefix[] = "device ";

// The metadata keys that count a device's channels.
constexpr std::string_view kChannelCountKeys[] = {"total probes", "total analog"};

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw HostError(ErrorKind::FileFormat, path + ": " + what);
}

// The metadata entry's text, or empty when the archive has none that is
// small enough to be one.
std::string MetadataText(zip_t* archive) {
  zip_stat_t info;
  if (zip_stat(archive, kMetadataName, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) ||
      info.size > kMaxMetadataSize)
    return "";
  std::string text(static_cast<size_t>(info.size), '\0');
  zip_file_t* file = zip_fopen(archive, kMetadataName, 0);
  if (!file) return "";
  const zip_int64_t read = zip_fread(file, text.data(), info.size);
  zip_fclose(file);
  return read == static_cast<zip_int64_t>(info.size) ? text : "";
}

void CheckChannelCounts(const std::string& path, GKeyFile* metadata, const char* device) {
  for (const std::string_view key : kChannelCountKeys) {
    const std::string name(key);
    gchar* value = g_key_file_get_value(metadata, device, name.c_str(), nullptr);
    if (!value) continue;
    const std::string text = value;
    g_free(value);
    char* stop = nullptr;
    const unsigned long long count = g_ascii_strtoull(text.c_str(), &stop, 10);
    if (text.empty() || *stop || count > static_cast<unsigned long long>(lx::kMaxChannels))
      Fail(path, std::string(device) + ": \"" + name + "=" + text + "\": a capture holds at most " +
                     std::to_string(lx::kMaxChannels) + " channels");
  }
}

// The numbers N of the archive's entries named PREFIX-N.
std::set<uint64_t> ChunkNumbers(zip_t* archive, const std::string& prefix) {
  std::set<uint64_t> numbers;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* entry = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!entry) continue;
    const std::string_view name(entry);
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '-')
      continue;
    const std::string digits(name.substr(prefix.size() + 1));
    char* stop = nullptr;
    const uint64_t number = g_ascii_strtoull(digits.c_str(), &stop, 10);
    if (*stop == '\0' && digits[0] >= '0' && digits[0] <= '9') numbers.insert(number);
  }
  return numbers;
}

// libsigrok reads PREFIX-1, PREFIX-2, ... up to the first that is missing.
void CheckChunkSequence(const std::string& path, zip_t* archive, GKeyFile* metadata, const char* device) {
  gchar* value = g_key_file_get_value(metadata, device, "capturefile", nullptr);
  if (!value) return;
  const std::string prefix = value;
  g_free(value);
  uint64_t expected = 1;
  for (const uint64_t number : ChunkNumbers(archive, prefix)) {
    if (number != expected)
      Fail(path, "logic chunk " + prefix + "-" + std::to_string(expected) + " is missing, before " + prefix + "-" +
                     std::to_string(number) + ": the capture would end at the gap");
    ++expected;
  }
}

}  // namespace

void CheckSessionArchive(const std::string& path) {
  int error = 0;
  const ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return;
  const std::string text = MetadataText(archive.get());
  const KeyFilePtr metadata(g_key_file_new());
  if (text.empty() || !g_key_file_load_from_data(metadata.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
    return;
  gchar** groups = g_key_file_get_groups(metadata.get(), nullptr);
  const std::unique_ptr<gchar*, void (*)(gchar**)> release(groups, g_strfreev);
  for (gchar** group = groups; group && *group; ++group) {
    if (!g_str_has_prefix(*group, kDevicePrefix)) continue;
    CheckChannelCounts(path, metadata.get(), *group);
    CheckChunkSequence(path, archive.get(), metadata.get(), *group);
  }
}

}  // namespace lxhost
