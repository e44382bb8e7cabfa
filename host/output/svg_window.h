// Which part of a capture the waveform picture shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/output/labels.h"

namespace lxhost {

// Sample positions, start included, end excluded.
struct SvgWindow {
  int64_t start = 0;
  int64_t end = 0;
};

// "START:END", each a sample position ("1200") or a time from the capture
// start with a unit ("12.5us", "80 µs", "3000ns", "1.2ms", "0.001s").
// Throws HostError (Usage) naming the text when it is malformed, when a
// time is given without a sample rate, or when END is not after START.
SvgWindow ParseSvgWindow(const std::string& text, int64_t sampleRate);

// Whether the picture of `window` shows `label`: the label lasts at least a
// sample.
bool ShowsLabel(const SvgWindow& window, const WaveformLabel& label);

// The first frame: from the first COMMIT or SSD item before the first frame
// byte to the gap that ends the frame, with a margin of a twentieth of its length
// on either side. Without a frame: the first burst of items up to a gap;
// without items: [0, captureEnd).
SvgWindow FirstFrameWindow(const ItemSpan& items, int64_t captureEnd);

}  // namespace lxhost
