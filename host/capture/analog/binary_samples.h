// Interleaved binary samples, as WAV files and raw dumps hold them:
// integers of 8 to 32 bits (signed or unsigned, either byte order) read
// as a fraction of full scale (-1 .. 1), or IEEE floats of 32 or 64 bits
// read as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/capture/analog/analog_trace.h"

namespace lxhost {

struct SampleEncoding {
  int bytes = 2;  // 1..4 for integers, 4 or 8 for floats
  bool isFloat = false;
  bool isSigned = true;
  bool bigEndian = false;
};

// Where a file's samples are and how they read: what a WAV header or the
// options of a raw dump say.
struct BinaryLayout {
  SampleEncoding encoding;
  std::vector<std::string> channels;  // names, one per interleaved sample of a frame
  int64_t sampleRate = 0;
  std::string unit;  // AnalogTrace::unit; integers count "full scale"
  size_t dataOffset = 0, dataBytes = 0;
};

// The lowest and highest value of an integer encoding, as read; none for
// floats.
std::optional<std::pair<float, float>> FullScaleOf(const SampleEncoding& encoding);

// Every whole frame of `data` (one sample of each of `channels` channels)
// into `rows`, in order; a cut-off last frame is left out. Returns the
// frames. `read`, when given, hears every 16 MiB how many bytes of `data`
// are read. Throws HostError (FileFormat) naming `name` and the channel
// for a float that is not a finite number (or does not fit a float).
size_t ReadBinaryFrames(std::string_view data, const SampleEncoding& encoding,
                        const std::vector<std::string>& channels, const std::string& name, AnalogRows& rows,
                        const std::function<void(size_t)>& read = {});

// The samples of `bytes` (the whole file) as `layout` places them.
AnalogTrace ReadBinarySamples(std::string_view bytes, const BinaryLayout& layout, const std::string& name);

}  // namespace lxhost
