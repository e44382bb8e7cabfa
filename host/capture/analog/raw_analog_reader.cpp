/*
 * Turns an option string and a byte count into a description of headerless samples, then has
 * ReadBinarySamples decode the bytes by it. RawAnalogLayout starts from defaults, lets each option
 * replace one of them and checks the rate only once all options are read. It receives the size but
 * not the samples, so a layout can be had without them. A bad option ends in BadOption, which
 * throws and so never returns to the parsing loop.
 */
#include "host/capture/analog/raw_analog_reader.h"

#include <charconv>
#include <cmath>

#include "host/capture/analog/binary_samples.h"
#include "host/error.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

struct EncodingName {
  std::string_view text;
  SampleEncoding encoding;
};
// Each encoding lists its width in bytes, then whether it is floating point, signed and
// big-endian. RawAnalogLayout takes its default from index 2, so entries put in front of that one
// would change the default.
constexpr EncodingName kEncodings[] = {
    {"S8", {1, false, true, false}},        {"U8", {1, false, false, false}},
    {"S16_LE", {2, false, true, false}},    {"U16_LE", {2, false, false, false}},
    {"S16_BE", {2, false, true, true}},     {"U16_BE", {2, false, false, true}},
    {"S32_LE", {4, false, true, false}},    {"U32_LE", {4, false, false, false}},
    {"S32_BE", {4, false, true, true}},     {"U32_BE", {4, false, false, true}},
    {"FLOAT_LE", {4, true, true, false}},   {"FLOAT_BE", {4, true, true, true}},
    {"FLOAT64_LE", {8, true, true, false}}, {"FLOAT64_BE", {8, true, true, true}},
};
constexpr int kMaxChannels = 128;

std::string EncodingList() {
  std::string list;
  for (const EncodingName& e : kEncodings) list += (list.empty() ? "" : ", ") + std::string(e.text);
  return list;
}

[[noreturn]] void BadOption(const std::string& option, const std::string& expected) {
  throw HostError(ErrorKind::Usage, "--format raw_analog:" + option + ": expected " + expected);
}

// The text after the number must be exactly a known suffix: "2.5M" gives 2.5 and 1e6, so 2500000.
// An unknown suffix gets the scale 0, which is rejected.
int64_t ParseRate(const std::string& option, std::string_view text) {
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const std::string_view unit = text.substr(static_cast<size_t>(stop - text.data()));
  const double scale = unit.empty() ? 1 : unit == "k" ? 1e3 : unit == "M" ? 1e6 : unit == "G" ? 1e9 : 0;
  const double rate = value * scale;
  // The negated range also catches NaN, and 9.2e18 is below the int64_t maximum of about 9.22e18,
  // so llround cannot overflow.
  if (error != std::errc() || scale == 0 || !(rate >= 1 && rate < 9.2e18))
    BadOption(option, "a sample rate in Hz, e.g. 1000000000 or 1G");
  return std::llround(rate);
}

}  // namespace

BinaryLayout RawAnalogLayout(size_t bytes, const std::string& name, const std::string& options, int64_t rate) {
  SampleEncoding encoding = kEncodings[2].encoding;
  int channels = 1;
  BinaryLayout layout;
  layout.sampleRate = rate;
  for (size_t at = 0; at < options.size();) {
    if (options[at] == ':') {
      ++at;
      continue;
    }
    size_t end = options.find(':', at);
    if (end == std::string::npos) end = options.size();
    const std::string option = options.substr(at, end - at);
    // The loop resumes on the colon, which the branch above skips, so doubled colons are accepted.
    // A later option overrides an earlier one with the same key.
    at = end;
    const size_t eq = option.find('=');
    const std::string key = option.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
    if (key == "format") {
      const EncodingName* found = FindByText(kEncodings, value);
      if (!found) BadOption(option, "one of " + EncodingList());
      encoding = found->encoding;
    } else if (key == "numchannels") {
      const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), channels);
      if (error != std::errc() || stop != value.data() + value.size() || channels < 1 || channels > kMaxChannels)
        BadOption(option, "a channel count from 1 to 128");
    } else if (key == "samplerate") {
      layout.sampleRate = ParseRate(option, value);
    } else {
      BadOption(option, "format=ENCODING, numchannels=N or samplerate=RATE");
    }
  }
  if (layout.sampleRate <= 0)
    throw HostError(ErrorKind::Capture, name + ": raw analog samples carry no rate: give samplerate= in --format or --rate");
  layout.encoding = encoding;
  layout.unit = encoding.isFloat ? "V" : "full scale";
  for (int c = 0; c < channels; ++c) layout.channels.push_back("CH" + std::to_string(c + 1));
  layout.dataBytes = bytes;
  return layout;
}

AnalogTrace ReadRawAnalog(std::string_view bytes, const std::string& name, const std::string& options, int64_t rate) {
  return ReadBinarySamples(bytes, RawAnalogLayout(bytes.size(), name, options, rate), name);
}

}  // namespace lxhost
