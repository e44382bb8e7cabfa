/*
 * Works out the layout of a text export from its first lines and then streams the rows through it
 * into an AnalogRows sink. DetectScopeCsvLayout tries each separator, finds where steady rows of
 * numbers begin and reads the lines above them for names, units and a sample interval.
 * ScopeCsvScan holds that layout, settles which column is the time and runs a RowReader for each
 * pass. The first pass checks the times and stores the row count and the first and last time, so
 * SampleRate on a file with a time column needs a Read before it. ReadScopeCsv strings these steps
 * together for one pass.
 */
#include "host/capture/analog/scope_csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "host/error.h"

namespace lxhost {

namespace {

// The order matters on a tie: DetectScopeCsvLayout keeps the earlier separator unless a later one
// occurs more often in the header.
constexpr char kSeparators[] = {'\t', ';', ','};
constexpr size_t kHeadBytes = 1 << 20;    // the layout is found within the first MiB
// FindDataStart sees no line past this count, so data that starts later is not found.
constexpr size_t kHeadLines = 512;
constexpr size_t kRowsThatConfirmData = 4;  // a row of numbers and the ones after it agree
constexpr ptrdiff_t kReadReportStep = ptrdiff_t{16} << 20;
constexpr double kRateSnap = 1e-4;

struct UnitName {
  std::string_view text;
  double scale;
};
// Seconds come first because Quantity takes entry 0 for an interval without a unit. Entries are
// lower case, as the text looked up here has been through Lower.
constexpr UnitName kTimeUnits[] = {
    {"s", 1},     {"sec", 1},      {"second", 1}, {"seconds", 1}, {"ms", 1e-3},
    {"us", 1e-6}, {"\xC2\xB5s", 1e-6}, {"ns", 1e-9},   {"ps", 1e-12},
};
constexpr UnitName kVoltUnits[] = {
    {"v", 1},     {"volt", 1},      {"volts", 1},   {"mv", 1e-3},
    {"uv", 1e-6}, {"\xC2\xB5v", 1e-6}, {"kv", 1e3},
};
constexpr std::string_view kIndexWords[] = {"sequence", "index", "sample", "samples", "no.",
                                            "no", "point", "points"};
constexpr std::string_view kTimeWords[] = {"time", "t", "x", "x-axis", "zeit", "temps", "tiempo"};
constexpr std::string_view kIntervalKeys[] = {
    "sample interval", "sampling interval", "sample period", "interval",    "increment",
    "x increment",     "xinc",              "dt",            "delta t",     "time interval",
    "horizontal resolution",
};
constexpr std::string_view kRateKeys[] = {"sample rate", "sampling rate", "samplerate"};

template <size_t N>
const UnitName* FindUnit(const UnitName (&table)[N], std::string_view text) {
  for (const UnitName& u : table)
    if (u.text == text) return &u;
  return nullptr;
}
template <size_t N>
bool IsOneOf(const std::string_view (&table)[N], std::string_view text) {
  for (std::string_view w : table)
    if (w == text) return true;
  return false;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multibyte characters pass
// unchanged and still match the unit tables.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Quotes count as blanks, so quoted names and cells lose them when trimmed. A tab is not among
// them; it is one of the separators.
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '"' || c == '\''; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number, optionally with a decimal comma; spaces around it are
// allowed, nothing else.
bool ParseNumber(std::string_view field, bool decimalComma, double* value) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '"')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\r' || field.back() == '"')) field.remove_suffix(1);
  // from_chars accepts a minus sign but no leading plus.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return false;
  char copy[64];
  // from_chars knows only the point, so commas are replaced in a stack copy: "1,5" is read as 1.5,
  // while "1,2,3" becomes "1.2.3" and fails the check that parsing reached the end. A field with a
  // comma and more than 64 characters counts as no number.
  if (decimalComma && std::memchr(field.data(), ',', field.size())) {
    if (field.size() > sizeof copy) return false;
    for (size_t i = 0; i < field.size(); ++i) copy[i] = field[i] == ',' ? '.' : field[i];
    field = std::string_view(copy, field.size());
  }
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, *value);
  // Text after the number, as in "5V", is refused here, and so are inf and nan, which from_chars
  // does parse.
  return error == std::errc() && stop == end && std::isfinite(*value);
}

// A view into the caller's text, with the byte offset and the line number from 1 that become
// dataOffset and dataLine.
struct Line {
  std::string_view text;  // without the line end
  size_t offset;
  size_t number;
};

std::vector<Line> HeadLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  // The limit applies to where a line starts: one that begins before it is kept whole, even if it
  // ends past the first MiB.
  const size_t limit = std::min(text.size(), kHeadBytes);
  while (pos < limit && lines.size() < kHeadLines) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, pos, lines.size() + 1});
    pos = end + 1;
  }
  return lines;
}

// Splits at every separator, quoted or not, and drops blank fields at the end, so "1,2," and "1,2"
// both give two fields. Blank fields in the middle stay, which keeps field indices equal to column
// indices.
std::vector<std::string_view> Fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t sep = line.find(separator, start);
    fields.push_back(line.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  while (!fields.empty() && Trim(fields.back()).empty()) fields.pop_back();
  return fields;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

// The indices of the non-empty fields when every one of them is a number;
// empty otherwise.
std::vector<size_t> NumericFields(std::string_view line, char separator, bool decimalComma) {
  std::vector<size_t> columns;
  const std::vector<std::string_view> fields = Fields(line, separator);
  for (size_t i = 0; i < fields.size(); ++i) {
    // An empty cell is left out but keeps its place in the count: "1,,3" gives the columns 0 and
    // 2.
    if (Trim(fields[i]).empty()) continue;
    double value;
    if (!ParseNumber(fields[i], decimalComma, &value)) return {};
    columns.push_back(i);
  }
  return columns;
}

struct DataStart {
  size_t line = 0;  // index into the head lines
  std::vector<size_t> columns;
};

// The first row of numbers that the next rows agree with.
std::optional<DataStart> FindDataStart(const std::vector<Line>& lines, char separator, bool decimalComma) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<size_t> columns = NumericFields(lines[i].text, separator, decimalComma);
    if (columns.empty()) continue;
    // A row is accepted when three later rows that are not blank hold numbers in the same columns,
    // or when the head runs out first, so a file with a single row still passes. A lone numeric
    // line in the header, say "1,2" above "Time,CH1", is turned down by the line after it.
    size_t agreeing = 1;
    bool disagrees = false;
    for (size_t j = i + 1; j < lines.size() && agreeing < kRowsThatConfirmData; ++j) {
      if (IsBlankLine(lines[j].text)) continue;
      if (NumericFields(lines[j].text, separator, decimalComma) != columns) {
        disagrees = true;
        break;
      }
      ++agreeing;
    }
    if (!disagrees) return DataStart{i, std::move(columns)};
  }
  return std::nullopt;
}

// "Time (s)" -> {"time", "s"}; "CH1[mV]" -> {"ch1", "mv"}; "Volt" -> {"volt", ""}.
struct NameAndUnit {
  std::string name;  // as written
  std::string unit;  // lower case, without brackets
};
NameAndUnit SplitNameAndUnit(std::string_view field) {
  field = Trim(field);
  if (!field.empty() && (field.back() == ')' || field.back() == ']')) {
    const char open = field.back() == ')' ? '(' : '[';
    // The last opening bracket counts, so "Probe (x) (mV)" gives the name "Probe (x)" and the unit
    // "mv". In "CH1 (V)" the bracket is at 4 of 7 characters, which leaves 7 - 4 - 2 = 1 character
    // of unit.
    const size_t at = field.rfind(open);
    if (at != std::string_view::npos)
      return {std::string(Trim(field.substr(0, at))), Lower(Trim(field.substr(at + 1, field.size() - at - 2)))};
  }
  return {std::string(field), ""};
}

bool IsUnitOrIndexWord(const std::string& lower) {
  return FindUnit(kTimeUnits, lower) || FindUnit(kVoltUnits, lower) || IsOneOf(kIndexWords, lower);
}

// A number with an optional unit after it: a time unit for an interval,
// k/M/G (and Hz, Sa/s, S/s) for a rate.
std::optional<double> Quantity(std::string_view field, bool decimalComma, bool rate) {
  field = Trim(field);
  // Cuts after the last digit or point: "2.5 GSa/s" splits into "2.5" and "GSa/s". An exponent
  // stays with the number because it ends in a digit.
  size_t cut = field.size();
  while (cut > 0 && !(field[cut - 1] >= '0' && field[cut - 1] <= '9') && field[cut - 1] != '.') --cut;
  double value;
  if (!ParseNumber(field.substr(0, cut), decimalComma, &value)) return std::nullopt;
  std::string unit = std::string(Trim(field.substr(cut)));
  // Both kinds come back as seconds per sample. "2.5 GSa/s" loses its "Sa/s", the remaining "G"
  // scales by 1e9, and the result is 1 / 2.5e9 = 4e-10.
  if (rate) {
    for (std::string_view suffix : {"Sa/s", "S/s", "Hz", "sa/s", "s/s", "hz"})
      if (unit.size() >= suffix.size() && unit.compare(unit.size() - suffix.size(), suffix.size(), suffix) == 0) {
        unit.resize(unit.size() - suffix.size());
        break;
      }
    unit = std::string(Trim(unit));
    const double scale = unit.empty() ? 1 : unit == "k" ? 1e3 : unit == "M" ? 1e6 : unit == "G" ? 1e9 : 0;
    if (scale == 0 || !(value > 0)) return std::nullopt;
    return 1.0 / (value * scale);
  }
  const UnitName* u = unit.empty() ? &kTimeUnits[0] : FindUnit(kTimeUnits, Lower(unit));
  // An unknown unit, zero or a negative value yields nothing, so HeaderInterval goes on to the
  // next place it knows.
  if (!u || !(value > 0)) return std::nullopt;
  return value * u->scale;
}

// The sample interval that a header states beside its key ("Sample
// Interval,1e-9") or in the row below it ("Start,Increment" over
// "-6e-3,2e-9").
double HeaderInterval(const std::vector<std::vector<std::string_view>>& header, bool decimalComma) {
  // The first key with a usable value wins, and the field to its right is tried before the one
  // below. In "Start,Increment" over "-6e-3,2e-9", Increment has no right neighbour, so the 2e-9
  // under it is taken.
  for (size_t l = 0; l < header.size(); ++l) {
    for (size_t f = 0; f < header[l].size(); ++f) {
      std::string key = Lower(Trim(header[l][f]));
      if (!key.empty() && key.back() == ':') key.pop_back();
      const bool interval = IsOneOf(kIntervalKeys, key);
      if (!interval && !IsOneOf(kRateKeys, key)) continue;
      std::optional<double> value;
      if (f + 1 < header[l].size()) value = Quantity(header[l][f + 1], decimalComma, !interval);
      if (!value && l + 1 < header.size() && f < header[l + 1].size())
        value = Quantity(header[l + 1][f], decimalComma, !interval);
      if (value) return *value;
    }
  }
  return 0;
}

// A unit from the unit row takes precedence over one in the name. Index words are tested first and
// leave the default role Skip; then a time unit, or a time word without any unit, makes the column
// the time. Everything else is a voltage, so "CH1" without a unit is read as volts, and an unknown
// unit keeps the scale 1.
ScopeCsvColumn ColumnOf(const NameAndUnit& name, const std::string& unitRow) {
  const std::string& unit = unitRow.empty() ? name.unit : unitRow;
  const std::string lowerName = Lower(name.name);
  ScopeCsvColumn column;
  column.name = name.name;
  if (IsOneOf(kIndexWords, unit) || IsOneOf(kIndexWords, lowerName)) return column;  // Skip
  if (const UnitName* t = FindUnit(kTimeUnits, unit)) {
    column.role = CsvColumnRole::Time;
    column.scale = t->scale;
    return column;
  }
  if (unit.empty() && IsOneOf(kTimeWords, lowerName)) {
    column.role = CsvColumnRole::Time;
    return column;
  }
  column.role = CsvColumnRole::Voltage;
  if (const UnitName* v = FindUnit(kVoltUnits, unit)) column.scale = v->scale;
  return column;
}

// Tells a name row from a settings row such as "Sample Interval,1e-9,s": a bare unit word or an
// interval or rate key in a data column rules the row out. A unit in brackets after a name, as in
// "Time (s)", does not.
bool NamesColumns(const std::vector<std::string_view>& fields, const std::vector<size_t>& dataColumns) {
  for (size_t c : dataColumns) {
    if (c >= fields.size()) continue;
    const NameAndUnit split = SplitNameAndUnit(fields[c]);
    const std::string lower = Lower(split.name);
    if (split.unit.empty() && (FindUnit(kTimeUnits, lower) || FindUnit(kVoltUnits, lower))) return false;
    if (IsOneOf(kIntervalKeys, lower) || IsOneOf(kRateKeys, lower)) return false;
  }
  return true;
}

// Names and units of the data columns from the header rows above the data:
// the lowest row of unit words is the unit row, the lowest row of other
// text right above the data or the unit row the name row.
// Returns whether the header named any column.
bool NameColumns(const std::vector<std::vector<std::string_view>>& header, const std::vector<size_t>& dataColumns,
                 ScopeCsvLayout& layout) {
  std::vector<NameAndUnit> names(dataColumns.size());
  std::vector<std::string> units(dataColumns.size());
  bool haveUnits = false, haveNames = false;
  // Walks up from the row next to the data and ends once names are found. With "Time,CH1" over
  // "second,Volt", the lower row fills the units and the upper one the names.
  for (size_t l = header.size(); l-- > 0 && !haveNames;) {
    const auto& fields = header[l];
    bool anyText = false, allUnits = true;
    for (size_t c : dataColumns) {
      if (c >= fields.size() || Trim(fields[c]).empty()) continue;
      double number;
      if (ParseNumber(fields[c], layout.decimalComma, &number)) continue;
      anyText = true;
      const NameAndUnit split = SplitNameAndUnit(fields[c]);
      // A row counts as units only if each text cell is a bare unit or index word, or a unit in
      // brackets without a name. "CH1 (V)" has both parts, so its row goes on to be tried as names
      // that carry their own units.
      allUnits = allUnits && IsUnitOrIndexWord(split.unit.empty() ? Lower(split.name) : split.unit) &&
                 (split.unit.empty() || split.name.empty());
    }
    if (!anyText) continue;
    if (allUnits && !haveUnits && !haveNames) {
      for (size_t i = 0; i < dataColumns.size(); ++i)
        if (dataColumns[i] < fields.size()) {
          const NameAndUnit split = SplitNameAndUnit(fields[dataColumns[i]]);
          units[i] = split.unit.empty() ? Lower(split.name) : split.unit;
        }
      haveUnits = true;
      continue;
    }
    // Names stand right above the data or the unit row; a row of settings
    // (a key beside a unit or a value) names nothing.
    if (!NamesColumns(fields, dataColumns)) break;
    for (size_t i = 0; i < dataColumns.size(); ++i)
      if (dataColumns[i] < fields.size()) names[i] = SplitNameAndUnit(fields[dataColumns[i]]);
    haveNames = true;
  }
  for (size_t i = 0; i < dataColumns.size(); ++i) {
    // The resize also creates the columns between data columns that hold no numbers. They keep the
    // role Skip, and layout.columns stays indexed by field.
    if (layout.columns.size() <= dataColumns[i]) layout.columns.resize(dataColumns[i] + 1);
    layout.columns[dataColumns[i]] = ColumnOf(names[i], units[i]);
  }
  // Either kind of row settles the roles through ColumnOf, so the caller guesses a time column
  // only when both are absent.
  return haveNames || haveUnits;
}

// Without names, the first column is the time when it increases over the
// first rows and more columns follow it.
bool FirstColumnIncreases(const std::vector<Line>& lines, const DataStart& start, const ScopeCsvLayout& layout) {
  if (start.columns.size() < 2) return false;
  double previous = 0;
  size_t rows = 0;
  for (size_t i = start.line; i < lines.size() && rows < kRowsThatConfirmData; ++i) {
    if (IsBlankLine(lines[i].text)) continue;
    const std::vector<std::string_view> fields = Fields(lines[i].text, layout.separator);
    double value;
    // The index is valid because FindDataStart matched the columns of these same rows, which is
    // why the loop looks at no more than kRowsThatConfirmData of them.
    if (!ParseNumber(fields[start.columns.front()], layout.decimalComma, &value)) return false;
    if (rows++ > 0 && !(value > previous)) return false;
    previous = value;
  }
  // One row cannot show an increase, so the column then stays a voltage.
  return rows >= 2;
}

// The number counts all voltage columns, named or not: if the first is called "A" and the second
// has no name, the second becomes CH2.
void NameUnnamedVoltages(ScopeCsvLayout& layout) {
  int voltage = 0;
  for (ScopeCsvColumn& column : layout.columns) {
    if (column.role != CsvColumnRole::Voltage) continue;
    ++voltage;
    if (column.name.empty()) column.name = "CH" + std::to_string(voltage);
  }
}

std::string LineText(const std::string& name, size_t line) { return name + ", line " + std::to_string(line); }

}  // namespace

ScopeCsvLayout DetectScopeCsvLayout(std::string_view text, const std::string& name) {
  const std::vector<Line> lines = HeadLines(text);
  std::optional<DataStart> best;
  size_t bestHeaderUses = 0;
  ScopeCsvLayout layout;
  // The separator that splits the rows into the most numbers; between
  // separators that the rows do not hold, the one that the header uses most.
  for (char separator : kSeparators) {
    const bool decimalComma = separator != ',';
    std::optional<DataStart> start = FindDataStart(lines, separator, decimalComma);
    if (!start) continue;
    size_t headerUses = 0;
    for (size_t i = 0; i < start->line; ++i)
      headerUses += static_cast<size_t>(std::count(lines[i].text.begin(), lines[i].text.end(), separator));
    // The row "0,1" is the single number 0.1 under tab, with its decimal comma, but two columns
    // under ',', and the larger count wins.
    const bool more = !best || start->columns.size() > best->columns.size();
    // A file with one column such as "0.5" looks the same under every separator; commas in its
    // header then decide for ','.
    const bool tieButHeader = best && start->columns.size() == best->columns.size() && headerUses > bestHeaderUses;
    if (more || tieButHeader) {
      best = std::move(start);
      bestHeaderUses = headerUses;
      layout.separator = separator;
      layout.decimalComma = decimalComma;
    }
  }
  if (!best) {
    bool empty = true;
    for (const Line& l : lines) empty = empty && IsBlankLine(l.text);
    throw HostError(ErrorKind::FileFormat,
                    name + (empty ? ": the file is empty" : ": no rows of numbers after the header") +
                        " (expected a scope export: a few header lines, then rows of a time and voltages "
                        "separated by ',', ';' or tabs)");
  }
  // The offset lets RowReader start right at the first data row, and the line number keeps its
  // error messages in step with the file.
  layout.dataOffset = lines[best->line].offset;
  layout.dataLine = lines[best->line].number;
  std::vector<std::vector<std::string_view>> header;
  for (size_t i = 0; i < best->line; ++i) header.push_back(Fields(lines[i].text, layout.separator));
  layout.headerIntervalS = HeaderInterval(header, layout.decimalComma);
  // NameColumns has to run first because it creates layout.columns. Without names or units it
  // makes every data column a voltage, and a rising first one is turned into the time here.
  if (!NameColumns(header, best->columns, layout) && FirstColumnIncreases(lines, *best, layout))
    layout.columns[best->columns.front()].role = CsvColumnRole::Time;
  // Runs once the roles are settled; before that, an unnamed time column would take CH1 for
  // itself.
  NameUnnamedVoltages(layout);
  return layout;
}

bool LooksLikeScopeCsv(std::string_view head) {
  // Detection reports a mismatch by throwing, which here only means that the answer is no.
  try {
    const ScopeCsvLayout layout = DetectScopeCsvLayout(head, "");
    // An interval in the header is enough, whatever values the rows hold.
    if (layout.headerIntervalS > 0) return true;
    const std::vector<Line> lines = HeadLines(head.substr(layout.dataOffset));
    for (size_t i = 0; i + 1 < lines.size(); ++i) {  // the last line may be cut off
      const std::vector<std::string_view> fields = Fields(lines[i].text, layout.separator);
      for (size_t f = 0; f < fields.size() && f < layout.columns.size(); ++f) {
        if (layout.columns[f].role != CsvColumnRole::Voltage) continue;
        double value;
        if (ParseNumber(fields[f], layout.decimalComma, &value) && value != 0 && value != 1) return true;
      }
    }
  } catch (const HostError&) {
  }
  return false;
}

// One pass over the rows: Read splits the text into lines, Row a line into fields, and Value
// stores a voltage or checks a time. Layout, name and sink are held by reference and must outlive
// the reader, which ScopeCsvScan::Read creates anew for each pass.
class ScopeCsvScan::RowReader {
 public:
  // `timesChecked`: a pass before read the same rows, so that their times
  // are known to increase and need not be parsed again.
  RowReader(const ScopeCsvLayout& layout, const std::string& name, AnalogRows& rows, bool timesChecked)
      : layout_(layout), name_(name), rows_(rows) {
    int channels = 0;
    // channelOfField_ maps a field to its index in the row handed on, or to a negative marker. The
    // roles Time, Skip, Voltage, Voltage become -1, -2, 0, 1 on a first pass, so the channels are
    // numbered without gaps in column order.
    for (size_t f = 0; f < layout.columns.size(); ++f) {
      const ScopeCsvColumn& c = layout.columns[f];
      if (c.role == CsvColumnRole::Voltage)
        channelOfField_.push_back(channels++);
      else
        channelOfField_.push_back(c.role == CsvColumnRole::Time && !timesChecked ? kTimeField : kSkipField);
      // A time column that is skipped on a later pass still counts here, so each pass asks for the
      // same number of fields.
      if (c.role != CsvColumnRole::Skip) lastUsedField_ = f;
    }
    voltages_.resize(static_cast<size_t>(channels));
  }

  void Read(std::string_view text, const std::function<void(size_t)>& read) {
    const char* p = text.data() + layout_.dataOffset;
    const char* const end = text.data() + text.size();
    size_t line = layout_.dataLine;
    const char* nextReport = p + kReadReportStep;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* lineEnd = nl ? nl : end;
      // Row skips blank lines itself, after they have been counted, so line numbers match the
      // file.
      Row(std::string_view(p, static_cast<size_t>(lineEnd - p)), line++);
      p = nl ? nl + 1 : end;
      // Reports come only at the end of a line, so the count never splits a row. Text shorter than
      // one step brings no call at all.
      if (read && p >= nextReport) {
        read(static_cast<size_t>(p - text.data()));
        nextReport = p + kReadReportStep;
      }
    }
  }

  size_t Rows() const { return rowCount_; }
  double FirstTime() const { return firstTime_; }
  double LastTime() const { return lastTime_; }

 private:
  static constexpr int kTimeField = -1, kSkipField = -2;

  void Row(std::string_view row, size_t line) {
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (IsBlankLine(row)) return;
    size_t field = 0, start = 0;
    for (;;) {
      const size_t sep = row.find(layout_.separator, start);
      const std::string_view text = row.substr(start, sep == std::string_view::npos ? row.size() - start : sep - start);
      if (field < channelOfField_.size() && channelOfField_[field] != kSkipField) Value(text, field, line);
      // Fields after the last used one are not looked at, so extra cells at the end of a row are
      // ignored.
      if (sep == std::string_view::npos || field >= lastUsedField_) break;
      start = sep + 1;
      ++field;
    }
    // Fields count from 0: the row "1,2" under a layout whose last used field is 2 stops at field
    // 1 and is reported as 2 fields, expected 3.
    if (field < lastUsedField_)
      throw HostError(ErrorKind::FileFormat, LineText(name_, line) + ": " + std::to_string(field + 1) +
                                                 " fields, expected " + std::to_string(lastUsedField_ + 1));
    // The next row overwrites this buffer, so the sink has to take the values before it returns.
    // Every voltage field lies at or before lastUsedField_, so no value of the row before is left
    // in it.
    rows_.Row(voltages_.data());
    ++rowCount_;
  }

  void Value(std::string_view text, size_t field, size_t line) {
    double value;
    if (!ParseNumber(text, layout_.decimalComma, &value))
      throw HostError(ErrorKind::FileFormat, LineText(name_, line) + ", column " + std::to_string(field + 1) + " (" +
                                                 ColumnName(field) + "): \"" + std::string(Trim(text)) +
                                                 "\" is not a number");
    value *= layout_.columns[field].scale;
    const int channel = channelOfField_[field];
    if (channel >= 0) {
      // ParseNumber accepts any finite double, but 1e39 is beyond a float, whose largest value is
      // about 3.4e38. The check follows the scaling, so it concerns the value in volts.
      if (!std::isfinite(static_cast<float>(value)))
        throw HostError(ErrorKind::FileFormat, LineText(name_, line) + ", column " + std::to_string(field + 1) +
                                                   " (" + ColumnName(field) + "): " + std::string(Trim(text)) +
                                                   " is beyond what a sample holds");
      voltages_[static_cast<size_t>(channel)] = static_cast<float>(value);
      return;
    }
    // rowCount_ goes up only after a whole row, so it is still 0 for the first time, which has
    // nothing to be compared with. Equal times fail as well.
    if (rowCount_ > 0 && !(value > lastTime_))
      throw HostError(ErrorKind::FileFormat, LineText(name_, line) + ": time " + Seconds(value) +
                                                 " is not after " + Seconds(lastTime_) +
                                                 " on the row before (the time column must increase)");
    if (rowCount_ == 0) firstTime_ = value;
    lastTime_ = value;
  }

  std::string ColumnName(size_t field) const {
    const std::string& n = layout_.columns[field].name;
    return n.empty() ? (channelOfField_[field] == kTimeField ? "time" : "voltage") : n;
  }
  static std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g s", s);
    return text;
  }

  const ScopeCsvLayout& layout_;
  const std::string& name_;
  AnalogRows& rows_;
  std::vector<int> channelOfField_;
  std::vector<float> voltages_;
  size_t lastUsedField_ = 0;
  size_t rowCount_ = 0;
  double firstTime_ = 0, lastTime_ = 0;
};

namespace {

// Times printed with a few digits give a rate a little off the scope's:
// within 100 ppm of a rate of three significant digits, that one.
int64_t RoundRate(double rate) {
  // 0 stands for no usable rate, which SampleRate turns into an error. The upper bound keeps
  // llround within int64_t, and NaN fails the test too.
  if (!(rate >= 1 && rate < 9e18)) return 0;
  // unit is the weight of the third significant digit. For 999950002.5 it is 1e6, the rounded rate
  // is 1e9 and the gap of 49997.5 is within the tolerance of about 99995, so 1e9 is returned.
  // 1234567 rounds to 1230000, which is 4567 off, and is kept as it is.
  const double unit = std::pow(10.0, std::floor(std::log10(rate)) - 2);
  const double round = std::round(rate / unit) * unit;
  return std::llround(std::fabs(round - rate) <= kRateSnap * rate ? round : rate);
}

bool HasTimeColumn(const ScopeCsvLayout& layout) {
  for (const ScopeCsvColumn& c : layout.columns)
    if (c.role == CsvColumnRole::Time) return true;
  return false;
}

}  // namespace

ScopeCsvScan::ScopeCsvScan(std::string_view text, const std::string& name, int64_t rate)
    : text_(text), name_(name), rate_(rate), layout_(DetectScopeCsvLayout(text, name)) {
  // A second time column is a voltage column named like one: only the
  // first counts.
  bool timeSeen = false;
  for (ScopeCsvColumn& c : layout_.columns)
    if (c.role == CsvColumnRole::Time && std::exchange(timeSeen, true)) c.role = CsvColumnRole::Voltage;
  // A rate from the caller is enough to go on, but SampleRate uses it only when the file has
  // neither a time column nor an interval.
  if (!HasTimeColumn(layout_) && layout_.headerIntervalS == 0 && rate == 0)
    throw HostError(ErrorKind::Capture,
                    name + ": no time column (named Time or in s) and no sample interval in the header "
                           "(Sample Interval, Increment, Sample Rate); give --rate");
  // Collected after the roles are final and in column order, the same order in which RowReader
  // numbers its channels.
  for (const ScopeCsvColumn& c : layout_.columns)
    if (c.role == CsvColumnRole::Voltage) channelNames_.push_back(c.name);
  if (channelNames_.empty())
    throw HostError(ErrorKind::FileFormat, LineText(name, layout_.dataLine) + ": no voltage column beside the time");
}

ScopeCsvScan::~ScopeCsvScan() = default;

// An estimate for reserving memory, as rows may differ in length. With 1000 bytes of rows and a
// first row of 20 bytes including its line end, it gives 1000 / 20 + 1 = 51.
size_t ScopeCsvScan::EstimatedRows() const {
  const std::string_view rows = text_.substr(layout_.dataOffset);
  const size_t firstEnd = rows.find('\n');
  const size_t rowBytes = firstEnd != std::string_view::npos ? firstEnd + 1 : rows.size();
  return rowBytes ? rows.size() / rowBytes + 1 : 1;
}

size_t ScopeCsvScan::Read(AnalogRows& rows, const std::function<void(size_t)>& read) {
  RowReader reader(layout_, name_, rows, passes_ > 0);
  reader.Read(text_, read);
  // The count goes up only once a pass has completed, so if the first one throws, the next still
  // checks the times. Later passes leave the stored results alone.
  if (passes_++ > 0) return rows_;
  rows_ = reader.Rows();
  firstTime_ = reader.FirstTime();
  lastTime_ = reader.LastTime();
  return rows_;
}

// The time column comes before the header's interval, and that before the caller's rate. Before
// any pass rows_ is 0, so a file with a time column throws here.
int64_t ScopeCsvScan::SampleRate() const {
  double interval = layout_.headerIntervalS;
  if (HasTimeColumn(layout_)) {
    if (rows_ < 2)
      throw HostError(ErrorKind::FileFormat, name_ + ": one row of samples: the time column gives no rate");
    // There is one interval fewer than there are rows: 1001 rows over 1e-6 s hold 1000 intervals
    // of 1e-9 s, which gives a rate of 1e9.
    interval = (lastTime_ - firstTime_) / static_cast<double>(rows_ - 1);
  }
  const int64_t rate = interval > 0 ? RoundRate(1.0 / interval) : rate_;
  if (rate <= 0)
    throw HostError(ErrorKind::FileFormat, name_ + ": a sample interval of " + std::to_string(interval) +
                                               " s gives no whole rate in samples per second");
  return rate;
}

AnalogTrace ReadScopeCsv(std::string_view text, const std::string& name, int64_t rate,
                         const std::function<void(size_t)>& read) {
  ScopeCsvScan scan(text, name, rate);
  AnalogTrace trace;
  for (const std::string& channel : scan.ChannelNames()) {
    trace.channels.push_back({channel, {}});
    trace.channels.back().samples.reserve(scan.EstimatedRows());
  }
  TraceRows rows(trace);
  scan.Read(rows, read);
  // Has to follow Read, which supplies the row count and the times that the rate is derived from.
  trace.sampleRate = scan.SampleRate();
  return trace;
}

}  // namespace lxhost
