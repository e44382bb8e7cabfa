// Writes an analog trace as a scope would export it: CSV (a header with
// the sample interval, "Time (s)" and one column per channel in volts) or
// WAV (32-bit float, one WAV channel per channel, values in volts).
#pragma once

#include <string>

#include "host/capture/analog/analog_trace.h"

namespace lxhost::synth {

// Throws HostError: FileOpen, FileWrite (output_file.h); Usage for a WAV
// rate above what its 32-bit field holds.
void WriteAnalogCsv(const AnalogTrace& trace, const std::string& path);
void WriteAnalogWav(const AnalogTrace& trace, const std::string& path);

}  // namespace lxhost::synth
