#include "host/decode/decoder_time_base.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "decoder/sample_period.h"
#include "host/error.h"

namespace lxhost {

namespace {

// The rates of a whole period of `picos` ps that are whole numbers.
std::string ExactRate(int64_t picos) {
  if (picos <= 0 || lx::kPicosecondsPerSecond % picos != 0) return "";
  return std::to_string(lx::kPicosecondsPerSecond / picos);
}

std::string Suggestion(int64_t period) {
  std::string rates;
  for (int64_t p = period; p >= 1 && p > period - 8 && rates.empty(); --p) rates = ExactRate(p);
  for (int64_t p = period + 1; p < period + 8; ++p) {
    const std::string slower = ExactRate(p);
    if (slower.empty()) continue;
    rates += (rates.empty() ? "" : " or ") + slower;
    break;
  }
  return rates.empty() ? "" : "; rates it times exactly nearby: " + rates;
}

}  // namespace

void CheckDecoderTimeBase(int64_t sampleRate) {
  if (sampleRate <= 0) return;
  const std::string rate = "sample rate " + std::to_string(sampleRate) + " Hz";
  if (sampleRate > lx::kPicosecondsPerSecond)
    throw HostError(ErrorKind::Capture, rate + ": above 10^12 samples per second: the decoder counts time in "
                                               "whole picoseconds per sample, and this period is below 1 ps");
  const double exact = static_cast<double>(lx::kPicosecondsPerSecond) / static_cast<double>(sampleRate);
  const auto truncated = static_cast<int64_t>(exact);
  const double error = (exact - static_cast<double>(truncated)) / exact;
  if (error <= kMaxTimeBaseError) return;
  char text[320];
  std::snprintf(text, sizeof text, ": the decoder counts time in whole picoseconds per sample, and %.3g ps "
                "becomes %lld ps, %.0f%% short (lxhost accepts 5%%, as 80 GS/s timed as 12 ps is: more leaves the bit windows little or no margin)",
                exact, static_cast<long long>(truncated), error * 100);
  throw HostError(ErrorKind::Capture, rate + text + Suggestion(truncated));
}

}  // namespace lxhost
