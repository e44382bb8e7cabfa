// Interleaved binary samples, as WAV files and raw dumps hold them:
// integers of 8 to 32 bits (signed or unsigned, either byte order) read
// as a fraction of full scale (-1 .. 1), or IEEE floats of 32 or 64 bits
// read as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/capture/analog/analog_trace.h"

namespace lxhost {

struct SampleEncoding {
  int bytes = 2;  // 1..4 for integers, 4 or 8 for floats
  bool isFloat = false;
  bool isSigned = true;
  bool bigEndian = false;
};

// Appends every whole frame of `data` (one sample of each of `channels`
// channels) to the trace's channels, which must number `channels`; a
// cut-off last frame is left out. Integer encodings set the trace's full
// scale and its unit ("full scale"); floats keep the trace's unit.
// Throws HostError (FileFormat) naming `name` for a float that is not a
// finite number (or does not fit a float).
void AppendBinarySamples(std::string_view data, const SampleEncoding& encoding, AnalogTrace& trace,
                         const std::string& name);

}  // namespace lxhost
