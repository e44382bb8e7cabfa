#include "host/decode/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace lxhost {

namespace {
constexpr int kWidth = 40;
constexpr int32_t kFull = 1000;
}  // namespace

void ProgressBar::Show(int32_t progress) {
  if (!enabled_) return;
  progress = std::clamp(progress, 0, kFull);
  if (progress == shown_) return;
  shown_ = progress;
  char bar[kWidth + 1];
  const int filled = progress * kWidth / kFull;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", progress <= kFull / 2 ? "decoding " : "reporting", bar,
               progress / 10);
  std::fflush(stderr);
}

void ProgressBar::Finish(int32_t progress) {
  if (!enabled_) return;
  Show(progress);
  std::fputc('\n', stderr);
}

}  // namespace lxhost
