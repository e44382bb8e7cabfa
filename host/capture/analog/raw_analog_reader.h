// Raw analog dumps: interleaved binary samples without a header, described
// by the options of --format raw_analog: format (S8, U8, S16_LE, U16_LE,
// S16_BE, U16_BE, S32_LE, U32_LE, S32_BE, U32_BE, FLOAT_LE, FLOAT_BE,
// FLOAT64_LE, FLOAT64_BE; default S16_LE), numchannels (default 1) and
// samplerate (Hz, with k, M or G; default: --rate). Integers read as a
// fraction of full scale, floats as volts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/capture/analog/analog_trace.h"
#include "host/capture/analog/binary_samples.h"

namespace lxhost {

// `options` is what follows "raw_analog" in --format, e.g.
// ":format=FLOAT_LE:numchannels=2:samplerate=1G"; `name` names the file
// in messages. Throws HostError: Usage
// for an unknown option or value, Capture when no rate is given,
// FileFormat for a float sample that is not a finite number.
AnalogTrace ReadRawAnalog(std::string_view bytes, const std::string& name, const std::string& options, int64_t rate);
// Where the samples of a dump of `bytes` bytes are, with ReadRawAnalog's
// errors of the options.
BinaryLayout RawAnalogLayout(size_t bytes, const std::string& name, const std::string& options, int64_t rate);

}  // namespace lxhost
