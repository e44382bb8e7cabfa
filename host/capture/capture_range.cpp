#include "host/capture/capture_range.h"

#include "host/error.h"

namespace lxhost {

Capture ReadCaptureRange(CaptureStream& stream, int64_t start, int64_t end) {
  Capture range = stream.Header();
  stream.Start();
  RunWindow& window = stream.Window();
  SampleVector sample{};
  // The runs before the range only move the levels on.
  int64_t next = window.Fetch(0, sample.data());
  while (next >= 0 && next <= start) next = window.Fetch(next, sample.data());
  range.AppendRun(start, sample);
  while (next >= 0 && next < end) {
    const int64_t at = next;
    next = window.Fetch(at, sample.data());
    range.AppendRun(at, sample);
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
  return ReadCaptureRange(*stream, start, end);
}

}  // namespace lxhost
