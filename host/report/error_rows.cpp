#include "host/report/error_rows.h"

#include <string_view>

namespace lxhost {

namespace {

constexpr char kSpecialCodeTitle[] = "Special Code";
constexpr char kFcsTitle[] = "FCS";
constexpr char kInformationTitle[] = "Information";
// A NIT's Information text: it tells the NIT also where another symbol's
// text took its Special Code.
constexpr std::string_view kNotInTable = "Not In Table";
constexpr std::string_view kDataRow = "DATA";

// The header's colour list: black, white, then text and background of
// each colour pair. The FCS cell takes pair 12 when the FCS matched and
// pair 13 (the error pair) when it did not.
constexpr size_t kFirstPairColor = 2;
constexpr size_t kFcsMatchedPair = 12;
constexpr size_t kErrorPair = 13;

// Special Code texts (with or without their 5B suffix) and what they say.
struct SpecialCodeError {
  std::string_view prefix;
  RowError error;
};
constexpr SpecialCodeError kSpecialCodeErrors[] = {
    {"ESD ERR", RowError::EsdErr}, {"ESD BRS", RowError::EsdBrs}, {"ESD JAB", RowError::EsdJab},
    {"NIT", RowError::Nit},        {"UNKNOWN", RowError::CodeGroup},
};

constexpr size_t kNoColumn = static_cast<size_t>(-1);

size_t ColumnOf(const Report& report, std::string_view title) {
  for (size_t c = 0; c < report.titles.size(); ++c)
    if (report.titles[c] == title) return c;
  return kNoColumn;
}

std::string_view CellText(const ReportRow& row, size_t column) {
  return column < row.cells.size() ? row.cells[column].text : std::string_view();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

RowClassifier::RowClassifier(const Report& header)
    : specialCode_(ColumnOf(header, kSpecialCodeTitle)),
      fcs_(ColumnOf(header, kFcsTitle)),
      information_(ColumnOf(header, kInformationTitle)) {
  const size_t needed = kFirstPairColor + 2 * kErrorPair + 2;
  // Without both pairs told apart, no FCS cell can be read as failing.
  if (header.colors.size() < needed) {
    fcs_ = kNoColumn;
    return;
  }
  error_ = Pair(header, kErrorPair);
  if (Pair(header, kFcsMatchedPair) == error_) fcs_ = kNoColumn;
}

RowError RowClassifier::Classify(const ReportRow& row) const {
  const std::string_view code = CellText(row, specialCode_);
  for (const SpecialCodeError& e : kSpecialCodeErrors)
    if (StartsWith(code, e.prefix)) return e.error;
  if (CellText(row, information_) == kNotInTable) return RowError::Nit;
  if (fcs_ < row.cells.size() && !row.cells[fcs_].text.empty() &&
      Colors{row.cells[fcs_].textColor, row.cells[fcs_].background} == error_)
    return RowError::BadFcs;
  return RowError::None;
}

FrameRow RowClassifier::Facts(const ReportRow& row, RowError error) const {
  const std::string_view code = CellText(row, specialCode_);
  FrameRow facts;
  facts.error = error;
  facts.data = code == kDataRow;
  facts.body = facts.data || StartsWith(code, "UNKNOWN");
  // The rows that end a frame: its ESD symbols and a NIT.
  facts.end = StartsWith(code, "ESD") || StartsWith(code, "NIT");
  return facts;
}

bool RowClassifier::IsEsdOk(const ReportRow& row) const { return StartsWith(CellText(row, specialCode_), "ESD OK"); }

RowClassifier::Colors RowClassifier::Pair(const Report& header, size_t pair) {
  const size_t at = kFirstPairColor + 2 * pair;
  return {header.colors[at], header.colors[at + 1]};
}

RowError RowClassifier::Settle(RowError error, const ReportRow* next) const {
  // ESD BRS then ESD OK ends a frame of a PLCA burst as it should; only an
  // ESD BRS followed by anything else cut its frame short.
  return error == RowError::EsdBrs && next && IsEsdOk(*next) ? RowError::None : error;
}

void ErrorFrameSelector::Push(size_t index, const FrameRow& row) {
  if (row.body && (!inFrame_ || inFrameEnd_)) {
    CloseFrame();
    inFrame_ = true;
    frameStart_ = index;
  } else if (row.end && inFrame_) {
    inFrameEnd_ = true;
  } else if (!row.body) {
    CloseFrame();
    if (row.error != RowError::None) shown_(index);  // an error outside any frame
    next_ = index + 1;
    return;
  }
  frameHasError_ = frameHasError_ || row.error != RowError::None;
  if (row.error != RowError::None || row.data) candidates_.push_back(index);
  next_ = index + 1;
}

void ErrorFrameSelector::Finish() { CloseFrame(); }

size_t ErrorFrameSelector::FirstUndecided() const { return inFrame_ ? frameStart_ : next_; }

void ErrorFrameSelector::CloseFrame() {
  if (inFrame_ && frameHasError_)
    for (size_t r : candidates_) shown_(r);
  candidates_.clear();
  inFrame_ = inFrameEnd_ = frameHasError_ = false;
}

}  // namespace lxhost
