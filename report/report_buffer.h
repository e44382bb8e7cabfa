// CReportBuffer writes the packet report in the host's line format to one of
// three sinks that the settings record chooses: a named shared mapping, the
// row callback, or the context row callback.
//
// The text, byte for byte (every line ends with CR LF):
//
//   header  "||000000FFFFFF" { "%06X%06X" text, background per pair }
//           "||Clock," { title "," }            last comma -> CR LF
//   row     "|@01" { digit(2p+2) digit(2p+3) per column } "|@"
//           clock "%lld" "," { quoted cell "," } last comma -> CR LF
//
// A digit is uppercase base 36. A quoted cell is `" "` when empty, otherwise
// the text between quotes with `"` -> `\"`, `\` -> `\\`, and every byte below
// 0x20 or above 0x7F -> '.', so the report text is 7-bit.
//
// The mapping is made afresh for each report, owner-only; a name that is
// already taken (by an earlier report, another program or another user) is
// refused and no report is written, so nobody else's mapping is ever read
// or written.
//
// Bounds. The mapping is written only within the smaller of the size asked
// for and its real size, always leaving room for the closing NUL. A row that does not fit in what is left stops
// the report: that row and every later one are dropped, so the text is a
// faithful prefix of the report. A callback line is at most 2047 bytes; a
// row (or header) that would be longer is cut at a cell boundary: from the
// first cell that does not fit on, cells are written empty, so every row
// keeps its column count.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/host_records.h"
#include "platform/shared_mapping.h"

namespace lx {

class CReportBuffer {
 public:
  static constexpr int32_t kMaxColumns = 48;
  static constexpr int32_t kMaxPairs = 16;
  static constexpr int32_t kCellSize = 256;         // 255 text bytes and a NUL
  static constexpr int32_t kCallbackLineSize = 2048;  // NUL included

  CReportBuffer();
  ~CReportBuffer();
  CReportBuffer(const CReportBuffer&) = delete;
  CReportBuffer& operator=(const CReportBuffer&) = delete;

  // Chooses the sink; for the mapping sink creates and maps the mapping
  // sized from the highest item index (report_mapping_size.h). False when
  // no view can be mapped.
  bool Open(SettingsRecord* settings, int32_t highestItem);
  bool SetColumnTitle(int32_t column, const char* title);
  bool SetColorPair(int32_t pair, uint32_t textColor, uint32_t backgroundColor);
  // Writes a pending header; false when nothing was pending or the sink did
  // not take the line.
  bool WriteHeader();
  void BeginRow(int64_t clock);
  bool SetColumnColor(int32_t column, int32_t pair);
  // False for a refused index or null text, and for a text of 256 bytes or
  // more, which is cut to 255 and logged.
  bool SetColumnName(int32_t column, const char* text);
  void FlushRow();
  // Flushes a pending row, ends a callback report, unmaps the view and hands
  // over the mapping (null for the callback sinks).
  std::unique_ptr<platform::SharedMapping> Close();

  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }
  int32_t ColumnCount() const { return columnCount_; }
  int32_t PairCount() const { return pairCount_; }
  // A row did not fit in the mapping; nothing more is written.
  bool Stopped() const { return stopped_; }

 private:
  enum class Sink { None, Mapping, RowCallback, ContextRowCallback };

  bool OpenMapping(int32_t highestItem);
  bool CreateAndMap(uint32_t capacity);
  char* Cell(int32_t column) { return cells_.get() + column * kCellSize; }
  void EmptyCells();
  // Compose a line into dest (at most limit bytes, no NUL); return its length,
  // or -1 when it does not fit and cutting is not allowed.
  int64_t ComposeHeader(char* dest, int64_t limit, bool cut) const;
  int64_t ComposeRow(char* dest, int64_t limit, bool cut) const;
  bool Deliver(int64_t clock, const char* line, int64_t length);
  bool EmitLine(bool header);

  char* view_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
  int32_t columnCount_ = 0;
  int32_t pairCount_ = 0;
  SettingsRecord* settings_ = nullptr;
  bool headerPending_ = false;
  bool rowPending_ = false;
  uint32_t pairText_[kMaxPairs] = {};
  uint32_t pairBackground_[kMaxPairs] = {};
  std::unique_ptr<char[]> cells_;
  int32_t columnPairs_[kMaxColumns] = {};
  int64_t rowClock_ = 0;
  std::unique_ptr<platform::SharedMapping> mapping_;
  Sink sink_ = Sink::None;
  // Bytes of the view that may be written, NUL included.
  int64_t writable_ = 0;
  bool stopped_ = false;
  std::unique_ptr<char[]> line_;
};

}  // namespace lx
