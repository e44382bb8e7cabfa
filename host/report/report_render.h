// The host's views of a packet report: an aligned text table (with the
// report's colours as ANSI truecolor escapes when asked), CSV by RFC 4180,
// and a standalone HTML page (report_html.h). All three put a Time column,
// seconds from the capture start, beside the plug-in's Clock column, and
// can show only the rows of errors on the wire.
#pragma once

#include <string>
#include <string_view>

#include "host/report/decode_description.h"
#include "host/report/report_model.h"

namespace lxhost {

enum class ReportFormat { Text, Csv, Html, Raw };

// "text", "csv", "html" or "raw"; throws HostError (Usage) for anything else.
ReportFormat ParseReportFormat(const std::string& name);

// How a rendering shows the report.
struct ReportView {
  int64_t sampleRate = 0;   // of the Time column; 0: its cells read "-"
  bool onlyErrors = false;  // the error rows and the DATA rows of their frames (error_rows.h)
};

std::string RenderText(const Report& report, const ReportView& view, bool color);
std::string RenderCsv(const Report& report, const ReportView& view);

// The report in `format`; Raw gives `rawText` as the plug-in wrote it.
std::string RenderReport(const Report& report, std::string_view rawText, ReportFormat format, bool color,
                         const ReportView& view, const DecodeDescription& decoded);

}  // namespace lxhost
