// --signal: the signal quality of an analog capture (signal_quality.h) as
// a text table per burst and per sender, with the outliers, written after
// the decode to a file or standard output ("-").
#pragma once

#include <string>

#include "host/analysis/signal_quality.h"
#include "host/capture/analog/analog_capture.h"
#include "host/decode/decode_run.h"

namespace lxhost {

std::string SignalReportText(const SignalReport& report);

// Parts of it: the channel, rate, levels and units (two lines); the table
// of the senders with the bus median and the outliers, `group` naming the
// first column and the senders ("sender", "node").
std::string SignalHeaderText(const SignalReport& report);
std::string SignalSendersText(const SignalReport& report, const char* group);
// Header and table of a report by PLCA node ID (plca_signal.h).
std::string SignalByNodeText(const SignalReport& report);

class SignalReportOutput : public DecodeOutput {
 public:
  // `analog` outlives the output.
  SignalReportOutput(std::string path, const AnalogCaptureData& analog);
  void Write(const DecodeContext& context, const DecodeResult& result) override;

 private:
  std::string path_;
  const AnalogCaptureData& analog_;
};

}  // namespace lxhost
