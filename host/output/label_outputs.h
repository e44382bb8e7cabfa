// The label outputs of a decode: the labels CSV and the waveform picture,
// from the items that the plug-in handed back.
#pragma once

#include <functional>
#include <string>

#include "host/capture/analog/analog_capture.h"
#include "host/capture/capture.h"
#include "host/decode/decode_run.h"
#include "host/output/labels.h"
#include "host/plugin/host_session.h"

namespace lxhost {

struct LabelOutputOptions {
  std::string labelsPath;  // empty: no labels file; "-": standard output
  std::string svgPath;     // empty: no picture; "-": standard output
  std::string window;      // --window START:END; empty: the first frame
  std::string title;       // shown in the picture, e.g. the capture file
  // An analog capture's samples and levels, drawn in the picture; null: a
  // digital capture.
  const AnalogCaptureData* analog = nullptr;
  // Reads the picture's window [start, end) of the capture again from its
  // file (ReadCaptureRange), for a decode that streamed the capture and
  // holds only its header; empty: the decode's capture holds every run.
  std::function<Capture(int64_t start, int64_t end)> readWindow;

  bool Any() const { return !labelsPath.empty() || !svgPath.empty(); }
};

// Makes the labels once (DataConv per group of items at one position) and
// writes what the options ask for. Throws HostError.
void WriteLabelOutputs(HostSession& session, const Capture& capture, int channel,
                       const ItemSpan& items, const LabelOutputOptions& options);

// The decode pipeline's hook for the label outputs. The window is checked
// before the run, so a bad --window stops before anything is decoded.
class LabelDecodeOutput : public DecodeOutput {
 public:
  explicit LabelDecodeOutput(LabelOutputOptions options) : options_(std::move(options)) {}
  void Prepare(DecodeContext& context) override;
  void Write(const DecodeContext& context, const DecodeResult& result) override;

 private:
  LabelOutputOptions options_;
};

}  // namespace lxhost
