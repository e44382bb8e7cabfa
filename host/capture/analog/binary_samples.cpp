#include "host/capture/analog/binary_samples.h"

#include <cmath>
#include <cstring>

#include "host/error.h"

namespace lxhost {

namespace {

uint64_t RawBits(const unsigned char* p, int bytes, bool bigEndian) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int at = bigEndian ? i : bytes - 1 - i;
    v = (v << 8) | p[at];
  }
  return v;
}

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
  const double half = static_cast<double>(uint64_t{1} << (width - 1));
  if (!e.isSigned) return static_cast<float>((static_cast<double>(bits) - half) / half);
  const int64_t value = static_cast<int64_t>(bits << (64 - width)) >> (64 - width);
  return static_cast<float>(static_cast<double>(value) / half);
}

}  // namespace

void AppendBinarySamples(std::string_view data, const SampleEncoding& encoding, AnalogTrace& trace,
                         const std::string& name) {
  const size_t channels = trace.channels.size();
  const size_t frameBytes = channels * static_cast<size_t>(encoding.bytes);
  if (frameBytes == 0) return;
  const size_t frames = data.size() / frameBytes;
  for (AnalogChannel& c : trace.channels) c.samples.reserve(c.samples.size() + frames);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c, p += encoding.bytes) {
      const float v = Decode(p, encoding);
      if (!std::isfinite(v))
        throw HostError(ErrorKind::FileFormat, name + ": sample " + std::to_string(f) + " of " +
                                                   trace.channels[c].name + " is not a finite number");
      trace.channels[c].samples.push_back(v);
    }
  if (!encoding.isFloat) {
    const int width = encoding.bytes * 8;
    const double half = static_cast<double>(uint64_t{1} << (width - 1));
    trace.hasFullScale = true;
    trace.fullScaleLow = -1.0f;
    trace.fullScaleHigh = static_cast<float>((half - 1) / half);
    trace.unit = "full scale";
  }
}

}  // namespace lxhost
