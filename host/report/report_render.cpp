#include "host/report/report_render.h"

#include <algorithm>
#include <cstdio>

#include "host/error.h"

namespace lxhost {

namespace {

constexpr char kColumnGap[] = "  ";
constexpr char kResetAttributes[] = "\x1b[0m";
// Cells longer than this wrap in the HTML page (the dissection texts).
constexpr size_t kLongCell = 60;

struct FormatName {
  ReportFormat format;
  const char* name;
};
constexpr FormatName kFormatNames[] = {
    {ReportFormat::Text, "text"}, {ReportFormat::Csv, "csv"}, {ReportFormat::Html, "html"}, {ReportFormat::Raw, "raw"}};

std::string AnsiColors(const ReportCell& cell) {
  char escape[64];
  std::snprintf(escape, sizeof escape, "\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um", Red(cell.textColor),
                Green(cell.textColor), Blue(cell.textColor), Red(cell.background), Green(cell.background),
                Blue(cell.background));
  return escape;
}

std::string CssColor(uint32_t color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", Red(color), Green(color), Blue(color));
  return text;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

size_t ColumnCount(const Report& report) {
  size_t count = report.titles.size();
  for (const ReportRow& row : report.rows) count = std::max(count, row.cells.size());
  return count;
}

const std::string& TitleOf(const Report& report, size_t column) {
  static const std::string kNone;
  return column < report.titles.size() ? report.titles[column] : kNone;
}

}  // namespace

ReportFormat ParseReportFormat(const std::string& name) {
  for (const FormatName& row : kFormatNames)
    if (name == row.name) return row.format;
  throw HostError(ErrorKind::Usage, "report format \"" + name + "\": expected text, csv, html or raw");
}

std::string RenderText(const Report& report, bool color) {
  const size_t columns = ColumnCount(report);
  std::vector<size_t> widths(columns, 0);
  for (size_t c = 0; c < columns; ++c) widths[c] = TitleOf(report, c).size();
  for (const ReportRow& row : report.rows)
    for (size_t c = 0; c < row.cells.size(); ++c) widths[c] = std::max(widths[c], row.cells[c].text.size());

  std::string out;
  auto line = [&](auto textOf, auto colorOf) {
    std::string text;
    for (size_t c = 0; c < columns; ++c) {
      const std::string cell = textOf(c);
      const bool last = c + 1 == columns;
      std::string padded = cell + std::string(last ? 0 : widths[c] - cell.size(), ' ');
      const ReportCell* colors = colorOf(c);
      if (color && colors) padded = AnsiColors(*colors) + padded + kResetAttributes;
      text += padded;
      if (!last) text += kColumnGap;
    }
    while (!color && !text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line([&](size_t c) { return TitleOf(report, c); }, [](size_t) -> const ReportCell* { return nullptr; });
  line([&](size_t c) { return std::string(widths[c], '-'); }, [](size_t) -> const ReportCell* { return nullptr; });
  for (const ReportRow& row : report.rows)
    line([&](size_t c) { return c < row.cells.size() ? row.cells[c].text : std::string(); },
         [&](size_t c) { return c < row.cells.size() ? &row.cells[c] : nullptr; });
  return out;
}

std::string RenderCsv(const Report& report) {
  const size_t columns = ColumnCount(report);
  std::string out;
  for (size_t c = 0; c < columns; ++c) out += (c ? "," : "") + CsvField(TitleOf(report, c));
  out += "\r\n";
  for (const ReportRow& row : report.rows) {
    for (size_t c = 0; c < columns; ++c)
      out += (c ? "," : "") + CsvField(c < row.cells.size() ? row.cells[c].text : std::string());
    out += "\r\n";
  }
  return out;
}

std::string RenderHtml(const Report& report, const std::string& title) {
  const size_t columns = ColumnCount(report);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscaped(title) +
      "</title>\n<style>\n"
      "body { font-family: sans-serif; margin: 1em; }\n"
      "table { border-collapse: collapse; font-family: monospace; font-size: 13px; }\n"
      "th, td { border: 1px solid #999999; padding: 2px 6px; white-space: pre; text-align: left; }\n"
      "th { background: #404040; color: #FFFFFF; position: sticky; top: 0; }\n"
      "td.long { white-space: normal; min-width: 30em; max-width: 50em; overflow-wrap: anywhere; }\n"
      "</style>\n</head>\n<body>\n<h1>" +
      HtmlEscaped(title) + "</h1>\n<table>\n<thead><tr>";
  for (size_t c = 0; c < columns; ++c) out += "<th>" + HtmlEscaped(TitleOf(report, c)) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const ReportRow& row : report.rows) {
    out += "<tr>";
    for (size_t c = 0; c < columns; ++c) {
      if (c >= row.cells.size()) {
        out += "<td></td>";
        continue;
      }
      const ReportCell& cell = row.cells[c];
      out += std::string(cell.text.size() > kLongCell ? "<td class=\"long\"" : "<td") +
             " style=\"color: " + CssColor(cell.textColor) + "; background-color: " + CssColor(cell.background) +
             "\">" + HtmlEscaped(cell.text) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n</body>\n</html>\n";
  return out;
}

std::string RenderReport(const Report& report, const std::string& rawText, ReportFormat format, bool color,
                         const std::string& title) {
  switch (format) {
    case ReportFormat::Text:
      return RenderText(report, color);
    case ReportFormat::Csv:
      return RenderCsv(report);
    case ReportFormat::Html:
      return RenderHtml(report, title);
    case ReportFormat::Raw:
      return rawText;
  }
  return rawText;
}

}  // namespace lxhost
