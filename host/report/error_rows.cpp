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

struct PairColors {
  uint32_t text = 0;
  uint32_t background = 0;
  bool operator==(const PairColors& o) const { return text == o.text && background == o.background; }
};

class RowClassifier {
 public:
  explicit RowClassifier(const Report& report)
      : specialCode_(ColumnOf(report, kSpecialCodeTitle)),
        fcs_(ColumnOf(report, kFcsTitle)),
        information_(ColumnOf(report, kInformationTitle)) {
    const size_t needed = kFirstPairColor + 2 * kErrorPair + 2;
    // Without both pairs told apart, no FCS cell can be read as failing.
    if (report.colors.size() < needed) {
      fcs_ = kNoColumn;
      return;
    }
    matched_ = Pair(report, kFcsMatchedPair);
    error_ = Pair(report, kErrorPair);
    if (matched_ == error_) fcs_ = kNoColumn;
  }

  RowError Classify(const ReportRow& row) const {
    const std::string_view code = CellText(row, specialCode_);
    for (const SpecialCodeError& e : kSpecialCodeErrors)
      if (StartsWith(code, e.prefix)) return e.error;
    if (CellText(row, information_) == kNotInTable) return RowError::Nit;
    if (fcs_ < row.cells.size() && !row.cells[fcs_].text.empty() &&
        PairColors{row.cells[fcs_].textColor, row.cells[fcs_].background} == error_)
      return RowError::BadFcs;
    return RowError::None;
  }

  bool IsFrameBody(const ReportRow& row) const {
    const std::string_view code = CellText(row, specialCode_);
    return code == kDataRow || StartsWith(code, "UNKNOWN");
  }
  // The rows that end a frame: its ESD symbols and a NIT.
  bool IsFrameEnd(const ReportRow& row) const {
    const std::string_view code = CellText(row, specialCode_);
    return StartsWith(code, "ESD") || StartsWith(code, "NIT");
  }
  bool IsData(const ReportRow& row) const { return CellText(row, specialCode_) == kDataRow; }
  bool IsEsdOk(const ReportRow& row) const { return StartsWith(CellText(row, specialCode_), "ESD OK"); }

 private:
  static PairColors Pair(const Report& report, size_t pair) {
    const size_t at = kFirstPairColor + 2 * pair;
    return {report.colors[at], report.colors[at + 1]};
  }

  size_t specialCode_;
  size_t fcs_;
  size_t information_;
  PairColors matched_;
  PairColors error_;
};

}  // namespace

std::vector<RowError> ClassifyRows(const Report& report) {
  const RowClassifier classifier(report);
  std::vector<RowError> errors;
  errors.reserve(report.rows.size());
  for (const ReportRow& row : report.rows) errors.push_back(classifier.Classify(row));
  // ESD BRS then ESD OK ends a frame of a PLCA burst as it should; only an
  // ESD BRS followed by anything else cut its frame short.
  for (size_t i = 0; i + 1 < errors.size(); ++i)
    if (errors[i] == RowError::EsdBrs && classifier.IsEsdOk(report.rows[i + 1])) errors[i] = RowError::None;
  return errors;
}

std::vector<size_t> ErrorRowsWithTheirFrames(const Report& report, const std::vector<RowError>& errors) {
  const RowClassifier classifier(report);
  std::vector<size_t> shown;
  // The frame being walked: [frameStart, i), and whether it had an error.
  size_t frameStart = 0;
  bool inFrame = false, inFrameEnd = false, frameHasError = false;
  auto closeFrame = [&](size_t end) {
    if (inFrame && frameHasError)
      for (size_t r = frameStart; r < end; ++r)
        if (errors[r] != RowError::None || classifier.IsData(report.rows[r])) shown.push_back(r);
    inFrame = inFrameEnd = frameHasError = false;
  };
  for (size_t i = 0; i < report.rows.size(); ++i) {
    const ReportRow& row = report.rows[i];
    const bool body = classifier.IsFrameBody(row);
    const bool end = classifier.IsFrameEnd(row);
    if (body && (!inFrame || inFrameEnd)) {
      closeFrame(i);
      inFrame = true;
      frameStart = i;
    } else if (end && inFrame) {
      inFrameEnd = true;
    } else if (!body) {
      closeFrame(i);
      if (errors[i] != RowError::None) shown.push_back(i);  // an error outside any frame
      continue;
    }
    frameHasError = frameHasError || errors[i] != RowError::None;
  }
  closeFrame(report.rows.size());
  return shown;
}

RowSelection ShownRows(const Report& report, bool onlyErrors) {
  if (!onlyErrors) return RowSelection(report);
  return RowSelection(ErrorRowsWithTheirFrames(report, ClassifyRows(report)));
}

}  // namespace lxhost
