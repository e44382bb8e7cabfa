#include "host/report/report_render.h"

#include "host/error.h"
#include "host/report/report_stream.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

struct FormatName {
  ReportFormat format;
  const char* name;
};
constexpr FormatName kFormatNames[] = {
    {ReportFormat::Text, "text"}, {ReportFormat::Csv, "csv"}, {ReportFormat::Html, "html"}, {ReportFormat::Raw, "raw"}};

}  // namespace

ReportFormat ParseReportFormat(const std::string& name) {
  if (const FormatName* row = FindBy(kFormatNames, &FormatName::name, name)) return row->format;
  throw HostError(ErrorKind::Usage, "report format \"" + name + "\": expected text, csv, html or raw");
}

std::string RenderReport(std::string_view text, ReportFormat format, bool color, const ReportView& view,
                         const DecodeDescription& decoded, const std::string& spillDirectory) {
  ReportStreamSettings settings;
  settings.format = format;
  settings.color = color;
  settings.view = view;
  settings.spillDirectory = spillDirectory;
  std::string out;
  ReportStream stream(settings, [&out](std::string_view bytes) { out.append(bytes); });
  stream.Feed(text);
  stream.Finish(decoded);
  return out;
}

}  // namespace lxhost
