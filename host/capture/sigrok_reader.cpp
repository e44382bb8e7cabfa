#include "host/capture/sigrok_reader.h"

#include <fcntl.h>
#include <libsigrok/libsigrok.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <iterator>
#include <memory>
#include <string_view>

#include "host/capture/out_of_memory.h"
#include "host/capture/session_archive.h"
#include "host/error.h"

namespace lxhost {

namespace {

constexpr size_t kChunkSize = 4 << 20;  // bytes handed to an input module at a time

// libsigrok's warnings and errors, kept for the message of a failed load
// instead of going to standard error.
std::string& LastSigrokMessage() {
  static std::string message;
  return message;
}

int KeepSigrokMessage(void*, int level, const char* format, va_list args) {
  if (level > SR_LOG_WARN) return SR_OK;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  LastSigrokMessage() = text;
  return SR_OK;
}

// One libsigrok context for one load.
class SigrokContext {
 public:
  SigrokContext() {
    LastSigrokMessage().clear();
    sr_log_callback_set(KeepSigrokMessage, nullptr);
    sr_log_loglevel_set(SR_LOG_WARN);
    if (sr_init(&context_) != SR_OK)
      throw HostError(ErrorKind::FileOpen, "libsigrok cannot start: " + LastSigrokMessage());
  }
  ~SigrokContext() {
    sr_exit(context_);
    sr_log_callback_set_default();
  }
  SigrokContext(const SigrokContext&) = delete;
  SigrokContext& operator=(const SigrokContext&) = delete;
  sr_context* Get() const { return context_; }

 private:
  sr_context* context_ = nullptr;
};

// Closes the session's open devices (a session file's device is opened by
// the load), then destroys the session.
struct SessionDeleter {
  void operator()(sr_session* s) const {
    GSList* devices = nullptr;
    if (sr_session_dev_list(s, &devices) == SR_OK)
      for (GSList* l = devices; l; l = l->next) sr_dev_close(static_cast<sr_dev_inst*>(l->data));
    g_slist_free(devices);
    sr_session_destroy(s);
  }
};
using SessionPtr = std::unique_ptr<sr_session, SessionDeleter>;

struct InputDeleter {
  void operator()(const sr_input* in) const { sr_input_free(in); }
};
using InputPtr = std::unique_ptr<const sr_input, InputDeleter>;

std::string Reason() {
  const std::string& m = LastSigrokMessage();
  return m.empty() ? "" : " (libsigrok: " + m + ")";
}

[[noreturn]] void FailFormat(const std::string& path, const std::string& what) {
  throw HostError(ErrorKind::FileFormat, path + ": " + what + Reason());
}

// A file opened for reading; closed when it goes.
class InputFile {
 public:
  explicit InputFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw HostError(ErrorKind::FileOpen, path + ": cannot open: " + std::strerror(errno));
  }
  ~InputFile() { ::close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

SampleVector AllChannels() {
  SampleVector all;
  all.fill(0xFF);
  return all;
}

// Turns the session's packets into runs. Runs in libsigrok's callback, so
// it keeps its first problem instead of throwing through C frames.
class LogicCollector {
 public:
  static void OnPacket(const sr_dev_inst* device, const sr_datafeed_packet* packet, void* self) {
    static_cast<LogicCollector*>(self)->Take(device, packet);
  }

  Capture& Result() { return capture_; }
  uint64_t SampleRate() const { return rate_; }
  int64_t Samples() const { return position_; }
  const std::string& Problem() const { return problem_; }
  bool OutOfMemory() const { return outOfMemory_; }

 private:
  void Take(const sr_dev_inst* device, const sr_datafeed_packet* packet) {
    if (!problem_.empty()) return;
    switch (packet->type) {
      case SR_DF_META: TakeMeta(static_cast<const sr_datafeed_meta*>(packet->payload)); break;
      case SR_DF_LOGIC:
        if (!started_) MaskToLogicChannels(device);
        TakeLogic(static_cast<const sr_datafeed_logic*>(packet->payload));
        break;
      default: break;
    }
  }

  void TakeMeta(const sr_datafeed_meta* meta) {
    for (const GSList* l = meta->config; l; l = l->next) {
      const auto* config = static_cast<const sr_config*>(l->data);
      if (config->key == SR_CONF_SAMPLERATE) rate_ = g_variant_get_uint64(config->data);
    }
  }

  // Bits above the device's logic channels (a raw binary file of 4 channels
  // in bytes, say) read as 0.
  void MaskToLogicChannels(const sr_dev_inst* device) {
    int channels = 0;
    for (GSList* l = device ? sr_dev_inst_channels_get(device) : nullptr; l; l = l->next) {
      const auto* channel = static_cast<const sr_channel*>(l->data);
      if (channel->type == SR_CHANNEL_LOGIC) channels = std::max(channels, channel->index + 1);
    }
    if (channels == 0) return;  // unknown: keep every bit
    mask_.fill(0);
    for (int c = 0; c < channels && c < lx::kMaxChannels; ++c) SetLevel(mask_, c, true);
  }

  void TakeLogic(const sr_datafeed_logic* logic) {
    const size_t unit = logic->unitsize;
    if (unit == 0) return;
    if (unit > static_cast<size_t>(lx::kSampleVectorSize)) {
      problem_ = "logic samples of " + std::to_string(unit) + " bytes: a capture holds at most " +
                 std::to_string(lx::kMaxChannels) + " channels (16 bytes)";
      return;
    }
    const auto* data = static_cast<const uint8_t*>(logic->data);
    const uint64_t count = logic->length / unit;
    try {
      switch (unit) {
        case 1: AppendUnits<1>(data, count, unit); break;
        case 2: AppendUnits<2>(data, count, unit); break;
        case 4: AppendUnits<4>(data, count, unit); break;
        case 8: AppendUnits<8>(data, count, unit); break;
        default: AppendUnits<0>(data, count, unit); break;
      }
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
      problem_ = OutOfMemoryText(capture_, std::to_string(position_) + " samples");
    }
  }

  // A run starts at every sample that differs from the one before. A
  // non-zero Unit is the unit size known at compile time, so that the
  // compare of the common sizes is inlined.
  template <size_t Unit>
  void AppendUnits(const uint8_t* data, uint64_t count, size_t runtimeUnit) {
    const size_t unit = Unit != 0 ? Unit : runtimeUnit;
    uint8_t sample[lx::kSampleVectorSize] = {};
    for (uint64_t i = 0; i < count; ++i, data += unit) {
      for (size_t b = 0; b < unit; ++b) sample[b] = static_cast<uint8_t>(data[b] & mask_[b]);
      if (started_ && std::memcmp(sample, last_.data(), unit) == 0) continue;
      std::memcpy(last_.data(), sample, unit);
      capture_.AppendRun(position_ + static_cast<int64_t>(i), last_);
      started_ = true;
    }
    position_ += static_cast<int64_t>(count);
  }

  Capture capture_;
  SampleVector last_{};
  SampleVector mask_ = AllChannels();
  bool started_ = false;
  int64_t position_ = 0;
  uint64_t rate_ = 0;
  std::string problem_;
  bool outOfMemory_ = false;
};

// The same capture with its positions converted from one rate to another.
// Throws HostError (Capture) when the end does not fit a sample position
// at the new rate.
Capture ConvertRate(const Capture& in, int64_t from, int64_t to, const std::string& path) {
  using u128 = unsigned __int128;
  const auto convert = [&](int64_t position) {
    return (static_cast<u128>(position) * static_cast<u128>(to) + static_cast<u128>(from) / 2) /
           static_cast<u128>(from);
  };
  const u128 end = convert(in.End());
  // Below the largest position, so that a run rounded to the end can end.
  if (end >= static_cast<u128>(std::numeric_limits<int64_t>::max()))
    throw HostError(ErrorKind::Capture, path + ": " + std::to_string(in.End()) + " samples at " +
                                            std::to_string(from) + " Hz do not fit 64-bit sample positions at --rate " +
                                            std::to_string(to));
  Capture out;
  for (const auto& name : in.ChannelNames()) out.AddChannel(name);
  out.ReserveRuns(in.RunCount());
  for (const Run& run : in.Runs()) out.AppendRun(static_cast<int64_t>(convert(run.start)), run.sample);
  // Rounding may bring the last run's start to the end: the end then
  // follows it, so that the capture still holds the run.
  const int64_t last = out.RunCount() ? out.Runs().back().start : -1;
  out.SetEnd(std::max(static_cast<int64_t>(end), last + 1));
  out.SetSampleRate(to);
  if (in.StartTimeUs()) out.SetStartTimeUs(*in.StartTimeUs());
  return out;
}

// Names the capture's channels after the device's logic channels, in the
// order of their index (which is their bit in a logic sample).
void NameChannels(Capture& capture, const sr_dev_inst* device, const std::string& path) {
  std::vector<std::string> names;
  for (GSList* l = sr_dev_inst_channels_get(device); l; l = l->next) {
    const auto* channel = static_cast<const sr_channel*>(l->data);
    if (channel->type != SR_CHANNEL_LOGIC || channel->index < 0) continue;
    if (channel->index >= lx::kMaxChannels)
      FailFormat(path, "logic channel " + std::to_string(channel->index) + ": a capture holds at most " +
                           std::to_string(lx::kMaxChannels) + " channels");
    const auto index = static_cast<size_t>(channel->index);
    if (names.size() <= index) names.resize(index + 1);
    names[index] = channel->name ? channel->name : "";
  }
  for (size_t i = 0; i < names.size(); ++i)
    capture.AddChannel(names[i].empty() ? "D" + std::to_string(i) : names[i]);
}

// The device's sample rate, for sources that send no metadata packet (a
// session file keeps it in the device's configuration); 0 when unknown.
uint64_t DeviceRate(const sr_dev_inst* device) {
  if (!device) return 0;
  GVariant* value = nullptr;
  if (sr_config_get(sr_dev_inst_driver_get(device), device, nullptr, SR_CONF_SAMPLERATE, &value) != SR_OK || !value)
    return 0;
  const uint64_t rate = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64) ? g_variant_get_uint64(value) : 0;
  g_variant_unref(value);
  return rate;
}

Capture Finish(LogicCollector& collector, const sr_dev_inst* device, const std::string& path,
               const SigrokOptions& options) {
  if (collector.OutOfMemory()) throw HostError(ErrorKind::Capture, path + ": " + collector.Problem());
  if (!collector.Problem().empty()) FailFormat(path, collector.Problem());
  Capture& capture = collector.Result();
  if (device) NameChannels(capture, device, path);
  if (capture.ChannelCount() == 0) FailFormat(path, "no logic channels");
  capture.SetEnd(collector.Samples());
  capture.ShrinkToFit();
  const uint64_t rate = collector.SampleRate() ? collector.SampleRate() : DeviceRate(device);
  return FinishSigrokCapture(std::move(capture), rate, path, options);
}

// --- input module options ------------------------------------------------------

struct OptionTableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_destroy(t); }
};
using OptionTable = std::unique_ptr<GHashTable, OptionTableDeleter>;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Options that set a count of channels: more than a capture holds would
// have libsigrok make that many channels, at a cost that grows with the
// square of the count.
constexpr std::string_view kChannelCountOptions[] = {"numchannels", "logic_channels"};

// A whole number within [low, high], as the option's integer type holds it.
int64_t WholeNumber(const std::string& text, int64_t low, int64_t high,
                    const std::function<HostError(const std::string&)>& bad) {
  char* stop = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &stop, 10);
  if (text.empty() || *stop || errno == ERANGE || value < low || value > high)
    throw bad("a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

// A value of the type of the option's default.
GVariant* OptionValue(const sr_option& option, const std::string& text, const std::string& format) {
  const auto bad = [&](const std::string& expected) -> HostError {
    return HostError(ErrorKind::Usage, "format " + format + ": option " + option.id + "=" + text +
                                           ": expected " + expected);
  };
  const bool channelCount = std::find(std::begin(kChannelCountOptions), std::end(kChannelCountOptions),
                                      std::string_view(option.id)) != std::end(kChannelCountOptions);
  const GVariantType* type = g_variant_get_type(option.def);
  if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT64)) {
    uint64_t value = 0;
    if (sr_parse_sizestring(text.c_str(), &value) != SR_OK) throw bad("a number such as 100 or 100M");
    return g_variant_new_uint64(value);
  }
  if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32))
    return g_variant_new_int32(static_cast<int32_t>(
        WholeNumber(text, channelCount ? 0 : INT32_MIN, channelCount ? lx::kMaxChannels : INT32_MAX, bad)));
  if (g_variant_type_equal(type, G_VARIANT_TYPE_UINT32))
    return g_variant_new_uint32(
        static_cast<uint32_t>(WholeNumber(text, 0, channelCount ? lx::kMaxChannels : UINT32_MAX, bad)));
  if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
    if (text == "true" || text == "yes" || text == "1") return g_variant_new_boolean(TRUE);
    if (text == "false" || text == "no" || text == "0") return g_variant_new_boolean(FALSE);
    throw bad("true or false");
  }
  if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) {
    char* stop = nullptr;
    const double value = std::strtod(text.c_str(), &stop);
    if (text.empty() || *stop) throw bad("a number");
    return g_variant_new_double(value);
  }
  return g_variant_new_string(text.c_str());
}

std::string KnownFormats() {
  std::string known;
  for (const auto& f : SigrokInputFormats())
    if (f != "null") known += (known.empty() ? "" : ", ") + f;
  return known;
}

const sr_input_module* FindInputModule(const std::string& id, const std::string& format) {
  std::string name = id;
  const sr_input_module* module = sr_input_find(name.data());
  if (!module) {
    throw HostError(ErrorKind::Usage, "format " + format + ": libsigrok has no input format '" + id +
                                          "'; expected vcd, sr or one of " + KnownFormats());
  }
  return module;
}

// "id:key=value:..." as libsigrok's option table for the module.
OptionTable InputOptions(const sr_input_module* module, const std::vector<std::string>& parts,
                         const std::string& format) {
  OptionTable table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                          reinterpret_cast<GDestroyNotify>(g_variant_unref)));
  const sr_option** known = sr_input_options_get(module);
  const auto release = std::unique_ptr<const sr_option*, void (*)(const sr_option**)>(
      known, [](const sr_option** o) { if (o) sr_input_options_free(o); });
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    const std::string key = parts[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
    const sr_option* option = nullptr;
    std::string ids;
    for (const sr_option** o = known; o && *o; ++o) {
      if (key == (*o)->id) option = *o;
      ids += std::string(ids.empty() ? "" : ", ") + (*o)->id;
    }
    if (!option)
      throw HostError(ErrorKind::Usage, "format " + format + ": no option '" + key + "'; expected one of " +
                                            (ids.empty() ? std::string("none") : ids));
    g_hash_table_insert(table.get(), g_strdup(option->id), g_variant_ref_sink(OptionValue(*option, value, format)));
  }
  return table;
}

InputPtr OpenInput(const std::string& path, const SigrokOptions& options) {
  const sr_input* in = nullptr;
  if (options.inputFormat.empty()) {
    if (sr_input_scan_file(path.c_str(), &in) != SR_OK || !in)
      FailFormat(path, "unknown capture format: expected a VCD, a sigrok session (.sr) or a format that "
                       "libsigrok imports (" + KnownFormats() + "); give --format");
    return InputPtr(in);
  }
  const std::vector<std::string> parts = Split(options.inputFormat, ':');
  const sr_input_module* module = FindInputModule(parts[0], options.inputFormat);
  const OptionTable table = InputOptions(module, parts, options.inputFormat);
  in = sr_input_new(module, table.get());
  if (!in) FailFormat(path, "libsigrok input format " + options.inputFormat + " cannot start");
  return InputPtr(in);
}

std::string ModuleId(const sr_input* in) { return sr_input_id_get(sr_input_module_get(in)); }

// libsigrok's csv input makes a channel of every column (by default a logic
// one), at a cost that grows with the square of the columns, and sizes its
// buffers by them: a file of a few MB with a line of 200,000 columns takes
// a minute and then asks for 100 GB. The first lines are checked first.
constexpr size_t kMaxCsvColumns = 1024;
constexpr size_t kCsvLinesChecked = 64;
constexpr size_t kCsvBytesChecked = 1 << 20;

void CheckCsvColumns(const std::string& path, const std::string& inputFormat) {
  std::string separator = ",";
  for (const std::string& part : Split(inputFormat, ':'))
    if (part.rfind("column_separator=", 0) == 0 && part.size() > 17) separator = part.substr(17);
  std::ifstream file(path, std::ios::binary);
  std::string head(kCsvBytesChecked, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  size_t start = 0;
  for (size_t line = 1; line <= kCsvLinesChecked && start < head.size(); ++line) {
    const size_t end = std::min(head.find('\n', start), head.size());
    size_t columns = 1;
    for (size_t at = head.find(separator, start); at < end; at = head.find(separator, at + separator.size()))
      ++columns;
    if (columns > kMaxCsvColumns)
      FailFormat(path, "line " + std::to_string(line) + " has " + std::to_string(columns) +
                           " columns or more; lxhost reads CSV captures of at most " +
                           std::to_string(kMaxCsvColumns) + " columns (and " + std::to_string(lx::kMaxChannels) +
                           " logic channels)");
    start = end + 1;
  }
}

}  // namespace

Capture FinishSigrokCapture(Capture capture, uint64_t rate, const std::string& path, const SigrokOptions& options) {
  if (rate > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    FailFormat(path, "sample rate " + std::to_string(rate) + " Hz: expected at most 2^63-1");
  const auto fileRate = static_cast<int64_t>(rate);
  if (options.rate > 0 && fileRate > 0 && options.rate != fileRate)
    return ConvertRate(capture, fileRate, options.rate, path);
  capture.SetSampleRate(options.rate > 0 ? options.rate : fileRate);
  return capture;
}

Capture ReadSigrokSession(const std::string& path, const SigrokOptions& options) {
  InputFile{path};  // a missing or unreadable file, said plainly
  CheckSessionArchive(path);
  SigrokContext context;
  sr_session* raw = nullptr;
  if (sr_session_load(context.Get(), path.c_str(), &raw) != SR_OK || !raw)
    FailFormat(path, "not a sigrok session file");
  const SessionPtr session(raw);
  LogicCollector collector;
  sr_session_datafeed_callback_add(session.get(), LogicCollector::OnPacket, &collector);
  if (sr_session_start(session.get()) != SR_OK || sr_session_run(session.get()) != SR_OK)
    FailFormat(path, "the session cannot be read");
  GSList* devices = nullptr;
  sr_session_dev_list(session.get(), &devices);
  const sr_dev_inst* device = devices ? static_cast<const sr_dev_inst*>(devices->data) : nullptr;
  g_slist_free(devices);  // the session still owns the device
  return Finish(collector, device, path, options);
}

Capture ReadSigrokInput(const std::string& path, const SigrokOptions& options) {
  const InputFile file(path);
  SigrokContext context;
  const InputPtr in = OpenInput(path, options);
  if (ModuleId(in.get()) == "csv") CheckCsvColumns(path, options.inputFormat);
  sr_session* raw = nullptr;
  if (sr_session_new(context.Get(), &raw) != SR_OK) FailFormat(path, "libsigrok cannot open a session");
  const SessionPtr session(raw);
  LogicCollector collector;
  sr_session_datafeed_callback_add(session.get(), LogicCollector::OnPacket, &collector);

  const std::unique_ptr<GString, void (*)(GString*)> buffer(g_string_sized_new(kChunkSize),
                                                            [](GString* s) { g_string_free(s, TRUE); });
  bool added = false;
  for (;;) {
    const ssize_t n = ::read(file.Descriptor(), buffer->str, kChunkSize);
    if (n < 0) throw HostError(ErrorKind::FileOpen, path + ": cannot read: " + std::strerror(errno));
    buffer->len = static_cast<gsize>(n);
    if (n == 0) break;
    if (sr_input_send(in.get(), buffer.get()) != SR_OK) FailFormat(path, "cannot be read as " + ModuleId(in.get()));
    sr_dev_inst* device = sr_input_dev_inst_get(in.get());
    if (device && !added) {
      sr_session_dev_add(session.get(), device);
      added = true;
    }
  }
  if (sr_input_end(in.get()) != SR_OK) FailFormat(path, "cannot be read as " + ModuleId(in.get()));
  sr_dev_inst* device = sr_input_dev_inst_get(in.get());
  if (device && !added) sr_session_dev_add(session.get(), device);
  return Finish(collector, device, path, options);
}

std::vector<std::string> SigrokInputFormats() {
  std::vector<std::string> ids;
  for (const sr_input_module** m = sr_input_list(); m && *m; ++m) ids.emplace_back(sr_input_id_get(*m));
  return ids;
}

}  // namespace lxhost
