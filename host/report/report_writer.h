// A view of the packet report written as the report's rows come, for
// ReportStream (report_stream.h): the header first, then each row as soon
// as its error is known, the rows shown once --only errors has decided,
// and at the end what only the whole report tells.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/report/decode_description.h"
#include "host/report/error_rows.h"
#include "host/report/report_model.h"

namespace lxhost {

// Where a view's bytes go (an output file, standard output, a string).
using ReportBytes = std::function<void(std::string_view)>;

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  // The report's text as it comes, before it is parsed (the raw view
  // writes it as it is).
  virtual void Text(std::string_view text) { (void)text; }
  // The header's colours and titles; it outlives the writer's use of it.
  virtual void Header(const Report& header) = 0;
  // Every row, in order, with its index and error. The row's texts last
  // only for the call.
  virtual void Row(const ReportRow& row, size_t index, RowError error) {
    (void)row, (void)index, (void)error;
  }
  // A row the view shows, in order: every row, or those --only errors keeps.
  virtual void Shown(const ReportRow& row, size_t index, RowError error) = 0;
  // After the last row, with the count of rows and what was decoded.
  virtual void Finish(size_t rowCount, const DecodeDescription& decoded) = 0;
};

}  // namespace lxhost
