// The label outputs of a decode: the labels CSV and the waveform picture,
// from the items that the plug-in handed back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/plugin/host_session.h"

namespace lxhost {

struct LabelOutputOptions {
  std::string labelsPath;  // empty: no labels file; "-": standard output
  std::string svgPath;     // empty: no picture; "-": standard output
  std::string window;      // --window START:END; empty: the first frame
  std::string title;       // shown in the picture, e.g. the capture file

  bool Any() const { return !labelsPath.empty() || !svgPath.empty(); }
};

// Makes the labels once (DataConv per group of items at one position) and
// writes what the options ask for. Throws HostError.
void WriteLabelOutputs(HostSession& session, const Capture& capture, int channel,
                       const std::vector<uint32_t>& codes, const std::vector<int64_t>& positions,
                       const LabelOutputOptions& options);

}  // namespace lxhost
