// The host's views of a packet report: an aligned text table (with the
// report's colours as ANSI truecolor escapes when asked), CSV by RFC 4180,
// and a standalone HTML page that shows every cell in its colours.
#pragma once

#include <string>
#include <string_view>

#include "host/report/report_model.h"

namespace lxhost {

enum class ReportFormat { Text, Csv, Html, Raw };

// "text", "csv", "html" or "raw"; throws HostError (Usage) for anything else.
ReportFormat ParseReportFormat(const std::string& name);

std::string RenderText(const Report& report, bool color);
std::string RenderCsv(const Report& report);
std::string RenderHtml(const Report& report, const std::string& title);

// The report in `format`; Raw gives `rawText` as the plug-in wrote it.
std::string RenderReport(const Report& report, std::string_view rawText, ReportFormat format, bool color,
                         const std::string& title);

}  // namespace lxhost
