/*
 * Turns report rows into comma-separated lines ending in CR LF, built in a chunked output buffer.
 * Header must come before any row, because it creates the columns that Shown walks; Finish then
 * flushes what is left in the buffer.
 */
#include "host/output/chunked_text.h"
#include "host/report/report_csv.h"

#include <optional>

#include "host/report/rendered_columns.h"

namespace lxhost {

namespace {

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
    // A quote inside a quoted field is doubled, so a"b becomes "a""b", while plain ab is appended
    // as it is.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

class CsvWriter : public ReportWriter {
 public:
  CsvWriter(const ReportView& view, ReportBytes out) : times_(view.sampleRate), out_(std::move(out)) {}

  void Header(const Report& header) override {
    columns_.emplace(header);
    std::string& out = out_.Text();
    for (size_t c = 0; c < columns_->Count(); ++c) {
      if (c) out += ',';
      AppendCsvField(out, columns_->Title(c));
    }
    out += "\r\n";
  }

  void Shown(const ReportRow& row, size_t, RowError) override {
    std::string& out = out_.Text();
    const RowTime time(row, times_);
    for (size_t c = 0; c < columns_->Count(); ++c) {
      if (c) out += ',';
      // A row with fewer cells than the header has titles gives null here and an empty field
      // below, so the line still has as many separators as the header line.
      const ReportCell* cell = RenderedColumns::Cell(row, c);
      AppendCsvField(out, c == RenderedColumns::kTime ? time.Text() : cell ? cell->text : std::string_view());
    }
    out += "\r\n";
    out_.MaybeFlush();
  }

  void Finish(size_t, const DecodeDescription&) override { out_.Flush(); }

 private:
  PositionTimeWriter times_;
  ChunkedText out_;
  std::optional<RenderedColumns> columns_;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeCsvWriter(const ReportView& view, ReportBytes out) {
  return std::make_unique<CsvWriter>(view, std::move(out));
}

}  // namespace lxhost
