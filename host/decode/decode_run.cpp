#include "host/decode/decode_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>

#include "decoder/sample_period.h"
#include "host/decode/decode_summary.h"
#include "host/decode/interrupt_guard.h"
#include "host/decode/progress_bar.h"

namespace lxhost {

namespace {

// How often the progress is read: also how closely the end of decoding,
// progress passing 500, is timed.
constexpr auto kProgressInterval = std::chrono::milliseconds(1);
constexpr int32_t kReportProgressStart = 500;

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

lx::CaptureTimeRecord CaptureTime(uint64_t startTimeUs, int64_t sampleRate) {
  lx::CaptureTimeRecord record{};
  record.size = static_cast<int32_t>(lx::kCaptureTimeRecordSize);
  record.samplePeriodPs = static_cast<uint64_t>(lx::PicosecondsPerSample(sampleRate));
  record.startTimeUs = startTimeUs;
  record.referencePosition = 0;
  return record;
}

uint8_t AllowEveryRun() { return 0; }

// A finished run's first and last items lie at the range start and end.
void SetDecodedRange(DecodeResult& result, int64_t captureEnd) {
  result.rangeStart = 0;
  result.rangeEnd = captureEnd;
  if (!result.aborted && result.count >= 2) {
    result.rangeStart = result.positions[0];
    result.rangeEnd = result.positions[result.count - 1];
  }
}

int RunEntry(HostSession& session, const DecodeRequest& request) {
  lx::SettingsRecord* settings = &session.Settings();
  if (request.store == DecodeStore::Host)
    return session.Entry().decodeProc(settings, session.Store().Interface());
  return session.Entry().analysis(settings);
}

}  // namespace

void FillSettings(lx::SettingsRecord& settings, const EntryPoints& entry, const Capture& capture,
                  const DecodeRequest& request, const int32_t* abortFlag, RunWindow* window) {
  entry.defaultSettings(&settings);
  if (window) {
    settings.fetch = &RunWindow::FetchCallback;
    settings.contextFetch = &RunWindow::ContextFetchCallback;
    settings.callbackContext = request.withContext ? window : nullptr;
  } else {
    settings.fetch = &Capture::FetchCallback;
    settings.contextFetch = &Capture::ContextFetchCallback;
    settings.callbackContext = request.withContext ? const_cast<Capture*>(&capture) : nullptr;
  }
  RunWindow::SetCurrent(window);
  Capture::SetCurrent(&capture);
  settings.startCheck = &AllowEveryRun;
  settings.abortFlag = abortFlag;
  settings.channelCount = capture.ChannelCount();
  settings.channelIndex = request.channel;
  for (int m = 0; m < lx::kMarkerCount; ++m) {
    const auto& marker = request.markers[static_cast<size_t>(m)];
    settings.markers[m] = marker ? *marker : (m == 0 ? capture.End() : 0);
  }
  settings.dataStart = 0;
  settings.dataEnd = capture.End();
  settings.sampleRate = capture.SampleRate();
  settings.option1 = request.option1;
  settings.option2 = request.option2;
  settings.option3 = request.option3;
  settings.progress = 0;
  std::memset(settings.reportMappingName, 0, sizeof settings.reportMappingName);
  std::strncpy(settings.reportMappingName, request.reportMappingName.c_str(),
               sizeof settings.reportMappingName - 1);
}

DecodePipeline::DecodePipeline(HostSession& session, const Capture& capture, DecodeRequest request)
    : session_(session), capture_(capture), request_(std::move(request)) {}

DecodePipeline::DecodePipeline(HostSession& session, CaptureStream& stream, DecodeRequest request)
    : session_(session), capture_(stream.Header()), stream_(&stream), request_(std::move(request)) {}

void DecodePipeline::AddOutput(std::unique_ptr<DecodeOutput> output) { outputs_.push_back(std::move(output)); }

// A signal (Ctrl-C, SIGTERM, SIGHUP, SIGXFSZ) stops the plug-in through the
// abort flag, in the decode and in a report that an output asks for; the
// outputs still write what was decoded, and the plug-in's spill files and
// mappings go away with it as usual.
DecodeResult DecodePipeline::Run() {
  abortFlag_ = 0;
  InterruptGuard interrupt(&abortFlag_);
  LostParts lost;
  DecodeContext context{session_, capture_, request_, lost};
  for (auto& output : outputs_) output->Prepare(context);
  DecodeResult result = Decode();
  if (stream_) stream_->RethrowError();  // a malformed body: no outputs
  result.signal = interrupt.Signal();
  result.aborted = result.signal != 0;
  CheckRunItems(result, lost);
  SetDecodedRange(result, capture_.End());
  // The count walks every run of the capture: it goes on beside the
  // outputs, which only read the capture's runs too. A streamed capture's
  // edges were counted while it was read.
  std::future<int64_t> edges;
  if (!stream_)
    edges = std::async(std::launch::async, ChannelEdges, std::cref(capture_), request_.channel, result.rangeStart,
                       result.rangeEnd);
  for (auto& output : outputs_) output->Write(context, result);
  result.signal = interrupt.Signal();
  result.aborted = result.signal != 0;
  result.channelEdges = stream_ ? stream_->Window().Edges() : edges.get();
  result.lost = lost;
  return result;
}

// Analysis gives at least the range start's item over a range that is not
// empty. A stopped run ends early on purpose, and an empty range decodes
// nothing; any other run must end with the line decoder's closing item.
void DecodePipeline::CheckRunItems(const DecodeResult& result, LostParts& lost) {
  const DecodeRange range = ExpectedRange(session_.Settings());
  if (request_.store == DecodeStore::Plugin) {
    CheckItemsHandedOver(result.entryResult, range, lost);
    if (lost.items) return;
  }
  if (result.aborted || range.start == range.end) return;
  const size_t refused = request_.store == DecodeStore::Host ? session_.Store().Refused() : 0;
  CheckItemsWhole(result.codes, result.positions, result.count, range, refused, lost);
}

// The streamed capture's reader starts with the decode; it counts the
// channel's edges over the range that the plug-in decodes (the decoded
// range of a run that finishes).
void DecodePipeline::StartReader(const lx::SettingsRecord& settings) {
  if (!stream_) return;
  const DecodeRange range = ExpectedRange(settings);
  RunWindow& window = stream_->Window();
  window.CountEdges(request_.channel, std::max<int64_t>(range.start, 0), std::min(range.end, capture_.End()));
  window.SetAbortFlag(&abortFlag_);
  stream_->Start();
}

DecodeResult DecodePipeline::Decode() {
  if (!request_.hostDirectory.empty()) session_.AnnounceDirectory(request_.hostDirectory);
  if (request_.startTimeUs)
    session_.AnnounceCaptureTime(CaptureTime(*request_.startTimeUs, capture_.SampleRate()));
  lx::SettingsRecord& settings = session_.Settings();
  FillSettings(settings, session_.Entry(), capture_, request_, &abortFlag_, stream_ ? &stream_->Window() : nullptr);
  StartReader(settings);

  DecodeResult result;
  result.sampleRate = capture_.SampleRate();
  {
    const double captureSeconds =
        capture_.SampleRate() > 0 ? static_cast<double>(capture_.End()) / static_cast<double>(capture_.SampleRate()) : 0;
    ProgressBar bar(request_.showProgress, captureSeconds);
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> reportStart;
    std::future<int> run = std::async(std::launch::async, [this] { return RunEntry(session_, request_); });
    while (run.wait_for(kProgressInterval) != std::future_status::ready) {
      const int32_t progress = __atomic_load_n(&settings.progress, __ATOMIC_RELAXED);
      if (!reportStart && progress > kReportProgressStart) reportStart = Clock::now();
      bar.Show(progress, SecondsSince(start));
    }
    result.entryResult = run.get();
    if (stream_) {
      stream_->Stop();
      result.fetchesBehindWindow = stream_->Window().FetchesBehindWindow();
      result.readerWaitSeconds = stream_->Window().WaitSeconds();
    }
    result.decodeSeconds = SecondsSince(start);
    if (reportStart) result.pluginReportSeconds = SecondsSince(*reportStart);
    bar.Finish(settings.progress, result.decodeSeconds);
  }
  if (request_.store == DecodeStore::Host) {
    HostResultStore& store = session_.Store();
    const ElementView<uint32_t> codes = store.Codes();
    const ElementView<int64_t> positions = store.Positions();
    result.count = std::min(codes.size(), positions.size());
    result.codes = codes.data();
    result.positions = positions.data();
  } else if (result.entryResult > 0 && settings.itemCodes && settings.positions) {
    result.count = static_cast<size_t>(result.entryResult);
    result.codes = settings.itemCodes;
    result.positions = settings.positions;
  }
  return result;
}

}  // namespace lxhost
