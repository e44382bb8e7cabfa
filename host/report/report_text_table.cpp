#include "host/output/chunked_text.h"
#include "host/report/report_text_table.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "host/report/rendered_columns.h"
#include "host/report/report_spill.h"

namespace lxhost {

namespace {

constexpr char kColumnGap[] = "  ";
constexpr char kResetAttributes[] = "\x1b[0m";

void AppendAnsiColors(std::string& out, const ReportCell& cell) {
  char escape[64];
  const int length = std::snprintf(escape, sizeof escape, "\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um",
                                   Red(cell.textColor), Green(cell.textColor), Blue(cell.textColor),
                                   Red(cell.background), Green(cell.background), Blue(cell.background));
  out.append(escape, static_cast<size_t>(length));
}

// A row as it waits in the spill file: the clock, the cell count, and per
// cell its two colours, its text's length and the text.
template <typename T>
char* PutValue(char* out, T value) {
  std::memcpy(out, &value, sizeof value);
  return out + sizeof value;
}

template <typename T>
T TakeValue(std::string_view& in) {
  T value;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return value;
}

constexpr size_t kRowBytes = sizeof(int64_t) + sizeof(uint32_t);
constexpr size_t kCellBytes = 3 * sizeof(uint32_t);

void EncodeRow(const ReportRow& row, std::string& out) {
  size_t size = kRowBytes + row.cells.size() * kCellBytes;
  for (const ReportCell& cell : row.cells) size += cell.text.size();
  out.resize(size);
  char* p = PutValue(out.data(), row.clock);
  p = PutValue(p, static_cast<uint32_t>(row.cells.size()));
  for (const ReportCell& cell : row.cells) {
    p = PutValue(p, cell.textColor);
    p = PutValue(p, cell.background);
    p = PutValue(p, static_cast<uint32_t>(cell.text.size()));
    if (cell.text.empty()) continue;  // an empty view may have no data
    std::memcpy(p, cell.text.data(), cell.text.size());
    p += cell.text.size();
  }
}

// The row's cells view `in`.
void DecodeRow(std::string_view in, ReportRow& row) {
  row.clock = TakeValue<int64_t>(in);
  row.cells.resize(TakeValue<uint32_t>(in));
  for (ReportCell& cell : row.cells) {
    cell.textColor = TakeValue<uint32_t>(in);
    cell.background = TakeValue<uint32_t>(in);
    const auto length = TakeValue<uint32_t>(in);
    cell.text = in.substr(0, length);
    in.remove_prefix(length);
  }
}

class TextTableWriter : public ReportWriter {
 public:
  TextTableWriter(const ReportView& view, bool color, const std::string& spillDirectory, ReportBytes out)
      : times_(view.sampleRate), color_(color), spill_(spillDirectory), out_(std::move(out)) {}

  void Header(const Report& header) override {
    columns_.emplace(header);
    widths_.assign(columns_->Count(), 0);
    for (size_t c = 0; c < widths_.size(); ++c) widths_[c] = columns_->Title(c).size();
  }

  void Shown(const ReportRow& row, size_t, RowError) override {
    earliest_ = std::min(earliest_, row.clock);
    latest_ = std::max(latest_, row.clock);
    ++shown_;
    for (size_t c = 0; c < widths_.size(); ++c)
      if (c != RenderedColumns::kTime)
        if (const ReportCell* cell = RenderedColumns::Cell(row, c)) widths_[c] = std::max(widths_[c], cell->text.size());
    EncodeRow(row, record_);
    spill_.AppendRecord(record_);
  }

  void Finish(size_t, const DecodeDescription&) override {
    // A time text grows with the clock's magnitude: the widest is that of
    // the smallest or of the largest clock.
    size_t& timeWidth = widths_[RenderedColumns::kTime];
    if (shown_ > 0)
      for (const int64_t clock : {earliest_, latest_}) timeWidth = std::max(timeWidth, RowTime(clock, times_).Text().size());
    const std::string dashes(*std::max_element(widths_.begin(), widths_.end()), '-');
    const auto none = [](size_t) -> const ReportCell* { return nullptr; };
    Line([&](size_t c) { return columns_->Title(c); }, none);
    Line([&](size_t c) { return std::string_view(dashes).substr(0, widths_[c]); }, none);
    spill_.Rewind();
    std::string_view record;
    ReportRow row;
    while (spill_.NextRecord(&record)) {
      DecodeRow(record, row);
      const RowTime time(row, times_);
      Line([&](size_t c) { return c == RenderedColumns::kTime ? time.Text() : CellText(row, c); },
           [&](size_t c) { return RenderedColumns::Cell(row, c); });
      out_.MaybeFlush();
    }
    out_.Flush();
  }

 private:
  static std::string_view CellText(const ReportRow& row, size_t column) {
    const ReportCell* cell = RenderedColumns::Cell(row, column);
    return cell ? cell->text : std::string_view();
  }

  // One line of the table: each cell padded to its column's width, the
  // columns apart by the gap. Coloured, the padding takes the cell's
  // colours; without colours no line ends in spaces, so the padding waits
  // for a later cell with text.
  template <typename TextOf, typename ColorOf>
  void Line(TextOf textOf, ColorOf colorOf) {
    std::string& out = out_.Text();
    const size_t count = widths_.size();
    const size_t lineStart = out.size();
    size_t pendingSpaces = 0;
    for (size_t c = 0; c < count; ++c) {
      const std::string_view cell = textOf(c);
      const bool last = c + 1 == count;
      if (color_) {
        const ReportCell* colors = colorOf(c);
        if (colors) AppendAnsiColors(out, *colors);
        out.append(cell);
        if (!last) out.append(widths_[c] - cell.size(), ' ');
        if (colors) out += kResetAttributes;
        if (!last) out += kColumnGap;
        continue;
      }
      if (!cell.empty()) {
        out.append(pendingSpaces, ' ');
        pendingSpaces = 0;
        out.append(cell);
      }
      if (!last) pendingSpaces += widths_[c] - cell.size() + sizeof kColumnGap - 1;
    }
    size_t end = out.size();
    while (!color_ && end > lineStart && out[end - 1] == ' ') --end;
    out.resize(end);
    out += '\n';
  }

  PositionTimeWriter times_;
  bool color_;
  ReportSpill spill_;
  ChunkedText out_;
  std::optional<RenderedColumns> columns_;
  std::vector<size_t> widths_;
  int64_t earliest_ = INT64_MAX;
  int64_t latest_ = INT64_MIN;
  size_t shown_ = 0;
  std::string record_;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeTextTableWriter(const ReportView& view, bool color,
                                                  const std::string& spillDirectory, ReportBytes out) {
  return std::make_unique<TextTableWriter>(view, color, spillDirectory, std::move(out));
}

}  // namespace lxhost
