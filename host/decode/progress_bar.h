// A progress bar on standard error from the settings record's progress
// field (0..1000: decoding up to 500, the report up to 1000).
#pragma once

#include <cstdint>

namespace lxhost {

class ProgressBar {
 public:
  // A bar that is not enabled draws nothing.
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  void Show(int32_t progress);
  // Draws the last state and ends the line.
  void Finish(int32_t progress);

 private:
  bool enabled_;
  int32_t shown_ = -1;
};

}  // namespace lxhost
