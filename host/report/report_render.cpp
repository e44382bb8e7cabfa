#include "host/report/report_render.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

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

void AppendAnsiColors(std::string& out, const ReportCell& cell) {
  char escape[64];
  const int length = std::snprintf(escape, sizeof escape, "\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um",
                                   Red(cell.textColor), Green(cell.textColor), Blue(cell.textColor),
                                   Red(cell.background), Green(cell.background), Blue(cell.background));
  out.append(escape, static_cast<size_t>(length));
}

void AppendCssColor(std::string& out, uint32_t color) {
  char text[8];
  const int length = std::snprintf(text, sizeof text, "#%02X%02X%02X", Red(color), Green(color), Blue(color));
  out.append(text, static_cast<size_t>(length));
}

bool NeedsCsvQuotes(std::string_view text) {
  for (const char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void AppendCsvField(std::string& out, std::string_view text) {
  if (!NeedsCsvQuotes(text)) {
    out.append(text);
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  AppendHtmlEscaped(out, text);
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
  size_t lineWidth = 1;
  for (size_t c = 0; c < columns; ++c) lineWidth += widths[c] + sizeof kColumnGap - 1;

  std::string out;
  out.reserve((report.rows.size() + 2) * lineWidth);
  // One line of the table: each cell padded to its column's width, the
  // columns apart by the gap. Coloured, the padding takes the cell's
  // colours; without colours no line ends in spaces, so the padding waits
  // for a later cell with text.
  auto line = [&](auto textOf, auto colorOf) {
    const size_t lineStart = out.size();
    size_t pendingSpaces = 0;
    for (size_t c = 0; c < columns; ++c) {
      const std::string_view cell = textOf(c);
      const bool last = c + 1 == columns;
      if (color) {
        const ReportCell* colors = colorOf(c);
        if (colors) AppendAnsiColors(out, *colors);
        out.append(cell);
        if (!last) out.append(widths[c] - cell.size(), ' ');
        if (colors) out += kResetAttributes;
        if (!last) out += kColumnGap;
        continue;
      }
      if (!cell.empty()) {
        out.append(pendingSpaces, ' ');
        pendingSpaces = 0;
        out.append(cell);
      }
      if (!last) pendingSpaces += widths[c] - cell.size() + sizeof kColumnGap - 1;
    }
    size_t end = out.size();
    while (!color && end > lineStart && out[end - 1] == ' ') --end;
    out.resize(end);
    out += '\n';
  };
  const std::string dashes(widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end()), '-');
  line([&](size_t c) { return std::string_view(TitleOf(report, c)); },
       [](size_t) -> const ReportCell* { return nullptr; });
  line([&](size_t c) { return std::string_view(dashes).substr(0, widths[c]); },
       [](size_t) -> const ReportCell* { return nullptr; });
  for (const ReportRow& row : report.rows)
    line([&](size_t c) { return c < row.cells.size() ? row.cells[c].text : std::string_view(); },
         [&](size_t c) { return c < row.cells.size() ? &row.cells[c] : nullptr; });
  return out;
}

std::string RenderCsv(const Report& report) {
  const size_t columns = ColumnCount(report);
  std::string out;
  // The cell texts, a comma or the line end after each cell, and a little
  // room for quotes.
  out.reserve(report.cellTextBytes + (report.rows.size() + 1) * (columns + 1) + report.cellTextBytes / 16);
  for (size_t c = 0; c < columns; ++c) {
    if (c) out += ',';
    AppendCsvField(out, TitleOf(report, c));
  }
  out += "\r\n";
  for (const ReportRow& row : report.rows) {
    for (size_t c = 0; c < columns; ++c) {
      if (c) out += ',';
      if (c < row.cells.size()) AppendCsvField(out, row.cells[c].text);
    }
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
  for (size_t c = 0; c < columns; ++c) {
    out += "<th>";
    AppendHtmlEscaped(out, TitleOf(report, c));
    out += "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  for (const ReportRow& row : report.rows) {
    out += "<tr>";
    for (size_t c = 0; c < columns; ++c) {
      if (c >= row.cells.size()) {
        out += "<td></td>";
        continue;
      }
      const ReportCell& cell = row.cells[c];
      out += cell.text.size() > kLongCell ? "<td class=\"long\"" : "<td";
      out += " style=\"color: ";
      AppendCssColor(out, cell.textColor);
      out += "; background-color: ";
      AppendCssColor(out, cell.background);
      out += "\">";
      AppendHtmlEscaped(out, cell.text);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n</body>\n</html>\n";
  return out;
}

std::string RenderReport(const Report& report, std::string_view rawText, ReportFormat format, bool color,
                         const std::string& title) {
  switch (format) {
    case ReportFormat::Text:
      return RenderText(report, color);
    case ReportFormat::Csv:
      return RenderCsv(report);
    case ReportFormat::Html:
      return RenderHtml(report, title);
    case ReportFormat::Raw:
      return std::string(rawText);
  }
  return std::string(rawText);
}

}  // namespace lxhost
