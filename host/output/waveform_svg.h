// A picture of one channel's waveform with the waveform labels drawn over
// it, as a standalone SVG file.
//
// From top to bottom: a title line; the channel's trace (a step line between
// its two levels); a row of label boxes, each in its label colours and
// spanning its items' positions; up to three lanes of call-outs for labels
// whose box is too narrow even for the short text; the time axis (ns for
// windows under 10 µs, µs otherwise, from the capture start).
//
// Readability: every text is placed where it does not overlap another. A
// label whose full text does not fit its box gets the short text; when that
// does not fit either it moves to a call-out lane with a leader line; when
// no lane has room it is left as a box whose hover tooltip holds the text.
// The picture is at least 1600 px wide and grows with the window so that one
// byte on the line (800 ns) keeps at least 24 px, up to 60000 px.
#pragma once

#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/output/labels.h"
#include "host/output/svg_window.h"

namespace lxhost {

struct SvgLayout {
  double minPixelsPerNs = 0.03;
  int minWidth = 1600;
  int maxWidth = 60000;
};

struct SvgPicture {
  const Capture* capture = nullptr;
  int channel = 0;
  const std::vector<WaveformLabel>* labels = nullptr;
  SvgWindow window;
  std::string title;  // e.g. the capture file
};

// Throws HostError (Capture) when the capture has no sample rate or lacks
// the channel.
std::string RenderWaveformSvg(const SvgPicture& picture, const SvgLayout& layout = {});

// Renders and writes to `path` ("-": standard output). Throws HostError.
void WriteWaveformSvg(const std::string& path, const SvgPicture& picture,
                      const SvgLayout& layout = {});

}  // namespace lxhost
