// How an analysis of a synthesized PLCA bus compares with the bus's ground
// truth: the transmissions whose node ID matches (found by start time,
// within a microsecond), the faults diagnosed with their first cycle (and
// node ID where the fault has one), and the diagnostics of no fault.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/analysis/plca_analysis.h"
#include "host/synth/plca_bus.h"

namespace lxhost::plca::testing {

struct TruthMatch {
  size_t transmissions = 0;
  size_t idsMatched = 0;
  std::vector<std::string> missedFaults;     // "kind from cycle C node N"
  std::vector<std::string> extraDiagnostics;  // texts of kinds no fault has
};

inline TruthMatch MatchTruth(const PlcaAnalysis& a, const synth::PlcaGroundTruth& truth) {
  TruthMatch m;
  std::map<int64_t, int> ids;  // start in microseconds -> node ID
  for (const Transmission& t : a.transmissions) ids[t.startPs / 1'000'000] = t.nodeId;
  for (const synth::TruthTransmission& t : truth.transmissions) {
    ++m.transmissions;
    const int expected = t.cycle ? t.nodeId : -1;
    for (int64_t us = t.startPs / 1'000'000 - 1; us <= t.startPs / 1'000'000 + 1; ++us)
      if (ids.count(us) && ids[us] == expected) {
        ++m.idsMatched;
        break;
      }
  }
  std::set<std::string> faultKinds;
  for (const synth::TruthFault& f : truth.faults) {
    faultKinds.insert(f.kind);
    bool found = false;
    for (const Diagnostic& d : a.diagnostics)
      found = found || (f.kind == DiagnosticName(d.kind) && d.firstCycle == f.firstCycle &&
                        (f.nodeId < 0 || d.nodeId == f.nodeId));
    if (!found)
      m.missedFaults.push_back(f.kind + " from cycle " + (f.firstCycle ? std::to_string(*f.firstCycle) : "-") +
                               " node " + std::to_string(f.nodeId));
  }
  for (const Diagnostic& d : a.diagnostics)
    if (!faultKinds.count(DiagnosticName(d.kind))) m.extraDiagnostics.push_back(d.text);
  return m;
}

}  // namespace lxhost::plca::testing
