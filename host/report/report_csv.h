// The packet report as CSV by RFC 4180, with a Time column beside Clock;
// each row is written as it comes.
#pragma once

#include <memory>

#include "host/report/report_render.h"
#include "host/report/report_writer.h"

namespace lxhost {

std::unique_ptr<ReportWriter> MakeCsvWriter(const ReportView& view, ReportBytes out);

}  // namespace lxhost
