#include "host/output/plca_text.h"

#include "host/text/format_text.h"

namespace lxhost {

namespace {

using namespace plca;

double Us(int64_t ps) { return static_cast<double>(ps) / 1e6; }

const char* Plural(size_t n) { return n == 1 ? "" : "s"; }

std::string CycleLines(const PlcaAnalysis& a) {
  std::string out = FormatText("PLCA cycles: %zu (to_timer %d BT", a.cycles.size(), a.settings.toTimer);
  if (a.settings.nodeCount) out += FormatText(", node count %d expected", *a.settings.nodeCount);
  out += ")\n";
  if (a.cycleLengthPs) {
    const Spread& l = *a.cycleLengthPs;
    const Spread& t = *a.tosPerCycle;
    out += FormatText("  cycle length   min %.3f us, median %.3f us, max %.3f us\n", Us(l.min), Us(l.median), Us(l.max));
    out += FormatText("  TOs per cycle  min %lld, median %lld, max %lld (the coordinator's node count)\n",
                  static_cast<long long>(t.min), static_cast<long long>(t.median), static_cast<long long>(t.max));
    out += FormatText("  empty cycles   %zu\n", a.emptyCycles);
  }
  if (a.singleBeacons)
    out += FormatText("  %zu run%s of N that open no cycle (a lone N, or N the line did not fall quiet after)\n",
                  a.singleBeacons, Plural(a.singleBeacons));
  if (a.beforeFirstBeacon)
    out += FormatText("  %zu transmission%s before the first BEACON (the capture starts mid-cycle): not placed\n",
                  a.beforeFirstBeacon, Plural(a.beforeFirstBeacon));
  if (!a.cycles.empty()) {
    const Cycle& last = a.cycles.back();
    out += FormatText("  cycle %zu is open: the range ends %.3f us after its BEACON, before the next one\n", last.index,
                  Us(a.rangeEndPs - last.beaconPs));
  }
  const BurstBreaches& b = a.bursts;
  if (b.overCount)
    out += FormatText("  %zu transmission%s carry more than the %d frame%s that --burst-count %d allows (first in TO %d)\n",
                  b.overCount, Plural(b.overCount), a.settings.burstCount + 1,
                  Plural(static_cast<size_t>(a.settings.burstCount) + 1), a.settings.burstCount, b.nodeId);
  if (b.overTimer)
    out += FormatText("  %zu burst%s wait longer than --burst-timer %d BT between frames\n", b.overTimer, Plural(b.overTimer),
                  a.settings.burstTimer);
  for (const Transmission& t : a.transmissions)
    if (t.cut) out += FormatText("  the range ends inside a transmission that began at %.3f us\n", Us(t.startPs));
  return out;
}

std::string NodeLines(const PlcaAnalysis& a) {
  if (a.nodes.empty()) return "";
  std::string out = FormatText("\n%-4s %-11s %-8s %-8s %-10s %-6s %-7s %-7s %-27s %s\n", "node", "cycles", "tx", "frames",
                           "bytes", "bad", "burst", "share", "latency us min/med/max", "source addresses");
  for (const NodeSummary& n : a.nodes) {
    std::string macs;
    for (uint64_t mac : n.macs) macs += (macs.empty() ? "" : " ") + MacText(mac);
    const std::string cycles = std::to_string(n.firstCycle) + "-" + std::to_string(n.lastCycle);
    out += FormatText("%-4d %-11s %-8zu %-8lld %-10lld %-6lld %-7lld %6.2f%% %8.3f/%8.3f/%8.3f  %s\n", n.nodeId,
                  cycles.c_str(), n.transmissions, static_cast<long long>(n.frames), static_cast<long long>(n.bytes),
                  static_cast<long long>(n.badFrames), static_cast<long long>(n.burstFrames), n.busShare * 100,
                  Us(n.latencyPs.min), Us(n.latencyPs.median), Us(n.latencyPs.max),
                  macs.empty() ? "-" : macs.c_str());
  }
  return out;
}

std::string DiagnosticLines(const PlcaAnalysis& a) {
  if (a.diagnostics.empty()) return "\nno diagnostics: the schedule is that of one coordinator and well-configured nodes\n";
  std::string out = "\ndiagnostics:\n";
  for (const Diagnostic& d : a.diagnostics) {
    out += FormatText("  %-20s", DiagnosticName(d.kind));
    if (d.firstCycle)
      out += FormatText(" first in cycle %zu at %.3f us", *d.firstCycle, Us(d.firstPs));
    else
      out += FormatText(" first at %.3f us", Us(d.firstPs));
    out += FormatText(", count %zu: %s\n", d.count, d.text.c_str());
  }
  return out;
}

}  // namespace

std::string PlcaSummaryText(const PlcaAnalysis& a) {
  if (a.cycles.empty() && a.transmissions.empty()) return "no activity on the line in the decoded range\n";
  return CycleLines(a) + NodeLines(a) + DiagnosticLines(a);
}

}  // namespace lxhost
