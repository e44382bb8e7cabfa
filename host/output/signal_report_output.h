// --signal: the signal quality of an analog capture (signal_quality.h) as
// a text table per burst and per sender, with the outliers, written after
// the decode to a file or standard output ("-"); from the samples of a
// whole read, or from the bursts measured while the capture streamed.
#pragma once

#include <string>
#include <vector>

#include "host/analysis/signal_quality.h"
#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/analog_stream.h"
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

// The bursts of one channel of an analog capture, with the names and
// levels its report gives.
struct ChannelBursts {
  std::vector<BurstSignal> bursts;
  std::string channel, unit;
  int64_t sampleRate = 0;
  ComparatorLevels levels;
};

// The bursts of `channel` from the samples of a whole read.
ChannelBursts MeasuredChannel(const AnalogCaptureData& analog, size_t channel);

// The bursts of each channel measured while an analog capture streams:
// complete when the reader read the whole file, as in a decode of the whole
// capture; a decode that ends early has those up to where the reader
// stopped.
class StreamedSignal : public AnalogWatcher {
 public:
  void Begin(int64_t sampleRate, const std::vector<std::string>& channels,
             const std::vector<ComparatorLevels>& levels, const std::string& unit) override;
  void Sample(size_t channel, float sample) override { bursts_[channel].Sample(sample); }
  void Edge(size_t channel, int64_t at) override { bursts_[channel].Edge(at); }
  void Settle(int64_t position) override;
  void Finish() override;
  // Whether a stream began (a watched analog capture that streams).
  bool Begun() const { return sampleRate_ > 0; }
  // The bursts of `channel` measured so far.
  ChannelBursts Channel(size_t channel) const;

 private:
  int64_t sampleRate_ = 0;
  std::string unit_;
  std::vector<std::string> channels_;
  std::vector<ComparatorLevels> levels_;
  std::vector<BurstStream> bursts_;
};

class SignalReportOutput : public DecodeOutput {
 public:
  // `analog` (or `streamed`) outlives the output.
  SignalReportOutput(std::string path, const AnalogCaptureData& analog);
  SignalReportOutput(std::string path, const StreamedSignal& streamed);
  void Write(const DecodeContext& context, const DecodeResult& result) override;

 private:
  std::string path_;
  const AnalogCaptureData* analog_ = nullptr;
  const StreamedSignal* streamed_ = nullptr;
};

}  // namespace lxhost
