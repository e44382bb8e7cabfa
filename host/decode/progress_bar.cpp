#include "host/decode/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace lxhost {

namespace {
constexpr int kWidth = 40;
constexpr int32_t kFull = 1000;
constexpr int32_t kDecodeShare = 500;
}  // namespace

void ProgressBar::Show(int32_t progress, double elapsedSeconds) {
  if (!enabled_) return;
  progress = std::clamp(progress, 0, kFull);
  const int tenths = static_cast<int>(elapsedSeconds * 10);
  if (progress == shown_ && tenths == shownTenths_) return;
  shown_ = progress;
  shownTenths_ = tenths;
  char bar[kWidth + 1];
  const int filled = progress * kWidth / kFull;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kWidth] = '\0';
  // Decoding covers the capture in 0..500; its rate is capture time per second.
  const double decoded = captureSeconds_ * std::min(progress, kDecodeShare) / kDecodeShare;
  const double rate = elapsedSeconds > 0 ? decoded / elapsedSeconds : 0;
  std::fprintf(stderr, "\r%s [%s] %3d%%  %6.1f s  %7.2fx real time", progress <= kDecodeShare ? "decoding " : "reporting",
               bar, progress / 10, elapsedSeconds, rate);
  std::fflush(stderr);
}

void ProgressBar::Finish(int32_t progress, double elapsedSeconds) {
  if (!enabled_) return;
  shownTenths_ = -1;
  Show(progress, elapsedSeconds);
  std::fputc('\n', stderr);
}

}  // namespace lxhost
