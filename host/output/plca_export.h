// The PLCA analysis for other tools: one JSON document, or four CSV tables
// (cycles, transmissions, nodes, diagnostics) with the same field names.
// Times are seconds from the capture start; a missing value is null in
// JSON and empty in CSV.
//
//   {"settings": {...}, "cycles": [{"index", "beacon_s", "length_s", "tos", ...}],
//    "transmissions": [{"cycle", "node_id", "start_s", "end_s", "src_mac", "frames", ...}],
//    "nodes": [{"node_id", "macs", "frames", "bytes", "latency_s": {"min", "median", "max"}, ...}],
//    "diagnostics": [{"kind", "first_cycle", "node_id", "count", "text", ...}],
//    "signal": {"unit", "threshold", "bus_median_amplitude", "nodes": [{"group", "amplitude", ...}],
//               "outliers"}}          of an analog capture only (plca_signal.h)
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/analysis/plca_analysis.h"
#include "host/analysis/signal_quality.h"

namespace lxhost {

// `signal`: the signal quality per node ID of an analog capture, if any.
std::string PlcaJson(const plca::PlcaAnalysis& analysis, const SignalReport* signal = nullptr);

// The CSV tables' file names, in the order PlcaCsvTables gives them.
constexpr const char* kPlcaCsvNames[] = {"cycles.csv", "transmissions.csv", "nodes.csv", "diagnostics.csv"};

// {file name, content} for each of kPlcaCsvNames.
std::vector<std::pair<std::string, std::string>> PlcaCsvTables(const plca::PlcaAnalysis& analysis);

}  // namespace lxhost
