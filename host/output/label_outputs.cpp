#include "host/output/label_outputs.h"

#include <optional>

#include "host/output/chunked_output.h"
#include "host/output/svg_window.h"
#include "host/output/waveform_svg.h"

namespace lxhost {

void WriteLabelOutputs(HostSession& session, const Capture& capture, int channel,
                       const ItemSpan& items, const LabelOutputOptions& options) {
  if (!options.Any()) return;
  // The window is checked before anything is written.
  SvgWindow window;
  if (!options.svgPath.empty())
    window = options.window.empty() ? FirstFrameWindow(items, capture.End())
                                    : ParseSvgWindow(options.window, capture.SampleRate());
  // The labels file takes every label as it is made; the picture keeps
  // those it shows, and only it needs their short texts.
  std::optional<ChunkedOutput> labelsFile;
  if (!options.labelsPath.empty()) {
    labelsFile.emplace(options.labelsPath, "labels file");
    labelsFile->Add(kLabelsCsvHeader);
  }
  std::vector<WaveformLabel> labels;
  ForEachLabel(session, items, !options.svgPath.empty(), [&](const WaveformLabel& label) {
    if (labelsFile) labelsFile->Add(LabelCsvRow(label, capture.SampleRate()));
    if (!options.svgPath.empty() && ShowsLabel(window, label)) labels.push_back(label);
  });
  if (labelsFile) labelsFile->Commit();
  if (!options.svgPath.empty()) {
    const Capture range = options.readWindow ? options.readWindow(window.start, window.end) : Capture();
    SvgPicture picture;
    picture.capture = options.readWindow ? &range : &capture;
    picture.channel = channel;
    picture.labels = &labels;
    picture.window = window;
    picture.title = options.title;
    if (options.analog && static_cast<size_t>(channel) < options.analog->channels.size()) {
      const auto index = static_cast<size_t>(channel);
      picture.analog = &options.analog->trace.channels[index].samples;
      picture.threshold = options.analog->channels[index].levels.threshold;
      picture.hysteresis = options.analog->channels[index].levels.hysteresis;
    }
    WriteWaveformSvg(options.svgPath, picture);
  }
}

void LabelDecodeOutput::Prepare(DecodeContext& context) {
  if (!options_.svgPath.empty() && !options_.window.empty())
    ParseSvgWindow(options_.window, context.capture.SampleRate());
}

void LabelDecodeOutput::Write(const DecodeContext& context, const DecodeResult& result) {
  const ItemSpan items{result.codes, result.positions, result.codes && result.positions ? result.count : 0};
  WriteLabelOutputs(context.session, context.capture, context.request.channel, items, options_);
}

}  // namespace lxhost
