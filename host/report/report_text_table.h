// The packet report as an aligned text table, each column as wide as its
// widest cell among the rows shown, with the report's colours as ANSI
// truecolor escapes when asked. The widths are known only after the last
// row, so the rows shown wait in a spill file (report_spill.h) and the
// table is written from it at the end.
#pragma once

#include <memory>
#include <string>

#include "host/report/report_render.h"
#include "host/report/report_writer.h"

namespace lxhost {

// `spillDirectory`: where the rows wait. Throws HostError (FileCreate)
// when no spill file can be made there.
std::unique_ptr<ReportWriter> MakeTextTableWriter(const ReportView& view, bool color,
                                                  const std::string& spillDirectory, ReportBytes out);

}  // namespace lxhost
