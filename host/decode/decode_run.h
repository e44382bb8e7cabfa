// One decode run of lxhost: fills the settings record from a capture and a
// request, runs Analysis or DecodeProc on a worker thread (progress bar on
// standard error; Ctrl-C, SIGTERM, SIGHUP and SIGXFSZ set the abort flag), and hands the items to the
// outputs.
//
// Outputs are separate modules (the item listing, the report, PCAP, labels,
// SVG). Each may adjust the request and announce things to the plug-in
// before the run, and gets the items after it, also after an abort:
//
//   DecodePipeline pipeline(session, capture, request);
//   pipeline.AddOutput(std::make_unique<ItemListingOutput>("-"));
//   DecodeResult result = pipeline.Run();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/capture_stream.h"
#include "host/decode/decode_request.h"
#include "host/decode/lost_parts.h"
#include "host/plugin/host_session.h"

namespace lxhost {

// The items of a run. The arrays belong to the plug-in (Analysis: valid
// until its next Analysis call) or to the session's result store.
struct DecodeResult {
  const uint32_t* codes = nullptr;
  const int64_t* positions = nullptr;
  size_t count = 0;
  int entryResult = 0;   // what Analysis or DecodeProc returned
  bool aborted = false;  // a signal (Ctrl-C, SIGTERM, ...) stopped the line decoder
  int signal = 0;        // that signal
  int64_t sampleRate = 0;
  double decodeSeconds = 0;        // wall time of the Analysis or DecodeProc call
  double pluginReportSeconds = 0;  // the part of it after progress passed 500 (Analysis's report)
  // The decoded range: from the first to the last item of a run that
  // finished with at least two items, else the whole capture.
  int64_t rangeStart = 0;
  int64_t rangeEnd = 0;
  int64_t channelEdges = 0;  // level changes of the decoded channel in [rangeStart, rangeEnd)
  // Fetches of a streamed capture that asked for a position already behind
  // its window, answered from the window's start.
  int64_t fetchesBehindWindow = 0;
  double readerWaitSeconds = 0;  // the part of decodeSeconds that fetches waited for the reader
  LostParts lost;            // what the run lost, found by the pipeline and the outputs
};

struct DecodeContext {
  HostSession& session;
  const Capture& capture;
  DecodeRequest& request;
  LostParts& lost;  // an output that loses part of what it writes says so here
};

class DecodeOutput {
 public:
  virtual ~DecodeOutput() = default;
  // Before the run: may change the request (option bits, the report
  // mapping name) and announce things to the plug-in (SetMsgInfo).
  virtual void Prepare(DecodeContext& context) { (void)context; }
  // After the run, with the items. Throws HostError when it cannot write.
  virtual void Write(const DecodeContext& context, const DecodeResult& result) = 0;
};

// The settings record of a run: DefaultSettings first, as a host does for
// a new decoder, then the capture, the request and the abort flag. The
// fetch callbacks read `window` when there is one (a streamed capture,
// whose header `capture` is), else the capture's runs.
void FillSettings(lx::SettingsRecord& settings, const EntryPoints& entry, const Capture& capture,
                  const DecodeRequest& request, const int32_t* abortFlag, RunWindow* window = nullptr);

class DecodePipeline {
 public:
  DecodePipeline(HostSession& session, const Capture& capture, DecodeRequest request);
  // A streamed capture: its reader runs while the plug-in decodes, and is
  // stopped before the outputs are written. A malformed body is thrown
  // (HostError) in place of writing the outputs.
  DecodePipeline(HostSession& session, CaptureStream& stream, DecodeRequest request);
  void AddOutput(std::unique_ptr<DecodeOutput> output);
  // Prepares the outputs, decodes, writes the outputs while it counts the
  // channel's edges in the decoded range.
  DecodeResult Run();
  const DecodeRequest& Request() const { return request_; }

 private:
  DecodeResult Decode();
  void StartReader(const lx::SettingsRecord& settings);
  void CheckRunItems(const DecodeResult& result, LostParts& lost);

  HostSession& session_;
  const Capture& capture_;
  CaptureStream* stream_ = nullptr;
  DecodeRequest request_;
  std::vector<std::unique_ptr<DecodeOutput>> outputs_;
  int32_t abortFlag_ = 0;  // the host-owned flag behind the settings record's pointer
};

}  // namespace lxhost
