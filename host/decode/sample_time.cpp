#include "host/decode/sample_time.h"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdlib>

namespace lxhost {

namespace {

struct TimeUnit {
  const char* suffix;
  double seconds;
};
// Longer suffixes first, so that "ms" is not read as "s".
constexpr TimeUnit kTimeUnits[] = {
    {"ps", 1e-12}, {"ns", 1e-9}, {"us", 1e-6}, {"\xC2\xB5s", 1e-6}, {"ms", 1e-3}, {"s", 1.0},
};

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool ParseSamplePosition(const std::string& text, int64_t sampleRate, int64_t* position,
                         std::string* why) {
  const std::string value = Trimmed(text);
  if (value.empty()) {
    *why = "a position is missing";
    return false;
  }
  for (const TimeUnit& unit : kTimeUnits) {
    if (!EndsWith(value, unit.suffix)) continue;
    const std::string number = Trimmed(value.substr(0, value.size() - std::char_traits<char>::length(unit.suffix)));
    char* stop = nullptr;
    const double amount = std::strtod(number.c_str(), &stop);
    const double samples = amount * unit.seconds * static_cast<double>(sampleRate);
    if (number.empty() || *stop != '\0' || !std::isfinite(amount) || amount < 0 || samples > 9.2e18) {
      *why = "'" + value + "' is not a time";
      return false;
    }
    if (sampleRate <= 0) {
      *why = "a time needs the capture's sample rate";
      return false;
    }
    *position = static_cast<int64_t>(std::llround(samples));
    return true;
  }
  char* stop = nullptr;
  errno = 0;
  const long long samples = std::strtoll(value.c_str(), &stop, 10);
  if (*stop != '\0' || samples < 0 || errno == ERANGE) {
    *why = "'" + value + "' is not a sample position";
    return false;
  }
  *position = samples;
  return true;
}

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int kFractionDigits = 9;

// "00" to "99": the fraction's digits two at a time.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// The nine digits of `nanoseconds` (below 10^9), leading zeros included.
void WriteFraction(uint32_t nanoseconds, char* out) {
  out[kFractionDigits - 1] = static_cast<char>('0' + nanoseconds % 10);
  nanoseconds /= 10;
  for (int i = kFractionDigits - 3; i >= 0; i -= 2, nanoseconds /= 100) {
    const char* pair = kDigitPairs.text + 2 * (nanoseconds % 100);
    out[i] = pair[0];
    out[i + 1] = pair[1];
  }
}

}  // namespace

PositionTimeWriter::PositionTimeWriter(int64_t sampleRate) {
  if (sampleRate <= 0) return;
  sampleRate_ = static_cast<uint64_t>(sampleRate);
  if (kNanosecondsPerSecond % sampleRate_ == 0) nanosecondsPerSample_ = kNanosecondsPerSecond / sampleRate_;
}

size_t PositionTimeWriter::Write(int64_t position, char (&text)[kPositionTimeSize]) const {
  if (sampleRate_ == 0) {
    text[0] = '-';
    return 1;
  }
  const bool negative = position < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(position) : static_cast<uint64_t>(position);
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  if (nanosecondsPerSample_ != 0 && magnitude <= UINT64_MAX / nanosecondsPerSample_) {
    const uint64_t total = magnitude * nanosecondsPerSample_;
    seconds = total / kNanosecondsPerSecond;
    nanoseconds = static_cast<uint32_t>(total % kNanosecondsPerSecond);
  } else {
    seconds = magnitude / sampleRate_;
    const unsigned __int128 remainder = magnitude % sampleRate_;
    nanoseconds = static_cast<uint32_t>(remainder * kNanosecondsPerSecond / sampleRate_);
  }
  char* out = text;
  if (negative) *out++ = '-';
  out = std::to_chars(out, text + kPositionTimeSize, seconds).ptr;
  *out++ = '.';
  WriteFraction(nanoseconds, out);
  return static_cast<size_t>(out + kFractionDigits - text);
}

std::string PositionTime(int64_t position, int64_t sampleRate) {
  char text[kPositionTimeSize];
  return std::string(text, PositionTimeWriter(sampleRate).Write(position, text));
}

}  // namespace lxhost
