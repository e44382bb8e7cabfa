#include "host/report/report_render.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "host/report/error_rows.h"
#include "host/report/rendered_columns.h"
#include "host/report/report_html.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

constexpr char kColumnGap[] = "  ";
constexpr char kResetAttributes[] = "\x1b[0m";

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

std::string_view CellText(const ReportRow& row, size_t column, const RowTime& time) {
  if (column == RenderedColumns::kTime) return time.Text();
  const ReportCell* cell = RenderedColumns::Cell(row, column);
  return cell ? cell->text : std::string_view();
}

}  // namespace

ReportFormat ParseReportFormat(const std::string& name) {
  if (const FormatName* row = FindBy(kFormatNames, &FormatName::name, name)) return row->format;
  throw HostError(ErrorKind::Usage, "report format \"" + name + "\": expected text, csv, html or raw");
}

std::string RenderText(const Report& report, const ReportView& view, bool color) {
  const RenderedColumns columns(report);
  const PositionTimeWriter times(view.sampleRate);
  const RowSelection rows = ShownRows(report, view.onlyErrors);
  const size_t count = columns.Count();
  std::vector<size_t> widths(count, 0);
  for (size_t c = 0; c < count; ++c) widths[c] = columns.Title(c).size();
  // A time text grows with the clock's magnitude: the widest is that of the
  // smallest or of the largest clock.
  const ReportRow* earliest = nullptr;
  const ReportRow* latest = nullptr;
  for (size_t i = 0; i < rows.Count(); ++i) {
    const ReportRow& row = report.rows[rows.Index(i)];
    if (!earliest || row.clock < earliest->clock) earliest = &row;
    if (!latest || row.clock > latest->clock) latest = &row;
    for (size_t c = 0; c < count; ++c)
      if (c != RenderedColumns::kTime)
        if (const ReportCell* cell = RenderedColumns::Cell(row, c)) widths[c] = std::max(widths[c], cell->text.size());
  }
  size_t& timeWidth = widths[RenderedColumns::kTime];
  for (const ReportRow* row : {earliest, latest})
    if (row) timeWidth = std::max(timeWidth, RowTime(*row, times).Text().size());
  size_t lineWidth = 1;
  for (size_t c = 0; c < count; ++c) lineWidth += widths[c] + sizeof kColumnGap - 1;

  std::string out;
  out.reserve((rows.Count() + 2) * lineWidth);
  // One line of the table: each cell padded to its column's width, the
  // columns apart by the gap. Coloured, the padding takes the cell's
  // colours; without colours no line ends in spaces, so the padding waits
  // for a later cell with text.
  auto line = [&](auto textOf, auto colorOf) {
    const size_t lineStart = out.size();
    size_t pendingSpaces = 0;
    for (size_t c = 0; c < count; ++c) {
      const std::string_view cell = textOf(c);
      const bool last = c + 1 == count;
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
  line([&](size_t c) { return columns.Title(c); }, [](size_t) -> const ReportCell* { return nullptr; });
  line([&](size_t c) { return std::string_view(dashes).substr(0, widths[c]); },
       [](size_t) -> const ReportCell* { return nullptr; });
  for (size_t i = 0; i < rows.Count(); ++i) {
    const ReportRow& row = report.rows[rows.Index(i)];
    const RowTime time(row, times);
    line([&](size_t c) { return CellText(row, c, time); }, [&](size_t c) { return RenderedColumns::Cell(row, c); });
  }
  return out;
}

std::string RenderCsv(const Report& report, const ReportView& view) {
  const RenderedColumns columns(report);
  const PositionTimeWriter times(view.sampleRate);
  const RowSelection rows = ShownRows(report, view.onlyErrors);
  const size_t count = columns.Count();
  std::string out;
  // The cell texts, a comma or the line end after each cell, the times, and
  // a little room for quotes.
  out.reserve(report.cellTextBytes + (rows.Count() + 1) * (count + kPositionTimeSize) + report.cellTextBytes / 16);
  for (size_t c = 0; c < count; ++c) {
    if (c) out += ',';
    AppendCsvField(out, columns.Title(c));
  }
  out += "\r\n";
  for (size_t i = 0; i < rows.Count(); ++i) {
    const ReportRow& row = report.rows[rows.Index(i)];
    const RowTime time(row, times);
    for (size_t c = 0; c < count; ++c) {
      if (c) out += ',';
      AppendCsvField(out, CellText(row, c, time));
    }
    out += "\r\n";
  }
  return out;
}

std::string RenderReport(const Report& report, std::string_view rawText, ReportFormat format, bool color,
                         const ReportView& view, const DecodeDescription& decoded) {
  switch (format) {
    case ReportFormat::Text:
      return RenderText(report, view, color);
    case ReportFormat::Csv:
      return RenderCsv(report, view);
    case ReportFormat::Html:
      return RenderHtml(report, view, decoded);
    case ReportFormat::Raw:
      return std::string(rawText);
  }
  return std::string(rawText);
}

}  // namespace lxhost
