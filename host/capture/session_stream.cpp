#include "host/capture/session_stream.h"

#include <limits>
#include <utility>

#include "host/capture/session_archive.h"
#include "host/capture/session_reader.h"
#include "host/error.h"

namespace lxhost {

std::unique_ptr<CaptureStream> OpenSessionStream(const std::string& path, const SigrokOptions& options,
                                                 std::unique_ptr<RunWindow> window) {
  CheckSessionArchive(path);
  std::shared_ptr<SessionRunReader> reader = SessionRunReader::Open(path);
  if (!reader) return nullptr;
  const SessionInfo& info = reader->Info();
  if (info.sampleRate > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return nullptr;
  const auto fileRate = static_cast<int64_t>(info.sampleRate);
  if (options.rate > 0 && fileRate > 0 && options.rate != fileRate) return nullptr;
  Capture header;
  for (const std::string& name : info.channels) header.AddChannel(name);
  header.SetSampleRate(options.rate > 0 ? options.rate : fileRate);
  header.SetEnd(info.samples);
  const int64_t end = info.samples;
  auto push = [reader, end, path](RunWindow& runs) {
    reader->Push([&runs](const Run* batch, size_t count) { runs.AppendRuns(batch, count); });
    if (reader->Info().samples != end)
      throw HostError(ErrorKind::FileFormat, path + ": the logic chunks hold " + std::to_string(reader->Info().samples) +
                                                 " samples, not the " + std::to_string(end) +
                                                 " that the archive's sizes give");
  };
  return std::make_unique<CaptureStream>(std::move(header), std::move(push), std::move(window));
}

}  // namespace lxhost
