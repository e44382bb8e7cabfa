// The host's views of a packet report: an aligned text table (with the
// report's colours as ANSI truecolor escapes when asked), CSV by RFC 4180,
// a standalone HTML page, and the plug-in's raw text. The first three put
// a Time column, seconds from the capture start, beside the plug-in's
// Clock column, and can show only the rows of errors on the wire.
#pragma once

#include <string>
#include <string_view>

#include "host/report/decode_description.h"

namespace lxhost {

enum class ReportFormat { Text, Csv, Html, Raw };

// "text", "csv", "html" or "raw"; throws HostError (Usage) for anything else.
ReportFormat ParseReportFormat(const std::string& name);

// How a rendering shows the report.
struct ReportView {
  int64_t sampleRate = 0;   // of the Time column; 0: its cells read "-"
  bool onlyErrors = false;  // the error rows and the DATA rows of their frames (error_rows.h)
};

// The whole report `text` in `format`, rendered through ReportStream
// (report_stream.h), whose spill file goes in `spillDirectory`. Throws
// HostError for a malformed text.
std::string RenderReport(std::string_view text, ReportFormat format, bool color, const ReportView& view,
                         const DecodeDescription& decoded, const std::string& spillDirectory);

}  // namespace lxhost
