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

// Reads the report's lines one at a time, the header first: what both the
// whole text's parser and the report streamed through the row callback use.
// Throws HostError (FileFormat) naming the line and what was expected.
class ReportLineParser {
 public:
  explicit ReportLineParser(std::string origin);

  // The header `line` (without its CR LF): its colours and titles into
  // `header`.
  void Header(std::string_view line, Report& header);
  // A row `line` into `row`, whose cells then view their unquoted texts in
  // `store`, which must have room for `line`'s bytes; returns how many of
  // them the texts take. A row has no more columns than the header.
  size_t Row(std::string_view line, ReportRow& row, char* store);

  // Fails at the line after the last one read.
  [[noreturn]] void FailAtNextLine(const std::string& expected);

 private:
  [[noreturn]] void Fail(const std::string& expected) const;
  // What a colour digit of a row stands for: the colour's index, or why
  // it stands for none. Set once the header gave the colours.
  static constexpr int16_t kNotBase36 = -1;
  static constexpr int16_t kBeyondColors = -2;
  void IndexColorDigits();
  uint32_t Color(char digit) const;
  [[noreturn]] void ColorFailure(char digit) const;
  int64_t ParseClock(std::string_view text) const;
  // Unquotes the cell at *i to *out, moves *i past its closing quote and
  // *out past the text.
  std::string_view ReadQuoted(std::string_view line, size_t* i, char** out) const;

  std::string origin_;
  size_t line_ = 0;
  std::vector<uint32_t> colors_;
  size_t columns_ = 0;
  int16_t colorOfDigit_[256] = {};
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
