// The packet report as a standalone HTML page, the way a bus engineer reads
// it: a heading that says what was decoded (file, channel, sample rate,
// range, duration) and the run's counts, each error count linked to its
// rows; then the table with every cell in the report's colours, the error
// rows marked out. The heading and the colour classes come before the table
// but depend on every row, so the table's rows wait in a spill file
// (report_spill.h) until the last row.
#pragma once

#include <memory>
#include <string>

#include "host/report/report_render.h"
#include "host/report/report_writer.h"

namespace lxhost {

// Throws HostError (FileCreate) when no spill file can be made in
// `spillDirectory`.
std::unique_ptr<ReportWriter> MakeHtmlWriter(const ReportView& view, const std::string& spillDirectory,
                                             ReportBytes out);

}  // namespace lxhost
