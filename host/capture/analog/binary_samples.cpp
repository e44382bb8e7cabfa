/*
 * Decodes interleaved integer or float samples into rows of floats, one value per channel.
 * ReadBinaryFrames walks the bytes frame by frame, decodes and checks each sample, and passes the
 * finished row to the sink it was given. ReadBinarySamples wraps it to fill a whole trace in
 * memory, while a caller that streams supplies its own sink and progress callback.
 */
#include "host/capture/analog/binary_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/error.h"

namespace lxhost {

namespace {

constexpr size_t kReadReportBytes = size_t{16} << 20;

// Builds the value from its most significant byte down, whatever the file's order: little-endian
// bytes 34 12 are taken from the end, giving 0x1234.
uint64_t RawBits(const unsigned char* p, int bytes, bool bigEndian) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int at = bigEndian ? i : bytes - 1 - i;
    v = (v << 8) | p[at];
  }
  return v;
}

double HalfScale(const SampleEncoding& e) { return static_cast<double>(uint64_t{1} << (e.bytes * 8 - 1)); }

float Decode(const unsigned char* p, const SampleEncoding& e) {
  const uint64_t bits = RawBits(p, e.bytes, e.bigEndian);
  if (e.isFloat) {
    if (e.bytes == 4) {
      const auto b32 = static_cast<uint32_t>(bits);
      float f;
      std::memcpy(&f, &b32, sizeof f);
      return f;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return static_cast<float>(d);
  }
  const int width = e.bytes * 8;
  const double half = HalfScale(e);
  // Unsigned samples rest at mid-scale, so half is taken off first: for 8 bits, 0 gives -1, 128
  // gives 0 and 255 gives 127/128.
  if (!e.isSigned) return static_cast<float>((static_cast<double>(bits) - half) / half);
  // Moves the sample's sign bit to bit 63 so that the shift back copies it down: 16-bit 0xFFFF
  // becomes -1, not 65535.
  const int64_t value = static_cast<int64_t>(bits << (64 - width)) >> (64 - width);
  return static_cast<float>(static_cast<double>(value) / half);
}

}  // namespace

std::optional<std::pair<float, float>> FullScaleOf(const SampleEncoding& encoding) {
  if (encoding.isFloat) return std::nullopt;
  const double half = HalfScale(encoding);
  return std::pair(-1.0f, static_cast<float>((half - 1) / half));
}

size_t ReadBinaryFrames(std::string_view data, const SampleEncoding& encoding,
                        const std::vector<std::string>& channels, const std::string& name, AnalogRows& rows,
                        const std::function<void(size_t)>& read) {
  const size_t frameBytes = channels.size() * static_cast<size_t>(encoding.bytes);
  if (frameBytes == 0) return 0;
  const size_t frames = data.size() / frameBytes;
  // At least one frame per block, or a frame larger than the report interval would leave the outer
  // loop without progress.
  const size_t framesPerReport = std::max<size_t>(1, kReadReportBytes / frameBytes);
  std::vector<float> frame(channels.size());
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t f = 0; f < frames;) {
    for (const size_t stop = std::min(frames, f + framesPerReport); f < stop; ++f) {
      for (size_t c = 0; c < channels.size(); ++c, p += encoding.bytes) {
        frame[c] = Decode(p, encoding);
        if (!std::isfinite(frame[c]))
          throw HostError(ErrorKind::FileFormat,
                          name + ": sample " + std::to_string(f) + " of " + channels[c] + " is not a finite number");
      }
      rows.Row(frame.data());
    }
    // f is already past the block here, so the count covers whole frames only; a shorter last
    // block is reported too.
    if (read) read(f * frameBytes);
  }
  return frames;
}

AnalogTrace ReadBinarySamples(std::string_view bytes, const BinaryLayout& layout, const std::string& name) {
  AnalogTrace trace;
  trace.sampleRate = layout.sampleRate;
  trace.unit = layout.unit;
  const std::string_view data = bytes.substr(layout.dataOffset, layout.dataBytes);
  const size_t frameBytes = layout.channels.size() * static_cast<size_t>(layout.encoding.bytes);
  for (const std::string& channel : layout.channels) {
    trace.channels.push_back({channel, {}});
    if (frameBytes > 0) trace.channels.back().samples.reserve(data.size() / frameBytes);
  }
  TraceRows rows(trace);
  ReadBinaryFrames(data, layout.encoding, layout.channels, name, rows);
  trace.fullScale = FullScaleOf(layout.encoding);
  return trace;
}

}  // namespace lxhost
