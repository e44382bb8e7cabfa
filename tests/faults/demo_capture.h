// The bundled demo frames synthesized once at 100 MS/s: the capture that
// the fault tests decode when the frames themselves do not matter.
#pragma once

#include <cstdint>

#include "host/capture/capture.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/synthesizer.h"

namespace lxfault {

constexpr int64_t kDemoCaptureRate = 100'000'000;

inline const lxhost::Capture& DemoCapture() {
  static const lxhost::Capture capture = [] {
    lxhost::synth::SynthOptions options;
    options.timing.sampleRate = kDemoCaptureRate;
    return lxhost::synth::SynthesizeCapture(lxhost::synth::DemoFrames(), options);
  }();
  return capture;
}

}  // namespace lxfault
