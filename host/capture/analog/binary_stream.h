// WAV files and raw analog dumps read while they are decoded: the passes
// of analog_stream.h over their frames (binary_samples.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/capture/analog/analog_stream.h"

namespace lxhost {

// Throws HostError as ReadWav and DigitizeTrace do.
std::unique_ptr<CaptureStream> OpenWavStream(const std::string& path, const AnalogOptions& options,
                                             std::unique_ptr<RunWindow> window = nullptr,
                                             AnalogWatcher* watcher = nullptr);

// `formatOptions`, `rate`: as for ReadRawAnalog. Throws HostError as
// ReadRawAnalog and DigitizeTrace do.
std::unique_ptr<CaptureStream> OpenRawAnalogStream(const std::string& path, const std::string& formatOptions,
                                                   int64_t rate, const AnalogOptions& options,
                                                   std::unique_ptr<RunWindow> window = nullptr,
                                                   AnalogWatcher* watcher = nullptr);

}  // namespace lxhost
