// The PLCA schedule: every BEACON run of two or more N opens a cycle; TO 0
// begins where the BEACON ends; an idle TO lasts to_timer; a used TO lasts
// until its transmission ends, and the next TO begins there. A
// transmission's node ID is the TO it starts in.
#include <algorithm>
#include <map>
#include <optional>

#include "host/analysis/plca_analysis.h"

namespace lxhost::plca {

namespace {

using Kind = BusActivity::Kind;

// The TO count from `fromPs` to `toPs` when every TO in between is idle,
// and how far `toPs` lies past the last boundary (from -tolerance up).
struct IdleSpan {
  int tos = 0;
  int64_t remainderPs = 0;
};

IdleSpan IdleTos(int64_t fromPs, int64_t toPs, int64_t toTimerPs) {
  const int64_t tolerance = kToleranceBitTimes * kBitTimePs;
  const int64_t span = std::max<int64_t>(0, toPs - fromPs);
  IdleSpan idle;
  idle.tos = static_cast<int>((span + tolerance) / toTimerPs);
  idle.remainderPs = span - idle.tos * toTimerPs;
  return idle;
}

Transmission FromActivity(const BusActivity& a) {
  Transmission t;
  t.startPs = a.startPs;
  t.endPs = a.endPs;
  t.cut = a.cut;
  t.endKnown = a.endKnown;
  t.frames = a.frames;
  t.badFrames = a.badFrames;
  t.bytes = a.bytes;
  t.codeGroupErrors = a.codeGroupErrors;
  t.esdErr = a.esdErr;
  t.jabber = a.jabber;
  t.maxBurstGapPs = a.maxBurstGapPs;
  for (uint64_t mac : a.sourceMacs)
    if (std::find(t.sourceMacs.begin(), t.sourceMacs.end(), mac) == t.sourceMacs.end()) t.sourceMacs.push_back(mac);
  return t;
}

class ScheduleBuilder {
 public:
  ScheduleBuilder(PlcaAnalysis& out) : out_(out), toTimerPs_(out.settings.toTimer * kBitTimePs) {}

  void Take(const BusActivity& a) {
    // Where the burst before `a` really ended is not known: for now it went
    // on to shortly before `a`, and `a` is in the TO after it (see
    // FillUncertainGaps).
    if (uncertainEnd_) {
      toStartPs_ = std::max(toStartPs_, a.startPs);
      if (cycle_ && !uncertainFrom_.back()) uncertainFrom_.back() = out_.transmissions.size();
    }
    uncertainEnd_ = a.kind == Kind::Transmission && !a.endKnown;
    if (a.kind == Kind::Beacon)
      TakeBeacon(a);
    else
      TakeTransmission(a);
  }

  void Finish() {
    if (!cycle_) return;
    // The range ended inside the last cycle: the TOs seen so far.
    Cycle& c = out_.cycles.back();
    c.tos = nextTo_ + IdleTos(toStartPs_, out_.rangeEndPs, toTimerPs_).tos;
    FillUncertainGaps();
  }

  // A cycle with a burst of unknown end is short of the coordinator's TO
  // count by the idle TOs hidden in that burst's tail: they go there, and
  // the node IDs after it move up.
  void FillUncertainGaps() {
    std::map<int, size_t> counts;
    for (size_t i = 0; i < out_.cycles.size(); ++i)
      if (out_.cycles[i].lengthPs && !uncertainFrom_[i]) ++counts[out_.cycles[i].tos];
    if (counts.empty()) return;
    const int usual = std::max_element(counts.begin(), counts.end(), [](const auto& x, const auto& y) {
                        return x.second < y.second;
                      })->first;
    for (size_t i = 0; i < out_.cycles.size(); ++i) {
      Cycle& c = out_.cycles[i];
      if (!c.lengthPs || !uncertainFrom_[i] || c.tos >= usual) continue;
      const int missing = usual - c.tos;
      c.tos = usual;
      for (size_t k = *uncertainFrom_[i]; k < out_.transmissions.size() && out_.transmissions[k].cycle == i; ++k)
        out_.transmissions[k].nodeId += missing;
      if (*uncertainFrom_[i] < out_.transmissions.size() && out_.transmissions[*uncertainFrom_[i]].cycle == i)
        out_.transmissions[*uncertainFrom_[i]].idleTosBefore += missing;
    }
  }

 private:
  void TakeBeacon(const BusActivity& a) {
    if (cycle_) CloseCycle(a.startPs);
    Cycle c;
    c.index = out_.cycles.size();
    c.beaconPs = a.startPs;
    c.beaconEndPs = a.endPs;
    out_.cycles.push_back(c);
    uncertainFrom_.emplace_back();
    cycle_ = true;
    nextTo_ = 0;
    toStartPs_ = a.endPs;
  }

  void CloseCycle(int64_t nextBeaconPs) {
    Cycle& c = out_.cycles.back();
    c.lengthPs = nextBeaconPs - c.beaconPs;
    const IdleSpan idle = IdleTos(toStartPs_, nextBeaconPs, toTimerPs_);
    c.tos = nextTo_ + idle.tos;
    const int64_t tolerance = kToleranceBitTimes * kBitTimePs;
    c.misplacedBeacon = nextBeaconPs < toStartPs_ || idle.remainderPs > tolerance;
  }

  void TakeTransmission(const BusActivity& a) {
    Transmission t = FromActivity(a);
    if (!cycle_) {
      ++out_.beforeFirstBeacon;
    } else {
      const IdleSpan idle = IdleTos(toStartPs_, a.startPs, toTimerPs_);
      t.cycle = out_.cycles.back().index;
      t.nodeId = nextTo_ + idle.tos;
      t.idleTosBefore = idle.tos;
      t.offsetPs = idle.remainderPs;
      nextTo_ = t.nodeId + 1;
      toStartPs_ = std::max(toStartPs_, a.endPs);
      ++out_.cycles.back().transmissions;
    }
    out_.transmissions.push_back(std::move(t));
  }

  PlcaAnalysis& out_;
  int64_t toTimerPs_;
  bool cycle_ = false;
  int nextTo_ = 0;          // the TO that begins at toStartPs_
  int64_t toStartPs_ = 0;
  bool uncertainEnd_ = false;
  // Per cycle: the first transmission after a burst of unknown end (the
  // transmission count when the cycle's BEACON came first).
  std::vector<std::optional<size_t>> uncertainFrom_;
};

Spread SpreadOf(std::vector<int64_t> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

void CycleFigures(PlcaAnalysis& a) {
  std::vector<int64_t> lengths, tos;
  for (const Cycle& c : a.cycles) {
    if (!c.lengthPs) continue;
    lengths.push_back(*c.lengthPs);
    tos.push_back(c.tos);
    if (c.transmissions == 0) ++a.emptyCycles;
  }
  if (lengths.empty()) return;
  a.cycleLengthPs = SpreadOf(lengths);
  a.tosPerCycle = SpreadOf(tos);
}

void BurstFigures(PlcaAnalysis& a) {
  BurstBreaches& b = a.bursts;
  for (const Transmission& t : a.transmissions) {
    const bool overCount = t.frames > a.settings.burstCount + 1;
    const bool overTimer = t.maxBurstGapPs > a.settings.burstTimer * kBitTimePs;
    if ((overCount || overTimer) && b.overCount + b.overTimer == 0) {
      b.firstCycle = t.cycle;
      b.nodeId = t.nodeId;
    }
    b.overCount += overCount;
    b.overTimer += overTimer;
  }
}

}  // namespace

Spread MedianSpread(std::vector<int64_t> values) { return SpreadOf(std::move(values)); }

PlcaAnalysis AnalyzeActivities(const std::vector<BusActivity>& activities, int64_t rangeStartPs,
                               int64_t rangeEndPs, const PlcaSettings& settings) {
  PlcaAnalysis a;
  a.settings = settings;
  a.rangeStartPs = rangeStartPs;
  a.rangeEndPs = rangeEndPs;
  ScheduleBuilder schedule(a);
  for (const BusActivity& activity : activities) schedule.Take(activity);
  schedule.Finish();
  CycleFigures(a);
  BurstFigures(a);
  a.nodes = NodeTable(a);
  a.diagnostics = Diagnose(a);
  return a;
}

PlcaAnalysis AnalyzePlca(const uint32_t* codes, const int64_t* positions, size_t count, int64_t sampleRate,
                         const PlcaSettings& settings) {
  size_t singleBeacons = 0;
  const std::vector<BusActivity> activities = BusActivities(codes, positions, count, sampleRate, &singleBeacons);
  auto ps = [&](int64_t position) {
    return sampleRate > 0 ? static_cast<int64_t>(static_cast<__int128>(position) * 1'000'000'000'000 / sampleRate) : 0;
  };
  const int64_t startPs = count ? ps(positions[0]) : 0;
  const int64_t endPs = count ? ps(positions[count - 1]) : 0;
  PlcaAnalysis a = AnalyzeActivities(activities, startPs, endPs, settings);
  a.singleBeacons = singleBeacons;
  return a;
}

}  // namespace lxhost::plca
