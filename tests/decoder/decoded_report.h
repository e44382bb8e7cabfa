// The report rows of a decode run: what the user reads after the decoder
// wrote its items, through the row callback of the settings record.
#pragma once

#include <string>
#include <vector>

#include "tests/decoder/decode_harness.h"
#include "tests/report/frame_items.h"
#include "tests/report/report_sink.h"

namespace lx::testing {

// Decodes the harness's capture and reports its items with the same
// settings (option word 2 at its default).
inline std::vector<lxtest::Row> DecodeAndReport(DecodeHarness& harness) {
  harness.Decode();
  SettingsRecord& settings = harness.Settings();
  settings.rowCallback = &lxtest::CollectRow;
  settings.option2 = defaults::kOption2;
  lxtest::RowCallbackLines().Clear();
  harness.Decoder().RunReport(&settings);
  std::vector<lxtest::Row> rows;
  const auto& lines = lxtest::RowCallbackLines().lines;
  for (size_t i = 1; i < lines.size(); ++i) {
    lxtest::Row row;
    if (lxtest::ParseRow(lines[i], &row)) rows.push_back(row);
  }
  return rows;
}

inline std::string CellOf(const lxtest::Row& row, size_t column) {
  return column < row.cells.size() ? row.cells[column] : std::string();
}

}  // namespace lx::testing
