#include "host/capture/capture_range.h"

#include <new>
#include <string>

#include "host/capture/out_of_memory.h"
#include "host/error.h"

namespace lxhost {

namespace {

// The runs of [start, end) from the started stream's window into `range`.
void AppendRange(RunWindow& window, int64_t start, int64_t end, Capture& range, const std::string& name) {
  SampleVector sample{};
  // The runs before the range only move the levels on.
  int64_t next = window.Fetch(0, sample.data());
  while (next >= 0 && next <= start) next = window.Fetch(next, sample.data());
  int64_t at = start;
  try {
    range.AppendRun(at, sample);
    while (next >= 0 && next < end) {
      at = next;
      next = window.Fetch(at, sample.data());
      range.AppendRun(at, sample);
    }
  } catch (const std::bad_alloc&) {
    throw HostError(ErrorKind::Capture,
                    name + ": " + OutOfMemoryText(range, "reading up to sample position " + std::to_string(at)));
  }
}

}  // namespace

Capture ReadCaptureRange(CaptureStream& stream, int64_t start, int64_t end, const std::string& name) {
  Capture range = stream.Header();
  stream.Start();
  try {
    AppendRange(stream.Window(), start, end, range, name);
  } catch (...) {
    stream.Stop();
    throw;
  }
  stream.Stop();  // the reader stops at its next chunk
  stream.RethrowError();
  range.SetEnd(stream.Header().End());  // a run at a start past the end moved it
  return range;
}

Capture ReadCaptureRange(const std::string& path, const LoadOptions& options, const AnalogOptions& analog,
                         int64_t start, int64_t end) {
  const std::unique_ptr<CaptureStream> stream = OpenCaptureStream(path, options, analog);
  if (!stream) throw HostError(ErrorKind::Capture, path + ": this format is read whole, not by time range");
  return ReadCaptureRange(*stream, start, end, path);
}

}  // namespace lxhost
