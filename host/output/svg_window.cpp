#include "host/output/svg_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "decoder/item_codes.h"
#include "host/error.h"

namespace lxhost {

namespace {

struct TimeUnit {
  const char* suffix;
  double seconds;
};
// Longer suffixes first, so that "ms" is not read as "s".
constexpr TimeUnit kTimeUnits[] = {
    {"ns", 1e-9}, {"us", 1e-6}, {"\xC2\xB5s", 1e-6}, {"ms", 1e-3}, {"s", 1.0},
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

[[noreturn]] void BadWindow(const std::string& text, const std::string& why) {
  throw HostError(ErrorKind::Usage, "--window " + text + ": " + why +
                                        " (expected START:END, each a sample position or a "
                                        "time such as 12.5us)");
}

int64_t ParseBound(const std::string& whole, const std::string& part, int64_t sampleRate) {
  const std::string bound = Trimmed(part);
  if (bound.empty()) BadWindow(whole, "a bound is missing");
  for (const TimeUnit& unit : kTimeUnits) {
    if (!EndsWith(bound, unit.suffix)) continue;
    const std::string number = Trimmed(bound.substr(0, bound.size() - std::char_traits<char>::length(unit.suffix)));
    char* stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    if (number.empty() || *stop != '\0' || !std::isfinite(value) || value < 0)
      BadWindow(whole, "'" + bound + "' is not a time");
    if (sampleRate <= 0) BadWindow(whole, "a time needs the capture's sample rate");
    return static_cast<int64_t>(std::llround(value * unit.seconds * static_cast<double>(sampleRate)));
  }
  char* stop = nullptr;
  const long long value = std::strtoll(bound.c_str(), &stop, 10);
  if (*stop != '\0' || value < 0) BadWindow(whole, "'" + bound + "' is not a sample position");
  return value;
}

bool IsBurstStart(uint32_t code) {
  const auto kind = lx::item::KindOf(code);
  return kind == lx::item::Kind::Commit || kind == lx::item::Kind::Ssd;
}

SvgWindow WithMargin(int64_t start, int64_t end) {
  const int64_t margin = std::max<int64_t>((end - start) / 20, 1);
  return {std::max<int64_t>(start - margin, 0), end + margin};
}

}  // namespace

SvgWindow ParseSvgWindow(const std::string& text, int64_t sampleRate) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    BadWindow(text, "one ':' between START and END expected");
  SvgWindow window{ParseBound(text, text.substr(0, colon), sampleRate),
                   ParseBound(text, text.substr(colon + 1), sampleRate)};
  if (window.end <= window.start) BadWindow(text, "END must come after START");
  return window;
}

SvgWindow FirstFrameWindow(const ItemSpan& items, int64_t captureEnd) {
  const uint32_t* codes = items.codes;
  const int64_t* positions = items.positions;
  const size_t n = items.count;
  size_t frameByte = 0;
  while (frameByte < n && lx::item::KindOf(codes[frameByte]) != lx::item::Kind::FrameByte) ++frameByte;
  size_t first = 0;
  if (frameByte < n) {
    first = frameByte;
    while (first > 0 && IsBurstStart(codes[first - 1])) --first;
  } else {
    while (first < n && codes[first] == lx::item::kGap) ++first;
    if (first == n) return {0, std::max<int64_t>(captureEnd, 1)};
  }
  size_t last = first;
  while (last + 1 < n && codes[last] != lx::item::kGap) ++last;
  const int64_t end = last > first ? positions[last] : positions[first] + 1;
  return WithMargin(positions[first], end);
}

}  // namespace lxhost
