#include "host/synth/analog_file_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/error.h"
#include "host/output/output_file.h"

namespace lxhost::synth {

namespace {

constexpr size_t kFlushBytes = 1 << 20;
constexpr int kVoltDigits = 6;

void Append(std::string& out, double value, std::chars_format format, int precision) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
  out.append(text, static_cast<size_t>(result.ptr - text));
}

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& out, uint32_t v) { PutU16(out, v & 0xFFFF), PutU16(out, v >> 16); }

}  // namespace

void WriteAnalogCsv(const AnalogTrace& trace, const std::string& path) {
  OutputFile file(path, "analog capture");
  const double interval = 1.0 / static_cast<double>(trace.sampleRate);
  std::string out = "Synthesized 10BASE-T1S line\nSample Interval,";
  Append(out, interval, std::chars_format::general, 12);
  out += "\nTime (s)";
  for (const AnalogChannel& c : trace.channels) out += "," + c.name + " (V)";
  out += '\n';
  for (size_t i = 0; i < trace.SampleCount(); ++i) {
    Append(out, static_cast<double>(i) * interval, std::chars_format::scientific, 9);
    for (const AnalogChannel& c : trace.channels) {
      out += ',';
      Append(out, c.samples[i], std::chars_format::general, kVoltDigits);
    }
    out += '\n';
    if (out.size() >= kFlushBytes) file.Write(out), out.clear();
  }
  file.Write(out);
  file.Commit();
}

// RIFF WAVE of IEEE floats: "RIFF" size "WAVE", "fmt " chunk of 16 bytes
// (format 3, channels, rate, byte rate, block align, 32 bits), "data".
void WriteAnalogWav(const AnalogTrace& trace, const std::string& path) {
  constexpr uint32_t kFormatFloat = 3, kBytesPerSample = 4, kFormatChunkBytes = 16, kHeaderRest = 36;
  if (trace.sampleRate > std::numeric_limits<uint32_t>::max())
    throw HostError(ErrorKind::Usage, "a WAV file holds rates up to 4294967295 Hz, not " +
                                          std::to_string(trace.sampleRate));
  const auto channels = static_cast<uint32_t>(trace.channels.size());
  const uint64_t dataBytes = uint64_t{trace.SampleCount()} * channels * kBytesPerSample;
  if (dataBytes > std::numeric_limits<uint32_t>::max() - kHeaderRest)
    throw HostError(ErrorKind::Usage, "the capture is too long for a WAV file (4 GiB of samples)");
  OutputFile file(path, "analog capture");
  std::string out = "RIFF";
  PutU32(out, static_cast<uint32_t>(kHeaderRest + dataBytes));
  out += "WAVEfmt ";
  PutU32(out, kFormatChunkBytes);
  PutU16(out, kFormatFloat);
  PutU16(out, channels);
  PutU32(out, static_cast<uint32_t>(trace.sampleRate));
  PutU32(out, static_cast<uint32_t>(trace.sampleRate) * channels * kBytesPerSample);
  PutU16(out, channels * kBytesPerSample);
  PutU16(out, kBytesPerSample * 8);
  out += "data";
  PutU32(out, static_cast<uint32_t>(dataBytes));
  for (size_t i = 0; i < trace.SampleCount(); ++i) {
    for (const AnalogChannel& c : trace.channels) {
      uint32_t bits;
      std::memcpy(&bits, &c.samples[i], sizeof bits);
      PutU32(out, bits);
    }
    if (out.size() >= kFlushBytes) file.Write(out), out.clear();
  }
  file.Write(out);
  file.Commit();
}

}  // namespace lxhost::synth
