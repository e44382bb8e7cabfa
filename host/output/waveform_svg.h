// A picture of one channel's waveform with the waveform labels drawn over
// it, as a standalone SVG file.
//
// From top to bottom: a title line; the channel's trace (a step line between
// its two levels); a row of label boxes, each in its label colours and
// spanning its items' positions; up to three lanes of call-outs for labels
// whose box is too narrow even for the short text; the time axis (ns for
// windows under 10 µs, µs otherwise, from the capture start). With the
// samples of an analog capture, its voltage (scaled to the trace's band)
// and the comparator's threshold and band lie behind the step line.
//
// Readability: every text is placed where it does not overlap another. A
// label whose full text does not fit its box gets the short text; when that
// does not fit either it moves to a call-out lane with a leader line; when
// no lane has room it is left as a box whose hover tooltip holds the text.
// The picture is at least 1600 px wide and grows with the window so that one
// code group on the line (400 ns) keeps at least 48 px: a symbol's label fits
// its box, and every DME edge (40 ns apart at the closest) stays apart from
// its neighbours by about 5 px. Up to 150000 px; a wider window is squeezed
// into that width.
#pragma once

#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/output/labels.h"
#include "host/output/svg_window.h"

namespace lxhost {

struct SvgLayout {
  double minPixelsPerNs = 0.12;
  int minWidth = 1600;
  int maxWidth = 150000;
};

struct SvgPicture {
  const Capture* capture = nullptr;
  int channel = 0;
  const std::vector<WaveformLabel>* labels = nullptr;
  SvgWindow window;
  std::string title;  // e.g. the capture file
  // An analog capture's samples of the channel (one per position), drawn
  // behind the levels with the comparator's threshold and band; null: none.
  const std::vector<float>* analog = nullptr;
  double threshold = 0, hysteresis = 0;
};

// Throws HostError (Capture) when the capture has no sample rate or lacks
// the channel.
std::string RenderWaveformSvg(const SvgPicture& picture, const SvgLayout& layout = {});

// Renders and writes to `path` ("-": standard output). Throws HostError.
void WriteWaveformSvg(const std::string& path, const SvgPicture& picture,
                      const SvgLayout& layout = {});

}  // namespace lxhost
