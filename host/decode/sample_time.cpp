#include "host/decode/sample_time.h"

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

}  // namespace lxhost
