/*
 * Turns date text into microseconds since the epoch by trying the ISO form and then the ctime
 * form, each with a scanner of its own that starts at the beginning of the text. The parsers fill
 * a broken-down time and report whether its fields are in range; ParseCaptureDate then converts it
 * as UTC or local time, depending on how the text ends.
 */
#include "host/capture/capture_date.h"

#include <cctype>
#include <ctime>
#include <string>

namespace lxhost {

namespace {

struct MonthName {
  const char* text;
  int month;  // 0..11
};
constexpr MonthName kMonths[] = {
    {"Jan", 0}, {"Feb", 1}, {"Mar", 2}, {"Apr", 3}, {"May", 4},  {"Jun", 5},
    {"Jul", 6}, {"Aug", 7}, {"Sep", 8}, {"Oct", 9}, {"Nov", 10}, {"Dec", 11},
};

// Compares the first three letters, with case, so "January" counts as Jan. A weekday such as "Mon"
// matches no month, which lets the ctime form try the next word.
std::optional<int> MonthOf(std::string_view name) {
  if (name.size() < 3) return std::nullopt;
  for (const auto& m : kMonths)
    if (std::string_view(m.text).compare(0, 3, name.substr(0, 3)) == 0) return m.month;
  return std::nullopt;
}

// A cursor over the date text with the few token readers the two forms need.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Stops after maxDigits and leaves further digits unread. The limit also keeps the value within
  // an int. A failed read does not move the position back.
  std::optional<int> Number(size_t minDigits, size_t maxDigits) {
    size_t n = 0;
    int value = 0;
    while (pos_ < text_.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      ++n;
    }
    if (n < minDigits) return std::nullopt;
    return value;
  }
  std::string_view Word() {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Digits of a fraction of a second, as microseconds.
  int Micros() {
    // The first digit is worth 100000: ".25" gives 200000 + 50000 = 250000. After six digits the
    // scale is 0, so further ones are consumed but add nothing.
    int micros = 0, scale = 100000;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      micros += (text_[pos_++] - '0') * scale;
      scale /= 10;
    }
    return micros;
  }
  bool Time(std::tm& tm, int& micros) {
    SkipSpace();
    const auto h = Number(1, 2);
    if (!h || !Take(':')) return false;
    const auto m = Number(2, 2);
    if (!m || !Take(':')) return false;
    const auto s = Number(2, 2);
    if (!s) return false;
    micros = Take('.') ? Micros() : 0;
    tm.tm_hour = *h;
    tm.tm_min = *m;
    tm.tm_sec = *s;
    // Seconds may be 60, for a leap second. The fields are already written when this check fails,
    // so a caller must not use them after false.
    return *h < 24 && *m < 60 && *s < 61;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// "Www Mmm dd hh:mm:ss yyyy"
bool ParseCtimeForm(std::string_view text, std::tm& tm, int& micros) {
  DateScanner in(text);
  auto month = MonthOf(in.Word());
  if (!month) month = MonthOf(in.Word());  // the first word was the weekday
  if (!month) return false;
  in.SkipSpace();
  const auto day = in.Number(1, 2);
  if (!day || !in.Time(tm, micros)) return false;
  in.SkipSpace();
  const auto year = in.Number(4, 4);
  if (!year) return false;
  tm.tm_mon = *month;
  tm.tm_mday = *day;
  tm.tm_year = *year - 1900;
  return *day >= 1 && *day <= 31;
}

// "yyyy-mm-dd hh:mm:ss" or with a 'T'
bool ParseIsoForm(std::string_view text, std::tm& tm, int& micros) {
  DateScanner in(text);
  in.SkipSpace();
  const auto year = in.Number(4, 4);
  if (!year || !in.Take('-')) return false;
  const auto month = in.Number(1, 2);
  if (!month || !in.Take('-')) return false;
  const auto day = in.Number(1, 2);
  if (!day) return false;
  // Optional: without a 'T', Time skips the white space instead.
  in.Take('T');
  if (!in.Time(tm, micros)) return false;
  tm.tm_year = *year - 1900;
  tm.tm_mon = *month - 1;
  tm.tm_mday = *day;
  return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

bool EndsWithUtcMark(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return (text.size() >= 1 && text.back() == 'Z') ||
         (text.size() >= 3 && text.substr(text.size() - 3) == "UTC");
}

}  // namespace

std::optional<uint64_t> ParseCaptureDate(std::string_view text) {
  std::tm tm{};
  int micros = 0;
  if (!ParseIsoForm(text, tm, micros) && !ParseCtimeForm(text, tm, micros)) return std::nullopt;
  // Lets mktime decide from the time zone's rules whether daylight saving time was in effect.
  tm.tm_isdst = -1;
  const std::time_t seconds = EndsWithUtcMark(text) ? timegm(&tm) : std::mktime(&tm);
  // Covers both the -1 of a failed conversion and dates before 1970, which the unsigned result
  // cannot hold.
  if (seconds < 0) return std::nullopt;
  return static_cast<uint64_t>(seconds) * 1000000u + static_cast<uint64_t>(micros);
}

}  // namespace lxhost
