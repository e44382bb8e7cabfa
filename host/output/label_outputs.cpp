#include "host/output/label_outputs.h"

#include "host/output/labels.h"
#include "host/output/svg_window.h"
#include "host/output/waveform_svg.h"

namespace lxhost {

void WriteLabelOutputs(HostSession& session, const Capture& capture, int channel,
                       const std::vector<uint32_t>& codes, const std::vector<int64_t>& positions,
                       const LabelOutputOptions& options) {
  if (!options.Any()) return;
  // The window is checked before anything is written.
  SvgWindow window;
  if (!options.svgPath.empty())
    window = options.window.empty() ? FirstFrameWindow(codes, positions, capture.End())
                                    : ParseSvgWindow(options.window, capture.SampleRate());
  const std::vector<WaveformLabel> labels = MakeLabels(session, codes, positions);
  if (!options.labelsPath.empty()) WriteLabels(options.labelsPath, labels, capture.SampleRate());
  if (!options.svgPath.empty()) {
    SvgPicture picture;
    picture.capture = &capture;
    picture.channel = channel;
    picture.labels = &labels;
    picture.window = window;
    picture.title = options.title;
    WriteWaveformSvg(options.svgPath, picture);
  }
}

}  // namespace lxhost
