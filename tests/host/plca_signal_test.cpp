// The bursts of an analog capture go to the node ID of the BEACON or
// transmission they overlap most.
#include <gtest/gtest.h>

#include "host/analysis/plca_signal.h"

namespace {

using lxhost::BurstSignal;
using namespace lxhost::plca;

constexpr int64_t kRate = 1'000'000'000;  // a sample is 1000 ps
constexpr int64_t kNs = 1000;             // ps

BurstSignal BurstNs(int64_t startNs, int64_t endNs) {
  BurstSignal b;
  b.start = startNs, b.end = endNs;
  b.sender = "unset";
  return b;
}

Transmission TransmissionNs(int nodeId, int64_t startNs, int64_t endNs, std::vector<uint64_t> macs = {}) {
  Transmission t;
  t.nodeId = nodeId;
  if (nodeId >= 0) t.cycle = 0;
  t.startPs = startNs * kNs, t.endPs = endNs * kNs;
  t.sourceMacs = std::move(macs);
  return t;
}

TEST(PlcaSignalTest, BurstsTakeTheNodeIdOfTheActivityTheyOverlapMost) {
  PlcaAnalysis a;
  a.rangeStartPs = 0;
  a.rangeEndPs = 100'000 * kNs;
  Cycle c;
  c.beaconPs = 10'000 * kNs, c.beaconEndPs = 12'000 * kNs;
  a.cycles.push_back(c);
  a.transmissions = {TransmissionNs(-1, 1'000, 5'000, {0x020000000009}), TransmissionNs(-1, 6'000, 7'000),
                     TransmissionNs(2, 20'000, 30'000), TransmissionNs(3, 30'100, 40'000)};
  std::vector<BurstSignal> bursts{
      BurstNs(1'100, 4'900),    // before the first BEACON: its source address
      BurstNs(6'100, 6'900),    // neither a node ID nor an address
      BurstNs(9'800, 11'900),   // the BEACON's edges start before its first N item
      BurstNs(15'000, 16'000),  // no items
      BurstNs(20'300, 30'200),  // over the end of node 2's into node 3's: node 2's is most of it
      BurstNs(30'250, 39'800),
      BurstNs(100'500, 101'000)};  // after the range
  lxhost::AssignSendersByNode(bursts, a, kRate);
  std::vector<std::string> senders;
  for (const BurstSignal& b : bursts) senders.push_back(b.sender);
  EXPECT_EQ(senders, (std::vector<std::string>{"02:00:00:00:00:09", "no node ID", "node 0", "no items", "node 2",
                                               "node 3"}));
}

}  // namespace
