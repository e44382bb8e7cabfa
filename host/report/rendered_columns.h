// The columns of the host's renderings: the report's own, with Time after
// Clock. The Time cell of a row is its clock as seconds from the capture
// start, in the Clock cell's colours.
#pragma once

#include <string>
#include <string_view>

#include "host/decode/sample_time.h"
#include "host/report/report_model.h"

namespace lxhost {

class RenderedColumns {
 public:
  static constexpr size_t kTime = 1;

  // The columns of a report with `header`'s titles ("Clock" first), which
  // no row exceeds.
  explicit RenderedColumns(const Report& header) : header_(header) {}

  size_t Count() const { return header_.titles.size() + 1; }

  std::string_view Title(size_t column) const {
    return column == kTime ? std::string_view("Time") : std::string_view(header_.titles[ReportColumn(column)]);
  }

  // The report cell whose colours column `column` of `row` takes (its text
  // too, but for Time), or null where the row has none.
  static const ReportCell* Cell(const ReportRow& row, size_t column) {
    const size_t c = ReportColumn(column);
    return c < row.cells.size() ? &row.cells[c] : nullptr;
  }

 private:
  static size_t ReportColumn(size_t column) { return column <= kTime ? 0 : column - 1; }

  const Report& header_;
};

// The Time text of a row.
class RowTime {
 public:
  RowTime(const ReportRow& row, const PositionTimeWriter& times) : RowTime(row.clock, times) {}
  RowTime(int64_t clock, const PositionTimeWriter& times) : length_(times.Write(clock, text_)) {}
  std::string_view Text() const { return {text_, length_}; }

 private:
  char text_[kPositionTimeSize];
  size_t length_;
};

}  // namespace lxhost
