#include "host/decode/decode_run.h"

#include <chrono>
#include <cstring>
#include <future>

#include "host/decode/interrupt_guard.h"
#include "host/decode/progress_bar.h"

namespace lxhost {

namespace {

constexpr int64_t kMaxPsPerSampleForDme = 60'000;  // the upper end of the half-bit window
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

uint8_t AllowEveryRun() { return 0; }

int RunEntry(HostSession& session, const DecodeRequest& request) {
  lx::SettingsRecord* settings = &session.Settings();
  if (request.store == DecodeStore::Host)
    return session.Entry().decodeProc(settings, session.Store().Interface());
  return session.Entry().analysis(settings);
}

}  // namespace

void FillSettings(lx::SettingsRecord& settings, const EntryPoints& entry, const Capture& capture,
                  const DecodeRequest& request, const int32_t* abortFlag) {
  entry.defaultSettings(&settings);
  settings.fetch = &Capture::FetchCallback;
  settings.contextFetch = &Capture::ContextFetchCallback;
  settings.callbackContext = request.withContext ? const_cast<Capture*>(&capture) : nullptr;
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

bool RateTooLowForDme(int64_t sampleRate) {
  return sampleRate <= 0 || 1'000'000'000'000 / sampleRate > kMaxPsPerSampleForDme;
}

DecodePipeline::DecodePipeline(HostSession& session, const Capture& capture, DecodeRequest request)
    : session_(session), capture_(capture), request_(std::move(request)) {}

void DecodePipeline::AddOutput(std::unique_ptr<DecodeOutput> output) { outputs_.push_back(std::move(output)); }

DecodeResult DecodePipeline::Run() {
  DecodeContext context{session_, capture_, request_};
  for (auto& output : outputs_) output->Prepare(context);
  const DecodeResult result = Decode();
  for (auto& output : outputs_) output->Write(context, result);
  return result;
}

DecodeResult DecodePipeline::Decode() {
  abortFlag_ = 0;
  if (!request_.hostDirectory.empty()) session_.AnnounceDirectory(request_.hostDirectory);
  lx::SettingsRecord& settings = session_.Settings();
  FillSettings(settings, session_.Entry(), capture_, request_, &abortFlag_);

  DecodeResult result;
  result.sampleRate = capture_.SampleRate();
  {
    InterruptGuard interrupt(&abortFlag_);
    ProgressBar bar(request_.showProgress);
    std::future<int> run = std::async(std::launch::async, [this] { return RunEntry(session_, request_); });
    while (run.wait_for(kProgressInterval) != std::future_status::ready) bar.Show(__atomic_load_n(&settings.progress, __ATOMIC_RELAXED));
    result.entryResult = run.get();
    bar.Finish(settings.progress);
    result.aborted = interrupt.Interrupted();
  }
  if (request_.store == DecodeStore::Host) {
    const HostResultStore& store = session_.Store();
    result.count = std::min(store.Codes().size(), store.Positions().size());
    result.codes = store.Codes().data();
    result.positions = store.Positions().data();
  } else if (result.entryResult > 0 && settings.itemCodes && settings.positions) {
    result.count = static_cast<size_t>(result.entryResult);
    result.codes = settings.itemCodes;
    result.positions = settings.positions;
  }
  return result;
}

}  // namespace lxhost
