// The PLCA analysis as text for the terminal: a summary of the cycles, the
// node table and the diagnostics.
#pragma once

#include <string>

#include "host/analysis/plca_analysis.h"

namespace lxhost {

std::string PlcaSummaryText(const plca::PlcaAnalysis& analysis);

}  // namespace lxhost
