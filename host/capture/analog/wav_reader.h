// WAV files (RIFF WAVE) of sampled voltages: PCM integers of 8, 16, 24 or
// 32 bits (read as a fraction of full scale) or IEEE floats of 32 or 64
// bits, in a plain or an extensible format chunk, one channel per WAV
// channel (named CH1, CH2, ...). The sample rate is the file's.
//
// A small reader of our own: the format is a header and a block of
// samples, and the rates of a scope (up to 4 GS/s, the 32-bit rate field's
// limit) are beyond what audio libraries expect.
#pragma once

#include <string>
#include <string_view>

#include "host/capture/analog/analog_trace.h"
#include "host/capture/analog/binary_samples.h"

namespace lxhost {

// Throws HostError (FileFormat) naming the file and what was wrong: not a
// RIFF WAVE file, no format or data chunk, a chunk that runs past the end,
// an encoding other than those above, no channels or a rate of 0.
AnalogTrace ReadWav(std::string_view bytes, const std::string& name);
// Where the samples of `bytes` are, with ReadWav's errors of the header.
BinaryLayout WavLayout(std::string_view bytes, const std::string& name);

// Whether `head` starts like a WAV file.
bool LooksLikeWav(std::string_view head);

}  // namespace lxhost
