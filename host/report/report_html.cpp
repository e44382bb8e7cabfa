/*
 * Builds one page from a stream of rows in a single pass. Header fixes the columns, Row records
 * where runs of error rows begin, and Shown renders a row into the spill while ColorClasses
 * numbers the colour pairs it meets. Finish needs all of that complete: it writes the style rules
 * and the heading from the collected state, then copies the spilled rows behind them. The row
 * index ties the parts together, since the heading's links and the table's row ids are both made
 * from it.
 */
#include "host/output/chunked_text.h"
#include "host/report/report_html.h"

#include <QDateTime>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/decode/sample_time.h"
#include "host/report/error_rows.h"
#include "host/report/rendered_columns.h"
#include "host/report/report_spill.h"
#include "host/table_lookup.h"
#include "host/text/markup_text.h"

namespace lxhost {

namespace {

// Information cells longer than this wrap (the dissection texts); the
// other columns keep their lines, code groups and data bytes included.
constexpr size_t kLongCell = 60;
constexpr char kInformationTitle[] = "Information";
// Links to single rows listed per kind of error; the rest are counted.
constexpr size_t kListedRows = 40;

constexpr char kStyle[] =
    ":root { --error: #C00000; --line: #C4C4C4; }\n"
    "body { font-family: system-ui, sans-serif; margin: 0; color: #1E1E1E; background: #F2F2F2; }\n"
    "header { padding: 14px 20px 12px; background: #FFFFFF; border-bottom: 1px solid var(--line); }\n"
    "h1 { font-size: 20px; margin: 0 0 10px; }\n"
    "dl.decoded { display: grid; grid-template-columns: max-content auto; gap: 3px 18px; margin: 0 0 12px; "
    "font-size: 14px; }\n"
    "dl.decoded dt { color: #5A5A5A; }\n"
    "dl.decoded dd { margin: 0; font-family: monospace; font-size: 13px; }\n"
    "ul.counts { list-style: none; padding: 0; margin: 0; display: flex; flex-wrap: wrap; gap: 6px; }\n"
    "ul.counts li { padding: 3px 11px; border-radius: 12px; background: #E6E6E6; font-size: 14px; }\n"
    "ul.counts li.error { background: #FFE1E1; color: var(--error); font-weight: bold; }\n"
    "ul.counts li.clean { color: #8A8A8A; }\n"
    "ul.counts a, p.where a { color: inherit; }\n"
    "p.where { font-size: 13px; margin: 8px 0 0; }\n"
    "p.where b { color: var(--error); }\n"
    "p.note { font-size: 13px; margin: 10px 0 0; color: #5A5A5A; }\n"
    "main { padding: 12px 20px 24px; }\n"
    "table.report { border-collapse: collapse; font-family: monospace; font-size: 13px; background: #FFFFFF; }\n"
    "table.report th, table.report td { border: 1px solid var(--line); padding: 2px 6px; white-space: pre; "
    "text-align: left; vertical-align: top; }\n"
    "table.report th { background: #3C3C3C; color: #FFFFFF; position: sticky; top: 0; z-index: 1; }\n"
    "table.report td.long { white-space: normal; min-width: 30em; max-width: 50em; overflow-wrap: anywhere; }\n"
    "tr.error td { border-top: 2px solid var(--error); border-bottom: 2px solid var(--error); font-weight: bold; }\n"
    "tr.error td:first-child { box-shadow: inset 6px 0 0 var(--error); padding-left: 12px; }\n"
    "tr:target td { outline: 3px solid #1F6FEB; outline-offset: -2px; }\n";

// The kinds of error the heading links to, in its order.
struct ErrorKindText {
  RowError error;
  const char* count;  // after the number
  const char* where;  // before the list of rows
  const char* row;    // the row's tooltip
};
// The order here is the order of the "at" paragraphs under the counts. The list of counts has its
// own order, set by the calls in Heading.
constexpr ErrorKindText kErrorKinds[] = {
    {RowError::BadFcs, "bad FCS", "Bad FCS", "FCS mismatch"},
    {RowError::EsdErr, "ESDERR", "ESDERR", "frame ended by ESDERR"},
    {RowError::EsdBrs, "ESDBRS", "ESDBRS", "frame ended by ESDBRS"},
    {RowError::EsdJab, "ESDJAB", "ESDJAB", "frame cut off by the jabber timer"},
    {RowError::Nit, "NIT", "NIT", "code group not in the 4B/5B table"},
    {RowError::CodeGroup, "aborted", "Code-group errors", "code-group error"},
};

// AppendRow takes null as a row without an error. The error lambda in Heading dereferences the
// result unchecked, so each kind passed to it needs an entry in kErrorKinds.
const ErrorKindText* KindText(RowError error) {
  return FindBy(kErrorKinds, &ErrorKindText::error, error);
}

// Red is the low byte of a colour value, so the bytes come out in reverse: 0x0000C0 gives
// "#C00000". The buffer holds exactly the hash, six digits and the terminating NUL.
std::string CssColor(uint32_t color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", Red(color), Green(color), Blue(color));
  return text;
}

// Link targets and row ids must both come from here, with the same row index, or the heading's
// links lead nowhere.
std::string RowAnchor(size_t row) { return "r" + std::to_string(row); }

std::string Seconds(int64_t position, int64_t sampleRate) { return PositionTime(position, sampleRate) + " s"; }

// "1.000 ms", "56.320 µs", "2.500000 s".
std::string Duration(double seconds) {
  char text[48];
  // The unit follows the size of the value: 0.00005632 is below 1e-3 and prints as 56.320 with the
  // micro sign, which is spelled as its two UTF-8 bytes to match the page's charset.
  if (seconds >= 1)
    std::snprintf(text, sizeof text, "%.6f s", seconds);
  else if (seconds >= 1e-3)
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  else
    std::snprintf(text, sizeof text, "%.3f \xC2\xB5s", seconds * 1e6);
  return text;
}

std::string Rate(int64_t sampleRate) {
  // Keeps a zero rate out of the division below. A rate of 20000000 gives "20 MS/s (50 ns per
  // sample)".
  if (sampleRate <= 0) return "not known";
  char text[96];
  std::snprintf(text, sizeof text, "%.10g MS/s (%.10g ns per sample)", static_cast<double>(sampleRate) / 1e6,
                1e9 / static_cast<double>(sampleRate));
  return text;
}

std::string StartTime(uint64_t microseconds) {
  // The integer division drops the part below a millisecond: 1500999 microseconds become 1500 ms,
  // shown as 1970-01-01T00:00:01.500Z.
  const QDateTime time =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(microseconds / 1000), Qt::UTC);
  return time.toString(Qt::ISODateWithMs).toStdString();
}

// The colour classes of the table: one per text and background colour that
// its cells show, so that a cell names a class instead of carrying a style.
class ColorClasses {
 public:
  size_t Of(const ReportCell& cell) {
    // The text colour fills the upper 32 bits and the background the lower, so two cells share a
    // key only when both colours match. Css splits the key the same way.
    const uint64_t key = static_cast<uint64_t>(cell.textColor) << 32 | cell.background;
    // A new pair gets the current size as its number, which is the index that push_back then gives
    // it in colors_. A known pair keeps its number, and rows already rendered stay right.
    const auto [it, added] = index_.try_emplace(key, colors_.size());
    if (added) colors_.push_back(key);
    return it->second;
  }
  // Covers only the pairs seen so far, so it must be called after the last cell has gone through
  // Of.
  std::string Css() const {
    std::string out;
    for (size_t i = 0; i < colors_.size(); ++i)
      out += "td.k" + std::to_string(i) + " { color: " + CssColor(static_cast<uint32_t>(colors_[i] >> 32)) +
             "; background-color: " + CssColor(static_cast<uint32_t>(colors_[i])) + "; }\n";
    return out;
  }

 private:
  std::unordered_map<uint64_t, size_t> index_;
  std::vector<uint64_t> colors_;
};

// Where the rows of one kind of error stand: the first row of each run of
// rows with that error (one frame's code groups, a single ESD ERR or bad
// FCS), counted, and the first of them kept for the heading's links.
struct ErrorRuns {
  // May exceed the size of listed, but whenever it is not zero listed has at least one entry,
  // because the first run is always kept. The heading relies on that when it links to listed[0].
  size_t count = 0;
  struct Start {
    size_t row;
    int64_t clock;
  };
  std::vector<Start> listed;  // at most kListedRows
};

class HtmlWriter : public ReportWriter {
 public:
  HtmlWriter(const ReportView& view, const std::string& spillDirectory, ReportBytes out)
      : view_(view), times_(view.sampleRate), table_(spillDirectory), out_(std::move(out)) {}

  void Header(const Report& header) override {
    columns_.emplace(header);
    for (size_t c = 0; c < columns_->Count(); ++c)
      if (columns_->Title(c) == kInformationTitle) wrappingColumn_ = c;
  }

  void Row(const ReportRow& row, size_t index, RowError error) override {
    // A run begins where the error differs from the row before. The sequence BadFcs, BadFcs, None,
    // BadFcs counts two runs, starting at the first and the fourth row. A change from one kind of
    // error straight to another begins a run too.
    if (error != RowError::None && error != previous_) {
      ErrorRuns& runs = runs_[static_cast<size_t>(error)];
      ++runs.count;
      if (runs.listed.size() < kListedRows) runs.listed.push_back({index, row.clock});
    }
    // Set for rows without an error as well, since such a row ends a run.
    previous_ = error;
  }

  void Shown(const ReportRow& row, size_t index, RowError error) override {
    ++shown_;
    // The string is a member so that its capacity is reused from row to row.
    row_.clear();
    AppendRow(row_, row, index, error);
    table_.Append(row_);
  }

  // The page: the colour classes that the table names, the heading, the
  // table.
  void Finish(size_t rowCount, const DecodeDescription& decoded) override {
    std::string& out = out_.Text();
    // Css can be called here because each shown row has already passed through AppendRow, which
    // registers its colours.
    out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
          MarkupEscaped(decoded.file) + ": 10BASE-T1S packet report</title>\n<style>\n" + kStyle + classes_.Css() +
          "</style>\n</head>\n<body>\n";
    out += Heading(rowCount, decoded);
    out += "<main>\n<table class=\"report\">\n<thead><tr>";
    for (size_t c = 0; c < columns_->Count(); ++c) {
      out += "<th>";
      AppendMarkupEscaped(out, columns_->Title(c));
      out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    out_.Flush();
    table_.Rewind();
    // An empty chunk marks the end of the spill. Each chunk is appended and flushed before the
    // next is read, so the table is not gathered into one string.
    for (std::string_view chunk = table_.ReadChunk(); !chunk.empty(); chunk = table_.ReadChunk()) {
      out_.Text().append(chunk);
      out_.Flush();
    }
    out_.Text() = "</tbody>\n</table>\n</main>\n</body>\n</html>\n";
    out_.Flush();
  }

 private:
  const ErrorRuns& RunsOf(RowError error) const { return runs_[static_cast<size_t>(error)]; }

  std::string Heading(size_t rowCount, const DecodeDescription& d) const {
    std::string out = "<header>\n<h1>10BASE-T1S packet report: " + MarkupEscaped(d.file) + "</h1>\n<dl class=\"decoded\">\n";
    // Only the value is escaped; the names passed in are literals without markup characters.
    auto fact = [&out](const char* name, const std::string& value) {
      out += "<dt>" + std::string(name) + "</dt><dd>" + MarkupEscaped(value) + "</dd>\n";
    };
    fact("File", d.file);
    fact("Channel", d.channel);
    fact("Sample rate", Rate(d.sampleRate));
    fact("Range", "samples " + std::to_string(d.rangeStart) + " to " + std::to_string(d.rangeEnd) + ", " +
                      Seconds(d.rangeStart, d.sampleRate) + " to " + Seconds(d.rangeEnd, d.sampleRate) +
                      " from the capture start");
    // Without a positive rate the sample count cannot be turned into a time, so the entry is left
    // out.
    if (d.sampleRate > 0)
      fact("Duration", Duration(static_cast<double>(d.rangeEnd - d.rangeStart) / static_cast<double>(d.sampleRate)));
    if (d.startTimeUs) fact("Capture start", StartTime(*d.startTimeUs));
    out += "</dl>\n<ul class=\"counts\">\n";
    const DecodeCounts& c = d.counts;
    auto plain = [&out](size_t count, const char* what) {
      out += "<li>" + std::to_string(count) + " " + what + "</li>\n";
    };
    // The number comes from the decode counts, the link from the runs seen in the rows, and the
    // two can differ. With neither, the item is greyed; with a count but no run, it has a tooltip
    // and no link; with a run, it links to the first row of the first one.
    auto error = [&](size_t count, RowError kind) {
      const ErrorRuns& runs = RunsOf(kind);
      const ErrorKindText& text = *KindText(kind);
      const std::string label = std::to_string(count) + " " + text.count;
      if (count == 0 && runs.count == 0) {
        out += "<li class=\"clean\">" + label + "</li>\n";
        return;
      }
      out += "<li class=\"error\">";
      out += runs.count == 0 ? "<span title=\"no row of the report shows it\">" + label + "</span>"
                             : "<a href=\"#" + RowAnchor(runs.listed[0].row) + "\">" + label + "</a>";
      out += "</li>\n";
    };
    plain(c.frames, "frames");
    plain(c.fcsGood, "FCS good");
    error(c.fcsBad, RowError::BadFcs);
    error(c.esdErr, RowError::EsdErr);
    error(c.esdBrs, RowError::EsdBrs);
    // This number is the count of runs in the rows, not a field of the decode counts. The item
    // appears only when there are some, whereas the other kinds show a greyed zero.
    const size_t jabs = RunsOf(RowError::EsdJab).count;
    if (jabs) error(jabs, RowError::EsdJab);
    error(c.nit, RowError::Nit);
    plain(c.beacons, "BEACON");
    error(c.aborted, RowError::CodeGroup);
    out += "</ul>\n";
    for (const ErrorKindText& kind : kErrorKinds) out += WhereList(kind);
    if (view_.onlyErrors)
      out += "<p class=\"note\">Only the rows of errors on the wire and the DATA rows of their frames: " +
             std::to_string(shown_) + " of " + std::to_string(rowCount) + " rows.</p>\n";
    out += "</header>\n";
    return out;
  }

  // "Bad FCS: 0.000123450 s, ..." with each time a link to its row.
  std::string WhereList(const ErrorKindText& kind) const {
    const ErrorRuns& runs = RunsOf(kind.error);
    if (runs.count == 0) return "";
    std::string out = "<p class=\"where\"><b>" + std::string(kind.where) + "</b> at ";
    for (size_t i = 0; i < runs.listed.size(); ++i) {
      if (i) out += ", ";
      out += "<a href=\"#" + RowAnchor(runs.listed[i].row) + "\">" + Seconds(runs.listed[i].clock, view_.sampleRate) +
             "</a>";
    }
    // With 45 runs the paragraph has 40 links and ends in "and 5 more".
    if (runs.count > kListedRows) out += " and " + std::to_string(runs.count - kListedRows) + " more";
    return out + "</p>\n";
  }

  void AppendRow(std::string& out, const ReportRow& row, size_t index, RowError rowError) {
    const ErrorKindText* error = KindText(rowError);
    // Only error rows get an id, which is enough because the links come from runs of such rows.
    if (error)
      out += "<tr class=\"error\" id=\"" + RowAnchor(index) + "\" title=\"" + error->row + "\">";
    else
      out += "<tr>";
    const RowTime time(row, times_);
    for (size_t c = 0; c < columns_->Count(); ++c) {
      const ReportCell* cell = RenderedColumns::Cell(row, c);
      // The empty cell keeps a short row aligned with the header and registers no colour class.
      // For the Time column the lookup goes to the Clock cell, so null there means a row with no
      // cells.
      if (!cell) {
        out += "<td></td>";
        continue;
      }
      const std::string_view text = c == RenderedColumns::kTime ? time.Text() : cell->text;
      out += "<td class=\"k" + std::to_string(classes_.Of(*cell));
      // The length is in bytes of the text before escaping, so markup entities do not count
      // towards it: 60 bytes keep their line, 61 wrap.
      if (c == wrappingColumn_ && text.size() > kLongCell) out += " long";
      out += "\">";
      AppendMarkupEscaped(out, text);
      out += "</td>";
    }
    out += "</tr>\n";
  }

  // Sizes runs_, which is indexed by the error's numeric value. CodeGroup must therefore stay the
  // highest value passed to Row; a kind numbered above it would index past the array.
  static constexpr size_t kErrorKindCount = static_cast<size_t>(RowError::CodeGroup) + 1;

  ReportView view_;
  PositionTimeWriter times_;
  ReportSpill table_;  // the table's rows, written once the heading is
  ChunkedText out_;
  std::optional<RenderedColumns> columns_;
  // No column has this number, so without an Information title no cell gets the wrapping class.
  size_t wrappingColumn_ = static_cast<size_t>(-1);
  ColorClasses classes_;
  ErrorRuns runs_[kErrorKindCount];
  RowError previous_ = RowError::None;
  size_t shown_ = 0;
  std::string row_;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeHtmlWriter(const ReportView& view, const std::string& spillDirectory,
                                             ReportBytes out) {
  return std::make_unique<HtmlWriter>(view, spillDirectory, std::move(out));
}

}  // namespace lxhost
