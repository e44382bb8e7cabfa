// The packet report rendered while its text comes: the plug-in's lines are
// parsed one at a time, each row's error settled once the next row is
// known, --only errors decided frame by frame, and each row handed to the
// view asked for. CSV and the raw text go out row by row; the text table
// and the HTML page keep their rows in an unlinked spill file until the
// end (report_spill.h). Memory stays that of a few rows and of the frame
// being walked, whatever the report's length.
#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/report/error_rows.h"
#include "host/report/report_model.h"
#include "host/report/report_render.h"
#include "host/report/report_writer.h"

namespace lxhost {

struct ReportStreamSettings {
  ReportFormat format = ReportFormat::Text;
  bool color = false;  // the text table's ANSI colours
  ReportView view;
  std::string spillDirectory;     // where the text table and HTML keep their rows
  std::string origin = "report";  // names the text in messages
};

class ReportStream {
 public:
  // Throws HostError (FileCreate) when the spill file cannot be made.
  ReportStream(const ReportStreamSettings& settings, ReportBytes out);
  // --only errors names the rows to this stream itself.
  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  // The next part of the text: whole lines or pieces of them, as the row
  // callback or a mapping gives them; the text ends at its first NUL.
  // Throws nothing, so that it can run inside the plug-in's callback: the
  // first failure (a malformed line, an output that cannot be written) is
  // kept for Finish, and the text after it is dropped.
  void Feed(std::string_view text) noexcept;
  // Whether any text came.
  bool Empty() const { return !anyText_; }
  // After the last text: writes what waits for the whole report, or throws
  // the failure that Feed kept (HostError, std::bad_alloc).
  void Finish(const DecodeDescription& decoded);

 private:
  // A parsed row that owns its texts.
  struct HeldRow {
    std::vector<char> store;
    ReportRow row;
    size_t index = 0;
    RowError error = RowError::None;
  };

  void Take(std::string_view text);
  void Line(std::string_view line);
  void Settle(const ReportRow* next);
  void Decide(HeldRow&& held);
  void ShowUpTo(size_t index);
  void DropUndecided();
  HeldRow Spare();
  void Recycle(HeldRow&& row);

  ReportBytes out_;
  std::unique_ptr<ReportWriter> writer_;
  ReportLineParser parser_;
  Report header_;
  std::optional<RowClassifier> classifier_;  // set once the header is read
  std::optional<ErrorFrameSelector> selector_;  // --only errors
  bool anyText_ = false;
  bool ended_ = false;  // a NUL came
  std::string partial_;  // a line not yet ended
  std::optional<HeldRow> held_;  // the last row, whose error waits for the next
  std::deque<HeldRow> pending_;  // --only errors: rows not decided yet
  std::vector<HeldRow> spares_;
  size_t rows_ = 0;
  std::exception_ptr failure_;
};

}  // namespace lxhost
