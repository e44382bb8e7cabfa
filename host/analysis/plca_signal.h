// Signal quality per PLCA node ID: the bursts of an analog capture
// (signal_quality.h) grouped by the node ID of the activity each one is,
// in place of the source address.
//
// A burst is the BEACON or the transmission of the schedule it overlaps
// most (within a code group either side). BEACONs count for node 0, the
// coordinator; a transmission without a node ID (before the first BEACON,
// or without PLCA) counts for its first source address, or "no node ID";
// a burst the decoder wrote no items for counts as "no items". Bursts
// outside the decoded range are left out.
#pragma once

#include <string>
#include <vector>

#include "host/analysis/plca_analysis.h"
#include "host/analysis/signal_quality.h"

namespace lxhost {

// "node 3"
std::string NodeSignalName(int nodeId);

// Sets each burst's sender as above and removes the bursts outside the
// analysis's range. `sampleRate`: of the burst positions.
void AssignSendersByNode(std::vector<BurstSignal>& bursts, const plca::PlcaAnalysis& analysis, int64_t sampleRate);

// The report of measured bursts by node ID, the nodes in ascending order.
SignalReport SummarizeByNode(std::vector<BurstSignal> bursts, const std::string& channel, int64_t sampleRate,
                             const std::string& unit, const ComparatorLevels& levels,
                             const plca::PlcaAnalysis& analysis);

}  // namespace lxhost
