// The rows of a packet report that show something wrong on the wire, as a
// bus engineer looks for them: PHY errors (ESD ERR, ESD BRS, ESD JAB, NIT),
// frames whose FCS did not match, and code-group errors (the raw code
// groups of a frame that broke off, "UNKNOWN"). Read from the report alone:
// the Special Code text, a NIT's "Not In Table" in Information, and the
// colours of the FCS cell, which the report gives one colour pair for a
// matching FCS and another for a failing one.
//
// A frame, in the rows, is a run of DATA and UNKNOWN rows and the ESD and
// NIT rows right after it; `--only errors` shows the error rows and the
// DATA rows of the frames they belong to.
#pragma once

#include <cstddef>
#include <vector>

#include "host/report/report_model.h"

namespace lxhost {

enum class RowError { None, BadFcs, EsdErr, EsdBrs, EsdJab, Nit, CodeGroup };

// The error of each row of `report`, in row order.
std::vector<RowError> ClassifyRows(const Report& report);

// Indices of the error rows and of the DATA rows of their frames, rising.
std::vector<size_t> ErrorRowsWithTheirFrames(const Report& report, const std::vector<RowError>& errors);

// The rows a rendering shows: every row, or those listed.
class RowSelection {
 public:
  explicit RowSelection(const Report& report) : count_(report.rows.size()) {}
  explicit RowSelection(std::vector<size_t> rows) : rows_(std::move(rows)), listed_(true), count_(rows_.size()) {}

  size_t Count() const { return count_; }
  // The index into the report's rows of shown row i.
  size_t Index(size_t i) const { return listed_ ? rows_[i] : i; }

 private:
  std::vector<size_t> rows_;
  bool listed_ = false;
  size_t count_ = 0;
};

// Every row, or with `onlyErrors` the error rows and the DATA rows of their frames.
RowSelection ShownRows(const Report& report, bool onlyErrors);

}  // namespace lxhost
