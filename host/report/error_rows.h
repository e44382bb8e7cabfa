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
#include <cstdint>
#include <functional>
#include <vector>

#include "host/report/report_model.h"

namespace lxhost {

enum class RowError { None, BadFcs, EsdErr, EsdBrs, EsdJab, Nit, CodeGroup };

// What --only errors needs to know of a row: its error, and where it stands
// in a frame.
struct FrameRow {
  RowError error = RowError::None;
  bool body = false;  // DATA or UNKNOWN
  bool end = false;   // an ESD or a NIT, which ends a frame
  bool data = false;  // DATA
};

// Reads the rows of a report with `header`'s titles and colours.
class RowClassifier {
 public:
  explicit RowClassifier(const Report& header);

  // The error a row shows by itself.
  RowError Classify(const ReportRow& row) const;
  // The row's error once the row after it (null: none) is known: an ESD BRS
  // that an ESD OK follows is a PLCA burst's frame end, no error.
  RowError Settle(RowError error, const ReportRow* next) const;
  FrameRow Facts(const ReportRow& row, RowError error) const;

 private:
  struct Colors {
    uint32_t text = 0;
    uint32_t background = 0;
    bool operator==(const Colors& o) const { return text == o.text && background == o.background; }
  };
  static Colors Pair(const Report& header, size_t pair);
  bool IsEsdOk(const ReportRow& row) const;

  size_t specialCode_;
  size_t fcs_;
  size_t information_;
  Colors error_;  // the failing FCS's colours
};

// Picks, from rows given in order, the error rows and the DATA rows of the
// frames they belong to, and names each to `shown` in rising order once it
// is known. It keeps only the indices of the frame being walked.
class ErrorFrameSelector {
 public:
  explicit ErrorFrameSelector(std::function<void(size_t)> shown) : shown_(std::move(shown)) {}

  void Push(size_t index, const FrameRow& row);
  // After the last row.
  void Finish();
  // The first row that may still be shown: every row before it that was
  // not named will not be.
  size_t FirstUndecided() const;

 private:
  void CloseFrame();

  std::function<void(size_t)> shown_;
  std::vector<size_t> candidates_;  // the frame's error and DATA rows
  size_t frameStart_ = 0;
  size_t next_ = 0;
  bool inFrame_ = false, inFrameEnd_ = false, frameHasError_ = false;
};

}  // namespace lxhost
