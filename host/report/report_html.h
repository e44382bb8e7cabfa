// The packet report as a standalone HTML page, the way a bus engineer reads
// it: a heading that says what was decoded (file, channel, sample rate,
// range, duration) and the run's counts, each error count linked to its
// rows; then the table with every cell in the report's colours, the error
// rows marked out.
#pragma once

#include <string>

#include "host/report/decode_description.h"
#include "host/report/report_model.h"
#include "host/report/report_render.h"

namespace lxhost {

std::string RenderHtml(const Report& report, const ReportView& view, const DecodeDescription& decoded);

}  // namespace lxhost
