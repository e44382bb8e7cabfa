#include "host/report/report_model.h"

#include <cerrno>
#include <cstdlib>

#include "host/error.h"

namespace lxhost {

namespace {

constexpr char kHeaderMarker[] = "||";
constexpr char kRowMarker[] = "|@";
constexpr char kClockTitle[] = "Clock";
constexpr size_t kColorDigits = 6;

class ReportParser {
 public:
  explicit ReportParser(std::string origin) : origin_(std::move(origin)) {}

  Report Parse(const std::string& text) {
    size_t start = 0;
    const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    while (start < end) {
      ++line_;
      size_t stop = text.find("\r\n", start);
      if (stop == std::string::npos || stop > end) Fail("a line ending in CR LF");
      const std::string line = text.substr(start, stop - start);
      if (line_ == 1)
        ParseHeader(line);
      else
        ParseRow(line);
      start = stop + 2;
    }
    if (line_ == 0) Fail("a header line");
    return std::move(report_);
  }

 private:
  [[noreturn]] void Fail(const std::string& expected) const {
    throw HostError(ErrorKind::FileFormat,
                    origin_ + ": line " + std::to_string(line_ == 0 ? 1 : line_) + ": expected " + expected);
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  static int Base36Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
  }

  void ParseHeader(const std::string& line) {
    if (line.compare(0, 2, kHeaderMarker) != 0) Fail("the header marker \"||\"");
    const size_t marker = line.find(kHeaderMarker, 2);
    if (marker == std::string::npos) Fail("a second \"||\" after the colours");
    const std::string colors = line.substr(2, marker - 2);
    if (colors.size() % kColorDigits != 0) Fail("colours of six hexadecimal digits each");
    for (size_t i = 0; i < colors.size(); i += kColorDigits) {
      uint32_t value = 0;
      for (size_t k = 0; k < kColorDigits; ++k) {
        const int digit = HexValue(colors[i + k]);
        if (digit < 0) Fail("a hexadecimal colour digit, not '" + std::string(1, colors[i + k]) + "'");
        value = (value << 4) | static_cast<uint32_t>(digit);
      }
      report_.colors.push_back(value);
    }
    std::string titles = line.substr(marker + 2);
    if (titles.compare(0, 5, kClockTitle) != 0) Fail("\"Clock\" as the first title");
    size_t start = 0;
    while (true) {
      const size_t comma = titles.find(',', start);
      report_.titles.push_back(titles.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (report_.titles[0] != kClockTitle) Fail("\"Clock\" as the first title");
  }

  uint32_t Color(char digit) const {
    const int number = Base36Value(digit);
    if (number < 0) Fail("a base-36 colour number, not '" + std::string(1, digit) + "'");
    if (static_cast<size_t>(number) >= report_.colors.size())
      Fail("a colour number below " + std::to_string(report_.colors.size()) + ", not " + std::to_string(number));
    return report_.colors[static_cast<size_t>(number)];
  }

  void ParseRow(const std::string& line) {
    if (line.compare(0, 2, kRowMarker) != 0) Fail("a row beginning with \"|@\"");
    const size_t marker = line.find(kRowMarker, 2);
    if (marker == std::string::npos) Fail("a second \"|@\" after the colour numbers");
    const std::string numbers = line.substr(2, marker - 2);
    if (numbers.size() % 2 != 0) Fail("two colour numbers per column");
    ReportRow row;
    for (size_t i = 0; i < numbers.size(); i += 2) {
      ReportCell cell;
      cell.textColor = Color(numbers[i]);
      cell.background = Color(numbers[i + 1]);
      row.cells.push_back(cell);
    }
    if (row.cells.empty()) Fail("the colour numbers of the Clock column");
    size_t i = marker + 2;
    const size_t comma = line.find(',', i);
    const std::string clock = line.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    row.clock = ParseClock(clock);
    row.cells[0].text = clock;
    size_t column = 1;
    i = comma;
    while (i != std::string::npos && i < line.size()) {
      ++i;  // the comma
      std::string text = ReadQuoted(line, &i);
      if (column >= row.cells.size()) Fail("no more cells than colour numbers");
      row.cells[column++].text = text == " " ? std::string() : text;
      if (i < line.size() && line[i] != ',') Fail("a comma after a quoted cell");
    }
    // A row the plug-in cut keeps its colour numbers; missing cells are empty.
    report_.rows.push_back(std::move(row));
  }

  int64_t ParseClock(const std::string& text) const {
    if (text.empty()) Fail("a clock value");
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
      Fail("a decimal clock value, not \"" + text + "\"");
    return value;
  }

  std::string ReadQuoted(const std::string& line, size_t* i) const {
    if (*i >= line.size() || line[*i] != '"') Fail("a quoted cell");
    std::string text;
    ++*i;
    while (*i < line.size() && line[*i] != '"') {
      if (line[*i] == '\\') {
        if (*i + 1 >= line.size()) Fail("a character after the backslash");
        ++*i;
      }
      text += line[(*i)++];
    }
    if (*i >= line.size()) Fail("the closing quote of a cell");
    ++*i;
    return text;
  }

  std::string origin_;
  size_t line_ = 0;
  Report report_;
};

}  // namespace

Report ParseReport(const std::string& text, const std::string& origin) {
  return ReportParser(origin).Parse(text);
}

}  // namespace lxhost
