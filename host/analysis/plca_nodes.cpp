// The node table: per node ID, what its transmissions carried.
#include <algorithm>
#include <cstdio>
#include <map>

#include "host/analysis/plca_analysis.h"

namespace lxhost::plca {

std::vector<NodeSummary> NodeTable(const PlcaAnalysis& a) {
  std::map<int, NodeSummary> nodes;
  std::map<int, std::vector<int64_t>> latencies;
  std::map<int, int64_t> busyPs;
  for (const Transmission& t : a.transmissions) {
    if (!t.cycle) continue;
    NodeSummary& n = nodes[t.nodeId];
    if (n.transmissions == 0) n.firstCycle = *t.cycle;
    n.lastCycle = *t.cycle;
    n.nodeId = t.nodeId;
    for (uint64_t mac : t.sourceMacs)
      if (std::find(n.macs.begin(), n.macs.end(), mac) == n.macs.end()) n.macs.push_back(mac);
    ++n.transmissions;
    n.frames += t.frames;
    n.bytes += t.bytes;
    n.badFrames += t.badFrames;
    n.burstFrames += std::max(0, t.frames - 1);
    latencies[t.nodeId].push_back(t.startPs - a.cycles[*t.cycle].beaconPs);
    busyPs[t.nodeId] += t.endPs - t.startPs;
  }
  const int64_t spanPs = a.cycles.empty() ? 0 : a.rangeEndPs - a.cycles.front().beaconPs;
  std::vector<NodeSummary> table;
  for (auto& [id, n] : nodes) {
    n.latencyPs = MedianSpread(latencies[id]);
    n.busShare = spanPs > 0 ? static_cast<double>(busyPs[id]) / static_cast<double>(spanPs) : 0;
    table.push_back(std::move(n));
  }
  return table;
}

std::string MacText(uint64_t mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>(mac >> 40) & 0xFF,
                static_cast<unsigned>(mac >> 32) & 0xFF, static_cast<unsigned>(mac >> 24) & 0xFF,
                static_cast<unsigned>(mac >> 16) & 0xFF, static_cast<unsigned>(mac >> 8) & 0xFF,
                static_cast<unsigned>(mac) & 0xFF);
  return text;
}

}  // namespace lxhost::plca
