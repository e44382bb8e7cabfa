/*
 * Parses the report text strictly, throwing at the first line that breaks the format. ParseReport
 * cuts the text into lines and hands them to ReportLineParser, which can also be driven line by
 * line. The header has to be read first: it supplies the colour list, the column limit and the
 * digit table that each row is checked against. Cell texts are copied, unquoted, into a store the
 * caller provides, and the cells only view it, so that store must stay in place as long as the
 * rows are used.
 */
#include "host/report/report_model.h"

#include <charconv>
#include <cstring>

#include "host/error.h"

namespace lxhost {

namespace {

constexpr char kHeaderMarker[] = "||";
constexpr char kRowMarker[] = "|@";
constexpr char kClockTitle[] = "Clock";
constexpr size_t kColorDigits = 6;

// The lines of a text, as many as rows at most (and the header).
size_t LineCount(std::string_view text) {
  size_t lines = 0;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p < end; ++p) {
    // Jumps to the next line feed; the loop's increment then steps over it. A last line without
    // one is not counted, which is harmless as the result only sizes a reservation.
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!p) break;
    ++lines;
  }
  return lines;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes capitals only, unlike HexValue: 'A' is 10 and 'Z' is 35, so a row can name at most 36
// colours.
int Base36Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

}  // namespace

ReportLineParser::ReportLineParser(std::string origin) : origin_(std::move(origin)) {}

void ReportLineParser::Fail(const std::string& expected) const {
  throw HostError(ErrorKind::FileFormat,
                  origin_ + ": line " + std::to_string(line_ == 0 ? 1 : line_) + ": expected " + expected);
}

void ReportLineParser::Header(std::string_view line, Report& header) {
  ++line_;
  // compare clamps to the line's length, so an empty or one-character line fails here instead of
  // being read past its end.
  if (line.compare(0, 2, kHeaderMarker) != 0) Fail("the header marker \"||\"");
  const size_t marker = line.find(kHeaderMarker, 2);
  if (marker == std::string_view::npos) Fail("a second \"||\" after the colours");
  const std::string_view colors = line.substr(2, marker - 2);
  if (colors.size() % kColorDigits != 0) Fail("colours of six hexadecimal digits each");
  for (size_t i = 0; i < colors.size(); i += kColorDigits) {
    uint32_t value = 0;
    for (size_t k = 0; k < kColorDigits; ++k) {
      const int digit = HexValue(colors[i + k]);
      if (digit < 0) Fail("a hexadecimal colour digit, not '" + std::string(1, colors[i + k]) + "'");
      // The first digit ends up highest: "0000FF" becomes 0x0000FF, which Red reads as full red.
      value = (value << 4) | static_cast<uint32_t>(digit);
    }
    header.colors.push_back(value);
  }
  const std::string_view titles = line.substr(marker + 2);
  if (titles.compare(0, 5, kClockTitle) != 0) Fail("\"Clock\" as the first title");
  size_t start = 0;
  while (true) {
    const size_t comma = titles.find(',', start);
    header.titles.emplace_back(titles.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The prefix test above lets a title such as "Clocks" through; this one demands the whole title.
  if (header.titles[0] != kClockTitle) Fail("\"Clock\" as the first title");
  colors_ = header.colors;
  columns_ = header.titles.size();
  IndexColorDigits();
}

// Works out each possible character once, so a colour in a row costs one lookup. With three
// colours '2' maps to 2, '3' to kBeyondColors and '*' to kNotBase36.
void ReportLineParser::IndexColorDigits() {
  for (int c = 0; c < 256; ++c) {
    const int number = Base36Value(static_cast<char>(c));
    colorOfDigit_[c] = number < 0 ? kNotBase36
                       : static_cast<size_t>(number) >= colors_.size() ? kBeyondColors
                                                                       : static_cast<int16_t>(number);
  }
}

uint32_t ReportLineParser::Color(char digit) const {
  // The cast keeps characters above 127 from becoming negative indexes where char is signed.
  const int16_t index = colorOfDigit_[static_cast<unsigned char>(digit)];
  if (index < 0) ColorFailure(digit);
  return colors_[static_cast<size_t>(index)];
}

void ReportLineParser::ColorFailure(char digit) const {
  // The table entry was negative for one of two reasons; computing the number again tells which
  // message applies.
  const int number = Base36Value(digit);
  if (number < 0) Fail("a base-36 colour number, not '" + std::string(1, digit) + "'");
  Fail("a colour number below " + std::to_string(colors_.size()) + ", not " + std::to_string(number));
}

// With two or more columns and colours, the line |@0101|@120,"ab" gives two cells, clock 120 and
// the stored bytes 120ab, so 5 is returned.
size_t ReportLineParser::Row(std::string_view line, ReportRow& row, char* store) {
  ++line_;
  if (line.compare(0, 2, kRowMarker) != 0) Fail("a row beginning with \"|@\"");
  const size_t marker = line.find(kRowMarker, 2);
  if (marker == std::string_view::npos) Fail("a second \"|@\" after the colour numbers");
  const std::string_view numbers = line.substr(2, marker - 2);
  if (numbers.size() % 2 != 0) Fail("two colour numbers per column");
  if (numbers.size() / 2 > columns_) Fail("no more colour numbers than the header has columns");
  // Lets a caller pass the same row again and reuse its capacity.
  row.cells.clear();
  row.cells.reserve(numbers.size() / 2);
  for (size_t i = 0; i < numbers.size(); i += 2) {
    ReportCell& cell = row.cells.emplace_back();
    cell.textColor = Color(numbers[i]);
    cell.background = Color(numbers[i + 1]);
  }
  // Must come before cells[0] is written below.
  if (row.cells.empty()) Fail("the colour numbers of the Clock column");
  char* out = store;
  size_t i = marker + 2;
  const size_t comma = line.find(',', i);
  const std::string_view clock = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
  row.clock = ParseClock(clock);
  std::memcpy(out, clock.data(), clock.size());
  row.cells[0].text = {out, clock.size()};
  out += clock.size();
  size_t column = 1;
  i = comma;
  // At the top of each pass i stands on a comma. Without any comma it is npos and the loop is
  // skipped; a comma that ends the line fails in ReadQuoted.
  while (i != std::string_view::npos && i < line.size()) {
    ++i;  // the comma
    const std::string_view text = ReadQuoted(line, &i, &out);
    if (column >= row.cells.size()) Fail("no more cells than colour numbers");
    // The byte of a lone space stays in the store and in the returned size, though the cell reads
    // as empty.
    row.cells[column++].text = text == " " ? std::string_view() : text;
    if (i < line.size() && line[i] != ',') Fail("a comma after a quoted cell");
  }
  // A row the plug-in cut keeps its colour numbers; missing cells are empty.
  return static_cast<size_t>(out - store);
}

int64_t ReportLineParser::ParseClock(std::string_view text) const {
  if (text.empty()) Fail("a clock value");
  int64_t value = 0;
  const char* const end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  // Rejects trailing characters, as in "12x", and values that do not fit in 64 bits.
  if (result.ec != std::errc() || result.ptr != end)
    Fail("a decimal clock value, not \"" + std::string(text) + "\"");
  return value;
}

std::string_view ReportLineParser::ReadQuoted(std::string_view line, size_t* i, char** out) const {
  if (*i >= line.size() || line[*i] != '"') Fail("a quoted cell");
  char* const begin = *out;
  char* o = begin;
  size_t k = *i + 1;
  while (k < line.size() && line[k] != '"') {
    // A backslash is dropped and the character after it taken as it is, so an escaped quote does
    // not end the cell. The text never grows by this, which keeps it within the room for the line.
    if (line[k] == '\\') {
      if (k + 1 >= line.size()) Fail("a character after the backslash");
      ++k;
    }
    *o++ = line[k++];
  }
  if (k >= line.size()) Fail("the closing quote of a cell");
  *i = k + 1;
  *out = o;
  return {begin, static_cast<size_t>(o - begin)};
}

// Counts the line first, because the caller fails before handing it to Header or Row.
void ReportLineParser::FailAtNextLine(const std::string& expected) {
  ++line_;
  Fail(expected);
}

Report ParseReport(std::string_view text, const std::string& origin) {
  text = text.substr(0, text.find('\0'));
  ReportLineParser parser(origin);
  Report report;
  // Every byte of a cell's text comes from its own byte of the line.
  report.cellTexts.reset(new char[text.size() + 1]);
  report.rows.reserve(LineCount(text));
  size_t start = 0;
  bool header = true;
  while (start < text.size()) {
    const size_t stop = text.find("\r\n", start);
    if (stop == std::string_view::npos) parser.FailAtNextLine("a line ending in CR LF");
    const std::string_view line = text.substr(start, stop - start);
    // Each row's texts start where the previous row's ended. The store is allocated once and never
    // grows, so views in earlier rows stay valid.
    if (header)
      parser.Header(line, report);
    else
      report.cellTextBytes +=
          parser.Row(line, report.rows.emplace_back(), report.cellTexts.get() + report.cellTextBytes);
    header = false;
    start = stop + 2;
  }
  if (header) parser.FailAtNextLine("a header line");
  return report;
}

}  // namespace lxhost
