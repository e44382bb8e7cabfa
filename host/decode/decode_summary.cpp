#include "host/decode/decode_summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "decoder/item_codes.h"
#include "host/decode/item_walk.h"

namespace lxhost {

namespace {

using lx::item::ByteField;
using lx::item::Kind;

void CountFrameByte(uint32_t code, DecodeCounts& counts) {
  if (!lx::item::IsFieldFirst(code)) return;
  const auto field = static_cast<ByteField>(lx::item::SubKindOf(code));
  if (field == ByteField::FcsGood) ++counts.fcsGood;
  if (field == ByteField::FcsBad) ++counts.fcsBad;
}

}  // namespace

// A flushed frame is a run of code-group items: it is counted at its first;
// the marker of a misplaced group after its ESD or ESDBRS row is the same
// frame's.
// An ESD OK ends a frame when frame bytes come before its ESD (T, or the R of
// a PLCA burst frame); after the COMMIT of a burst that had no further frame
// it ends none. An ESD BRS that an ESD OK follows ended a burst frame, not a
// frame cut short.
DecodeCounts CountItems(const uint32_t* codes, size_t count) {
  DecodeCounts counts;
  Kind previous = Kind::Gap;
  bool bytesBeforeEsd = false;
  ItemWalk walk({codes, nullptr, count});
  for (size_t i = 0; i < count; ++i) {
    walk.Passed(i);
    const uint32_t code = codes[i];
    const Kind kind = lx::item::KindOf(code);
    switch (kind) {
      case Kind::EsdOk: counts.frames += bytesBeforeEsd; break;
      case Kind::EsdErr: ++counts.esdErr; break;
      case Kind::EsdBrs:
        if (i + 1 == count || lx::item::KindOf(codes[i + 1]) != Kind::EsdOk) ++counts.esdBrs;
        break;
      case Kind::Nit: ++counts.nit; break;
      case Kind::Beacon:
        if (code == lx::item::kBeaconFirst) ++counts.beacons;
        break;
      case Kind::FrameByte: CountFrameByte(code, counts); break;
      case Kind::CodeGroup:
        if (previous != Kind::CodeGroup && previous != Kind::EsdHb && previous != Kind::EsdBrs) ++counts.aborted;
        break;
      default: break;
    }
    if (kind != Kind::EsdHb && kind != Kind::EsdBrs) bytesBeforeEsd = kind == Kind::FrameByte;
    previous = kind;
  }
  return counts;
}

int64_t ChannelEdges(const Capture& capture, int channel, int64_t from, int64_t to) {
  const std::vector<Run>& runs = capture.Runs();
  if (runs.empty()) return 0;
  // Runs start at rising positions: the first run that may begin an edge
  // in the range is the first one at or after `from`, the first run's own
  // start being no edge.
  const auto first = std::lower_bound(runs.begin() + 1, runs.end(), from,
                                      [](const Run& run, int64_t position) { return run.start < position; });
  int64_t edges = 0;
  bool level = Level(first[-1].sample, channel);
  for (auto run = first; run != runs.end() && run->start < to; ++run) {
    const bool next = Level(run->sample, channel);
    edges += next != level;
    level = next;
  }
  return edges;
}

std::string FormatSummary(const DecodeCounts& c, const DecodeSpeed& s) {
  char text[512];
  int n = std::snprintf(text, sizeof text,
                        "%zu frames (%zu FCS good, %zu bad), %zu ESDERR, %zu ESDBRS, %zu NIT, "
                        "%zu BEACON, %zu aborted",
                        c.frames, c.fcsGood, c.fcsBad, c.esdErr, c.esdBrs, c.nit, c.beacons, c.aborted);
  if (n > 0 && s.decodeSeconds > 0 && static_cast<size_t>(n) < sizeof text) {
    const double edgesPerSecond = static_cast<double>(s.edges) / s.decodeSeconds;
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                  "; %.2f M edges in %.1f ms: %.0f M edges/s, %.1fx real time",
                  static_cast<double>(s.edges) / 1e6, s.decodeSeconds * 1e3, edgesPerSecond / 1e6,
                  s.captureSeconds / s.decodeSeconds);
  }
  return text;
}

}  // namespace lxhost
