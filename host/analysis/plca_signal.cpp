#include "host/analysis/plca_signal.h"

#include <algorithm>
#include <utility>

namespace lxhost {

namespace {

constexpr int64_t kPsPerSecond = 1'000'000'000'000;
constexpr int64_t kSlackPs = 400'000;  // a code group: items and edges need not start together
constexpr char kNoNodeId[] = "no node ID";
constexpr char kNoItems[] = "no items";

struct Activity {
  int64_t startPs, endPs;
  std::string sender;
};

std::string TransmissionSender(const plca::Transmission& t) {
  if (t.nodeId >= 0) return NodeSignalName(t.nodeId);
  return t.sourceMacs.empty() ? kNoNodeId : plca::MacText(t.sourceMacs.front());
}

// The BEACONs and transmissions, by start.
std::vector<Activity> Activities(const plca::PlcaAnalysis& a) {
  std::vector<Activity> list;
  for (const plca::Cycle& c : a.cycles) list.push_back({c.beaconPs, c.beaconEndPs, NodeSignalName(0)});
  for (const plca::Transmission& t : a.transmissions) list.push_back({t.startPs, t.endPs, TransmissionSender(t)});
  std::stable_sort(list.begin(), list.end(), [](const Activity& x, const Activity& y) { return x.startPs < y.startPs; });
  return list;
}

int64_t Ps(int64_t position, int64_t sampleRate) {
  return static_cast<int64_t>(static_cast<__int128>(position) * kPsPerSecond / sampleRate);
}

}  // namespace

std::string NodeSignalName(int nodeId) { return "node " + std::to_string(nodeId); }

void AssignSendersByNode(std::vector<BurstSignal>& bursts, const plca::PlcaAnalysis& analysis, int64_t sampleRate) {
  const std::vector<Activity> activities = Activities(analysis);
  auto outside = [&](const BurstSignal& b) {
    return Ps(b.end, sampleRate) < analysis.rangeStartPs - kSlackPs ||
           Ps(b.start, sampleRate) > analysis.rangeEndPs + kSlackPs;
  };
  bursts.erase(std::remove_if(bursts.begin(), bursts.end(), outside), bursts.end());
  size_t first = 0;  // activities before it end before the current burst
  for (BurstSignal& burst : bursts) {
    const int64_t startPs = Ps(burst.start, sampleRate), endPs = Ps(burst.end, sampleRate);
    while (first < activities.size() && activities[first].endPs + kSlackPs < startPs) ++first;
    int64_t best = -1;
    burst.sender = kNoItems;
    for (size_t i = first; i < activities.size() && activities[i].startPs - kSlackPs <= endPs; ++i) {
      const int64_t overlap = std::min(endPs, activities[i].endPs + kSlackPs) -
                              std::max(startPs, activities[i].startPs - kSlackPs);
      if (overlap < 0 || overlap <= best) continue;
      best = overlap;
      burst.sender = activities[i].sender;
    }
  }
}

SignalReport SummarizeByNode(std::vector<BurstSignal> bursts, const std::string& channel, int64_t sampleRate,
                             const std::string& unit, const ComparatorLevels& levels,
                             const plca::PlcaAnalysis& analysis) {
  AssignSendersByNode(bursts, analysis, sampleRate);
  std::vector<std::string> order{NodeSignalName(0)};  // the BEACONs' node, with or without a row of its own
  for (const plca::NodeSummary& n : analysis.nodes)  // by node ID
    if (n.nodeId != 0) order.push_back(NodeSignalName(n.nodeId));
  return SummarizeSenders(std::move(bursts), channel, sampleRate, unit, levels, order);
}

}  // namespace lxhost
