#include "host/capture/session_layout.h"

#include <glib.h>
#include <libsigrok/libsigrok.h>

#include <memory>
#include <set>
#include <string_view>

#include "frame/host_records.h"

namespace lxhost {

namespace {

constexpr zip_uint64_t kMaxMemberText = 1 << 20;
constexpr std::string_view kDevicePrefix = "device ";
// libsigrok looks chunks up by a name cut to this many characters.
constexpr size_t kMaxChunkName = 14;

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;
using Strings = std::unique_ptr<gchar*, void (*)(gchar**)>;

std::optional<std::string> MemberText(zip_t* archive, const char* name) {
  zip_stat_t info;
  if (zip_stat(archive, name, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) || info.size > kMaxMemberText)
    return std::nullopt;
  std::string text(static_cast<size_t>(info.size), '\0');
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (!file) return std::nullopt;
  const zip_int64_t read = zip_fread(file, text.data(), info.size);
  zip_fclose(file);
  if (read != static_cast<zip_int64_t>(info.size)) return std::nullopt;
  return text;
}

std::optional<std::string> Text(GKeyFile* file, const char* group, const char* key) {
  gchar* value = g_key_file_get_string(file, group, key, nullptr);
  if (!value) return std::nullopt;
  std::string text = value;
  g_free(value);
  return text;
}

std::optional<int> Integer(GKeyFile* file, const char* group, const char* key) {
  GError* error = nullptr;
  const int value = g_key_file_get_integer(file, group, key, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return value;
}

// N of a key "PREFIXN" with N a decimal number from 1 on; 0 for any other.
uint64_t KeyNumber(std::string_view key, std::string_view prefix) {
  const std::string_view digits = key.substr(prefix.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return number;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The device's keys in the order libsigrok takes them. False for what it
// would refuse or read in a way of its own.
bool ReadDevice(GKeyFile* file, const char* group, SessionLayout& layout) {
  gchar** keys = g_key_file_get_keys(file, group, nullptr, nullptr);
  const Strings release(keys, g_strfreev);
  std::set<std::string_view> seen;
  int logic = -1, analog = -1;
  bool enabled = false;  // a probe or analog key enables its channel; libsigrok reads none without one
  for (gchar** k = keys; k && *k; ++k) {
    const std::string_view key(*k);
    if (!seen.insert(key).second) return false;
    if (key == "samplerate") {
      const std::optional<std::string> text = Text(file, group, *k);
      if (!text || sr_parse_sizestring(text->c_str(), &layout.sampleRate) != SR_OK) return false;
    } else if (key == "unitsize") {
      const std::optional<int> size = Integer(file, group, *k);
      if (!size || *size <= 0 || *size > lx::kSampleVectorSize) return false;
      layout.unitSize = static_cast<size_t>(*size);
    } else if (key == "total probes") {
      const std::optional<int> count = Integer(file, group, *k);
      if (!count || *count <= 0 || *count > lx::kMaxChannels || analog >= 0) return false;
      logic = *count;
      layout.channels.clear();
      for (int c = 0; c < logic; ++c) layout.channels.push_back(std::to_string(c));
    } else if (key == "total analog") {
      const std::optional<int> count = Integer(file, group, *k);
      if (!count || *count < 0 || logic < 0) return false;
      analog = *count;
    } else if (StartsWith(key, "probe")) {
      // probeN names logic channel N-1.
      const uint64_t n = KeyNumber(key, "probe");
      if (n == 0 || logic < 0 || n > static_cast<uint64_t>(logic)) return false;
      const std::optional<std::string> name = Text(file, group, *k);
      if (!name) return false;
      layout.channels[n - 1] = *name;
      enabled = true;
    } else if (StartsWith(key, "analog")) {
      // analogN names the channel of index N-1, which must be an analog one.
      const uint64_t n = KeyNumber(key, "analog");
      if (n <= static_cast<uint64_t>(logic) || analog < 0 || n > static_cast<uint64_t>(logic + analog) ||
          !Text(file, group, *k))
        return false;
      enabled = true;
    }
  }
  return logic > 0 && layout.unitSize > 0 && enabled;
}

// The members libsigrok reads: the capture file itself when the archive
// has it, else its chunks PREFIX-1, PREFIX-2, ... up to the first missing.
bool FindMembers(zip_t* archive, const std::string& prefix, SessionLayout& layout) {
  const zip_int64_t whole = zip_name_locate(archive, prefix.c_str(), 0);
  if (whole >= 0) {
    layout.members.push_back(static_cast<zip_uint64_t>(whole));
    layout.memberNames.push_back(prefix);
    return true;
  }
  for (uint64_t n = 1;; ++n) {
    const std::string name = prefix + "-" + std::to_string(n);
    if (name.size() > kMaxChunkName) return false;
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0) return n > 1;
    layout.members.push_back(static_cast<zip_uint64_t>(index));
    layout.memberNames.push_back(name);
  }
}

}  // namespace

std::optional<SessionLayout> ReadSessionLayout(zip_t* archive) {
  const std::optional<std::string> version = MemberText(archive, "version");
  const std::optional<std::string> metadata = MemberText(archive, "metadata");
  if (!version || (*version != "1" && *version != "2") || !metadata) return std::nullopt;
  const KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), metadata->data(), metadata->size(), G_KEY_FILE_NONE, nullptr))
    return std::nullopt;
  gchar** groups = g_key_file_get_groups(file.get(), nullptr);
  const Strings release(groups, g_strfreev);
  const char* device = nullptr;
  for (gchar** g = groups; g && *g; ++g) {
    if (!StartsWith(*g, kDevicePrefix)) continue;
    if (device) return std::nullopt;
    device = *g;
  }
  if (!device) return std::nullopt;
  const std::optional<std::string> prefix = Text(file.get(), device, "capturefile");
  SessionLayout layout;
  if (!prefix || prefix->empty() || !ReadDevice(file.get(), device, layout) ||
      !FindMembers(archive, *prefix, layout))
    return std::nullopt;
  return layout;
}

}  // namespace lxhost
