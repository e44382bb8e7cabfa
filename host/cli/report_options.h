// The report flags of a decoding subcommand: where the report goes, in
// which form, through which sink, and one flag for every report option bit
// of option word 1.
#pragma once

#include "host/report/report_output.h"

namespace CLI {
class App;
}

namespace lxhost {

void AddReportOptions(CLI::App& command, ReportArguments& arguments);

}  // namespace lxhost
