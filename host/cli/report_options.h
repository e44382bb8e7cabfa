// The report flags of `lxhost decode`: where the report goes, in which
// form, and through which sink. The report option bits themselves are the
// decode command's option-word flags (--show-sync, --hide-beacon, ...).
#pragma once

#include "host/report/report_output.h"

namespace CLI {
class App;
}

namespace lxhost {

void AddReportOptions(CLI::App& command, ReportArguments& arguments);

}  // namespace lxhost
