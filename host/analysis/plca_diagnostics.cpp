// The diagnostics of a PLCA schedule, each with the first cycle and time at
// which it showed and how often:
//   duplicate_id        two source addresses in one TO across cycles, or a
//                       collision in it (code-group errors, ESDERR)
//   second_coordinator  a BEACON inside a TO, or a cycle of another TO count
//   node_count_too_small  the coordinator's cycles (of the most common TO
//                       count) have fewer TOs than --node-count
//   to_timer_mismatch   a start later in its TO than the tolerance allows
//   jabber              a transmission longer than 2 ms, or ESDJAB
//   plca_off            transmissions without any BEACON: CSMA/CD only
//   empty_cycle         a complete cycle without a transmission
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "host/analysis/plca_analysis.h"

#include "host/table_lookup.h"

namespace lxhost::plca {

namespace {

struct DiagnosticNameEntry {
  DiagnosticKind kind;
  const char* name;
};
constexpr std::array<DiagnosticNameEntry, 7> kDiagnosticNames{{
    {DiagnosticKind::DuplicateId, "duplicate_id"},
    {DiagnosticKind::SecondCoordinator, "second_coordinator"},
    {DiagnosticKind::NodeCountTooSmall, "node_count_too_small"},
    {DiagnosticKind::ToTimerMismatch, "to_timer_mismatch"},
    {DiagnosticKind::Jabber, "jabber"},
    {DiagnosticKind::PlcaOff, "plca_off"},
    {DiagnosticKind::EmptyCycle, "empty_cycle"},
}};

std::string Format(const char* format, double value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

double Us(int64_t ps) { return static_cast<double>(ps) / 1e6; }

// "1 transmission", "3 transmissions"
std::string Counted(size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Gathers occurrences per key (a node ID, -1, or a source address) and
// emits one diagnostic per key, in key order; a diagnostic's node ID,
// cycle and time are those of its first occurrence.
class Occurrences {
 public:
  void Add(int nodeId, const Transmission& t) { Add(nodeId, nodeId, t.cycle, t.startPs); }
  void Add(int nodeId, std::optional<size_t> cycle, int64_t ps) { Add(nodeId, nodeId, cycle, ps); }
  void Add(int64_t key, int nodeId, std::optional<size_t> cycle, int64_t ps) {
    Diagnostic& d = byKey_[key];
    if (d.count++ == 0) {
      d.nodeId = nodeId;
      d.firstCycle = cycle;
      d.firstPs = ps;
    }
  }
  template <typename TextOf>
  void Emit(DiagnosticKind kind, TextOf textOf, std::vector<Diagnostic>& out) {
    for (auto& [key, d] : byKey_) {
      d.kind = kind;
      d.text = textOf(key, d);
      out.push_back(d);
    }
  }

 private:
  std::map<int64_t, Diagnostic> byKey_;
};

bool Collided(const Transmission& t) { return t.codeGroupErrors > 0 || t.esdErr > 0; }

void DuplicateIds(const PlcaAnalysis& a, std::vector<Diagnostic>& out) {
  std::map<int, std::vector<uint64_t>> macs;
  std::map<int, size_t> collisions;
  Occurrences found;
  for (const Transmission& t : a.transmissions) {
    if (!t.cycle) continue;
    std::vector<uint64_t>& seen = macs[t.nodeId];
    bool another = false;
    for (uint64_t mac : t.sourceMacs) {
      if (std::find(seen.begin(), seen.end(), mac) != seen.end()) continue;
      another = another || !seen.empty();
      seen.push_back(mac);
    }
    if (Collided(t)) ++collisions[t.nodeId];
    if (another || Collided(t)) found.Add(t.nodeId, t);
  }
  found.Emit(DiagnosticKind::DuplicateId, [&](int64_t, const Diagnostic& d) {
    std::string text = "TO " + std::to_string(d.nodeId) + ":";
    const std::vector<uint64_t>& seen = macs[d.nodeId];
    if (seen.size() > 1) {
      text += " source addresses";
      for (uint64_t mac : seen) text += " " + MacText(mac);
    }
    if (collisions[d.nodeId])
      text += (seen.size() > 1 ? "; " : " ") + Counted(collisions[d.nodeId], "transmission") +
              " with code-group errors or ESDERR (a collision)";
    return text + ": two nodes with node ID " + std::to_string(d.nodeId);
  }, out);
}

int MostCommonTos(const PlcaAnalysis& a) {
  std::map<int, size_t> counts;
  for (const Cycle& c : a.cycles)
    if (c.lengthPs) ++counts[c.tos];
  int best = 0;
  size_t most = 0;
  for (const auto& [tos, n] : counts)
    if (n > most) best = tos, most = n;
  return best;
}

void SecondCoordinator(const PlcaAnalysis& a, int usualTos, std::vector<Diagnostic>& out) {
  Occurrences found;
  for (size_t i = 0; i + 1 < a.cycles.size(); ++i) {
    const Cycle& c = a.cycles[i];
    if (c.misplacedBeacon || c.tos != usualTos) found.Add(-1, i + 1, a.cycles[i + 1].beaconPs);
  }
  found.Emit(DiagnosticKind::SecondCoordinator, [&](int64_t, const Diagnostic& d) {
    return Counted(d.count, "BEACON") + " off the coordinator's cycle of " + std::to_string(usualTos) +
           " TOs (inside a TO, or after another TO count): a second coordinator (node ID 0 twice)";
  }, out);
}

void NodeCount(const PlcaAnalysis& a, int usualTos, std::vector<Diagnostic>& out) {
  if (!a.settings.nodeCount || usualTos >= *a.settings.nodeCount) return;
  const int expected = *a.settings.nodeCount;
  Occurrences found;
  for (const Cycle& c : a.cycles)
    if (c.lengthPs && c.tos == usualTos) found.Add(-1, c.index, c.beaconPs);
  found.Emit(DiagnosticKind::NodeCountTooSmall, [&](int64_t, const Diagnostic&) {
    return "the coordinator gives " + std::to_string(usualTos) + " TOs per cycle, " + std::to_string(expected) +
           " expected: nodes with ID " + std::to_string(usualTos) + " and above never get a TO";
  }, out);
}

// A node with another to_timer drifts against the others' TO count: it
// starts late in its TO, or early, in the TO before; after more idle TOs,
// in the next node's TO. Its occurrences go by its source address where
// the frames show one.
void ToTimer(const PlcaAnalysis& a, std::vector<Diagnostic>& out) {
  const int64_t tolerance = kToleranceBitTimes * kBitTimePs;
  const int64_t toPs = a.settings.toTimer * kBitTimePs;
  Occurrences found;
  std::map<int64_t, std::vector<int64_t>> ownTimers;  // bit times, from the idle TOs before the start
  std::map<int64_t, std::vector<int>> tos;
  for (const Transmission& t : a.transmissions) {
    if (!t.cycle || t.offsetPs <= tolerance) continue;
    const int64_t key = t.sourceMacs.empty() ? -1 - t.nodeId : static_cast<int64_t>(t.sourceMacs.front());
    found.Add(key, t.nodeId, t.cycle, t.startPs);
    if (std::find(tos[key].begin(), tos[key].end(), t.nodeId) == tos[key].end()) tos[key].push_back(t.nodeId);
    if (t.idleTosBefore > 0)
      ownTimers[key].push_back((t.idleTosBefore * toPs + t.offsetPs) / t.idleTosBefore / kBitTimePs);
  }
  found.Emit(DiagnosticKind::ToTimerMismatch, [&](int64_t key, const Diagnostic& d) {
    std::string where;
    for (int to : tos[key]) where += (where.empty() ? "" : " and ") + std::to_string(to);
    std::string text = Counted(d.count, "transmission") +
                       (key >= 0 ? " of " + MacText(static_cast<uint64_t>(key)) : std::string()) +
                       " start later than " + std::to_string(kToleranceBitTimes) + " BT into their TO (TO " + where +
                       ")";
    if (!ownTimers[key].empty())
      text += ": that node counts TOs of about " + std::to_string(MedianSpread(ownTimers[key]).median) + " BT, not " +
              std::to_string(a.settings.toTimer);
    return text;
  }, out);
}

void Jabber(const PlcaAnalysis& a, std::vector<Diagnostic>& out) {
  Occurrences found;
  std::map<int, int64_t> longest;
  for (const Transmission& t : a.transmissions) {
    if (t.endPs - t.startPs <= kJabberPs && t.jabber == 0) continue;
    found.Add(t.nodeId, t);
    longest[t.nodeId] = std::max(longest[t.nodeId], t.endPs - t.startPs);
  }
  found.Emit(DiagnosticKind::Jabber, [&](int64_t, const Diagnostic& d) {
    return Counted(d.count, "transmission") +
           Format(" longer than 2 ms or ended by ESDJAB (longest %.3f ms)", Us(longest[d.nodeId]) / 1000) +
           (d.nodeId >= 0 ? " in TO " + std::to_string(d.nodeId) : std::string());
  }, out);
}

void PlcaOff(const PlcaAnalysis& a, std::vector<Diagnostic>& out) {
  if (!a.cycles.empty() || a.transmissions.empty()) return;
  size_t collided = 0;
  for (const Transmission& t : a.transmissions) collided += Collided(t);
  Diagnostic d{DiagnosticKind::PlcaOff, std::nullopt, -1, a.transmissions.size(), a.transmissions.front().startPs,
               ""};
  d.text = "PLCA off: CSMA/CD only: no BEACON in " + Counted(a.transmissions.size(), "transmission") + "; " +
           std::to_string(collided) + " of them with code-group errors or ESDERR (collisions)";
  out.push_back(d);
}

void EmptyCycles(const PlcaAnalysis& a, std::vector<Diagnostic>& out) {
  Occurrences found;
  for (const Cycle& c : a.cycles)
    if (c.lengthPs && c.transmissions == 0) found.Add(-1, c.index, c.beaconPs);
  found.Emit(DiagnosticKind::EmptyCycle, [&](int64_t, const Diagnostic& d) {
    return Counted(d.count, "complete cycle") + " without any transmission";
  }, out);
}

}  // namespace

std::vector<Diagnostic> Diagnose(const PlcaAnalysis& a) {
  std::vector<Diagnostic> out;
  const int usualTos = MostCommonTos(a);
  DuplicateIds(a, out);
  SecondCoordinator(a, usualTos, out);
  NodeCount(a, usualTos, out);
  ToTimer(a, out);
  Jabber(a, out);
  PlcaOff(a, out);
  EmptyCycles(a, out);
  return out;
}

const char* DiagnosticName(DiagnosticKind kind) {
  const DiagnosticNameEntry* n = FindBy(kDiagnosticNames, &DiagnosticNameEntry::kind, kind);
  return n ? n->name : "unknown";
}

}  // namespace lxhost::plca
