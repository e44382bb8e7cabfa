#include "host/output/signal_report_output.h"

#include <cstdio>
#include <utility>

#include "host/output/output_file.h"
#include "host/text/format_text.h"

namespace lxhost {

namespace {


std::string FiguresRow(const SignalFigures& f) {
  return FormatText("%9.4f %8.4f %8.4f %8.2f %9.3f %8.3f %8.2f", f.amplitude, f.spread, f.offset, f.riseNs,
                f.jitterRmsNs, f.jitterPeakToPeakNs, f.marginNs);
}

constexpr char kFiguresHeader[] = "amplitude   spread   offset  rise ns  jitter ns  p-p ns  margin ns";

}  // namespace

std::string SignalHeaderText(const SignalReport& r) {
  std::string out = FormatText("Signal quality of %s at %lld S/s: threshold %.4g %s, hysteresis %.4g %s\n",
                           r.channel.c_str(), static_cast<long long>(r.sampleRate), r.threshold, r.unit.c_str(),
                           r.hysteresis, r.unit.c_str());
  out += FormatText("Amplitude, spread and offset in %s; jitter rms against a fitted 12.5 MBd clock; margin to the "
                "decoder's windows (20..60 ns, 70..100 ns)\n",
                r.unit.c_str());
  return out;
}

std::string SignalSendersText(const SignalReport& r, const char* group) {
  std::string out = FormatText("%-20s %6s %6s  %s\n", group, "bursts", "edges", kFiguresHeader);
  for (const SenderSignal& s : r.senders)
    out += FormatText("%-20s %6zu %6zu  %s\n", s.sender.c_str(), s.bursts, s.figures.edges, FiguresRow(s.figures).c_str());
  out += FormatText("\nBus median amplitude %.4g %s; ", r.busMedianAmplitude, r.unit.c_str());
  if (r.outliers.empty()) return out + FormatText("no %s differs from it by more than 20 %%\n", group);
  out += "outliers (more than 20 % off):\n";
  for (const std::string& o : r.outliers) out += "  " + o + "\n";
  return out;
}

std::string SignalReportText(const SignalReport& r) {
  std::string out = SignalHeaderText(r) + "\n";
  out += FormatText("%-6s %12s %6s  %-20s %s\n", "burst", "position", "edges", "sender", kFiguresHeader);
  for (size_t i = 0; i < r.bursts.size(); ++i) {
    const BurstSignal& b = r.bursts[i];
    out += FormatText("%-6zu %12lld %6zu  %-20s %s\n", i + 1, static_cast<long long>(b.start), b.figures.edges,
                  b.sender.c_str(), FiguresRow(b.figures).c_str());
  }
  return out + "\n" + SignalSendersText(r, "sender");
}

std::string SignalByNodeText(const SignalReport& r) { return SignalHeaderText(r) + "\n" + SignalSendersText(r, "node"); }

ChannelBursts MeasuredChannel(const AnalogCaptureData& analog, size_t channel) {
  const AnalogChannel& samples = analog.trace.channels.at(channel);
  const DigitizedChannel& digitized = analog.channels.at(channel);
  return {MeasureBursts(samples, analog.trace.sampleRate, digitized.levels, digitized.edges), samples.name,
          analog.trace.unit, analog.trace.sampleRate, digitized.levels};
}

void StreamedSignal::Begin(int64_t sampleRate, const std::vector<std::string>& channels,
                           const std::vector<ComparatorLevels>& levels, const std::string& unit) {
  sampleRate_ = sampleRate;
  unit_ = unit;
  channels_ = channels;
  levels_ = levels;
  for (const ComparatorLevels& l : levels) bursts_.emplace_back(sampleRate, l);
}

void StreamedSignal::Settle(int64_t position) {
  for (BurstStream& b : bursts_) b.Settle(position);
}

void StreamedSignal::Finish() {
  for (BurstStream& b : bursts_) b.Finish();
}

ChannelBursts StreamedSignal::Channel(size_t channel) const {
  return {bursts_.at(channel).Bursts(), channels_.at(channel), unit_, sampleRate_, levels_.at(channel)};
}

SignalReportOutput::SignalReportOutput(std::string path, const AnalogCaptureData& analog)
    : path_(std::move(path)), analog_(&analog) {}

SignalReportOutput::SignalReportOutput(std::string path, const StreamedSignal& streamed)
    : path_(std::move(path)), streamed_(&streamed) {}

void SignalReportOutput::Write(const DecodeContext& context, const DecodeResult& result) {
  const auto channel = static_cast<size_t>(context.request.channel);
  const bool fcsInByteOrder = (context.request.option3 & lx::option3::kFcsInByteOrder) != 0;
  const ItemFrames frames = FramesFromItems(result.codes, result.positions, result.count, fcsInByteOrder);
  ChannelBursts measured = streamed_ ? streamed_->Channel(channel) : MeasuredChannel(*analog_, channel);
  AssignSendersByFrame(measured.bursts, frames);
  const SignalReport report = SummarizeSenders(std::move(measured.bursts), measured.channel, measured.sampleRate,
                                               measured.unit, measured.levels);
  OutputFile file(path_, "signal report");
  file.Write(SignalReportText(report));
  file.Commit();
}

}  // namespace lxhost
