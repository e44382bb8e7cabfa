// The PLCA schedule as a standalone SVG picture, the one an engineer would
// otherwise draw by hand: one row per cycle, time running right from the
// cycle's BEACON (black), each TO a slot (idle TOs grey, used ones in the
// colour of their node ID, labelled with it), transmissions with errors
// outlined red, rows where a diagnostic first showed marked with a red
// triangle and its kind, and a legend of node IDs and their addresses.
//
// Long captures: up to 64 rows; beyond that each row draws N consecutive
// cycles over one another (faint each, so that a slot that varies shows as
// a blur), N being the smallest that fits. From eight cycles on, cycles
// longer than four times the median run off the right edge, marked ">".
#pragma once

#include <string>

#include "host/analysis/plca_analysis.h"

namespace lxhost {

std::string PlcaScheduleSvg(const plca::PlcaAnalysis& analysis, const std::string& title);

}  // namespace lxhost
