// The packet report as the host reads it from the plug-in's text: the
// colour list and column titles of the header line, and the rows with each
// cell's text and colours.
//
//   header  "||" colours "||Clock," titles CR LF
//           colours: six hex digits each, 0x00BBGGRR; number 0 is 000000,
//           number 1 FFFFFF, then text and background of every pair
//   row     "|@" two base-36 colour numbers per column, Clock first, "|@"
//           clock "," quoted cells CR LF   (`\"` and `\\` inside quotes)
//
// A report of a loaded bus has millions of cells, so a cell does not own its
// text: the unquoted texts lie one after another in the report's own store,
// and each cell views its part. The store moves with the report, which
// therefore cannot be copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lxhost {

struct ReportCell {
  std::string_view text;    // unquoted, in the report's store; the empty cell `" "` reads as ""
  uint32_t textColor = 0;   // 0x00BBGGRR
  uint32_t background = 0xFFFFFF;
};

struct ReportRow {
  int64_t clock = 0;
  std::vector<ReportCell> cells;  // cells[0] is the Clock column
};

struct Report {
  std::vector<uint32_t> colors;     // the flat colour list of the header
  std::vector<std::string> titles;  // titles[0] is "Clock"
  std::vector<ReportRow> rows;
  std::unique_ptr<char[]> cellTexts;  // the store the cells' texts view
  size_t cellTextBytes = 0;           // how much of it they take
};

// Parses the plug-in's report text (lines ending in CR LF, the first one the
// header; the text ends at its first NUL). Throws HostError (FileFormat)
// naming the line and what was expected. `origin` names where the text came
// from, for the message.
Report ParseReport(std::string_view text, const std::string& origin = "report");

// Red, green and blue of a colour value.
constexpr uint8_t Red(uint32_t color) { return color & 0xFF; }
constexpr uint8_t Green(uint32_t color) { return (color >> 8) & 0xFF; }
constexpr uint8_t Blue(uint32_t color) { return (color >> 16) & 0xFF; }

}  // namespace lxhost
