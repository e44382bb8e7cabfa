#include "host/output/svg_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "decoder/item_codes.h"
#include "host/decode/sample_time.h"
#include "host/error.h"

namespace lxhost {

namespace {

[[noreturn]] void BadWindow(const std::string& text, const std::string& why) {
  throw HostError(ErrorKind::Usage, "--window " + text + ": " + why +
                                        " (expected START:END, each a sample position or a "
                                        "time such as 12.5us)");
}

int64_t ParseBound(const std::string& whole, const std::string& part, int64_t sampleRate) {
  int64_t position = 0;
  std::string why;
  if (!ParseSamplePosition(part, sampleRate, &position, &why)) BadWindow(whole, why);
  return position;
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

bool ShowsLabel(const SvgWindow& window, const WaveformLabel& label) {
  const int64_t end = std::max(label.end, label.position + 1);
  return end > window.start && label.position < window.end;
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
