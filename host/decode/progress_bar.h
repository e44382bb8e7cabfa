// A progress bar on standard error from the settings record's progress
// field (0..1000: decoding up to 500, the report up to 1000), with the
// elapsed time and how many seconds of capture go by per second.
#pragma once

#include <cstdint>

namespace lxhost {

class ProgressBar {
 public:
  // A bar that is not enabled draws nothing. `captureSeconds`: the length
  // of the capture, for the rate.
  ProgressBar(bool enabled, double captureSeconds) : enabled_(enabled), captureSeconds_(captureSeconds) {}
  void Show(int32_t progress, double elapsedSeconds);
  // Draws the last state and ends the line.
  void Finish(int32_t progress, double elapsedSeconds);

 private:
  bool enabled_;
  double captureSeconds_;
  int32_t shown_ = -1;
  int shownTenths_ = -1;
};

}  // namespace lxhost
