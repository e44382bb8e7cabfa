// A scope CSV export read while it is decoded: analog_stream.h's passes
// over the rows of ScopeCsvScan (scope_csv_reader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/capture/analog/analog_stream.h"

namespace lxhost {

// `rate`: of a file that states none (0: none given); `window`: null for
// a window of the default size; `watcher`, when given, outlives the
// stream. Throws HostError as ReadScopeCsv and DigitizeTrace do
// (analog_capture.h).
std::unique_ptr<CaptureStream> OpenScopeCsvStream(const std::string& path, int64_t rate,
                                                  const AnalogOptions& options,
                                                  std::unique_ptr<RunWindow> window = nullptr,
                                                  AnalogWatcher* watcher = nullptr);

}  // namespace lxhost
