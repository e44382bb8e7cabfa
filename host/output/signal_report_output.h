// --signal: the signal quality of an analog capture (signal_quality.h) as
// a text table per burst and per sender, with the outliers, written after
// the decode to a file or standard output ("-"); from the samples of a
// whole read, or from the bursts measured while a scope CSV streamed.
#pragma once

#include <string>
#include <vector>

#include "host/analysis/signal_quality.h"
#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/scope_csv_stream.h"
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

// The bursts of each channel measured while a scope CSV streams: complete
// when the reader read the whole file, as in a decode of the whole capture;
// a decode that ends early has those up to where the reader stopped.
class StreamedSignal : public AnalogWatcher {
 public:
  void Begin(int64_t sampleRate, const std::vector<std::string>& channels,
             const std::vector<ComparatorLevels>& levels) override;
  void Sample(size_t channel, float sample) override { bursts_[channel].Sample(sample); }
  void Edge(size_t channel, int64_t at) override { bursts_[channel].Edge(at); }
  void Settle(int64_t position) override;
  void Finish() override;
  // Whether a stream began (a scope CSV streams; other captures do not).
  bool Begun() const { return sampleRate_ > 0; }
  int64_t SampleRate() const { return sampleRate_; }
  const std::string& ChannelName(size_t channel) const { return channels_.at(channel); }
  const ComparatorLevels& Levels(size_t channel) const { return levels_.at(channel); }
  const std::vector<BurstSignal>& Bursts(size_t channel) const { return bursts_.at(channel).Bursts(); }

 private:
  int64_t sampleRate_ = 0;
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
