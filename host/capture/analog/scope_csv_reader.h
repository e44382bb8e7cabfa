// Oscilloscope waveforms exported as text: a header block of a few lines
// (instrument settings, column names, units), then one row per sample
// with a time column and one or more voltage columns, or voltage columns
// alone with the sample interval in the header.
//
// Supported: separators ',', ';' and tab; a decimal comma with ';' or tab;
// units in a row of their own ("second,Volt", "(us),(mV)") or in the names
// ("Time (s)", "CH1 [mV]"); time in s, ms, us, ns, ps; voltage in V, mV,
// uV; a sample interval ("Sample Interval", "Increment", "XINC", "dt") or
// a sample rate ("Sample Rate") beside its key or in the row below it; an
// index column ("Sequence", "Index") beside the samples, which is skipped.
// Not supported: a space as the separator; rows with text in front of the
// numbers count as header.
//
// The samples must be evenly spaced: the rate is the number of intervals
// over the time they span (a rate within 100 ppm of one of three
// significant digits is taken as that one: the times' last digits are
// rounded).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/analog/analog_trace.h"

namespace lxhost {

enum class CsvColumnRole { Skip, Time, Voltage };

struct ScopeCsvColumn {
  CsvColumnRole role = CsvColumnRole::Skip;
  std::string name;
  double scale = 1;  // seconds or volts per unit of the column
};

// Where the samples are and what each field of a row means.
struct ScopeCsvLayout {
  char separator = ',';
  bool decimalComma = false;
  size_t dataOffset = 0;  // byte offset of the first row of numbers
  size_t dataLine = 1;    // its line number, from 1
  std::vector<ScopeCsvColumn> columns;  // by field index
  double headerIntervalS = 0;           // 0: none in the header
};

// The layout from the first lines of `text`. Throws HostError
// (FileFormat) naming `name` when no rows of numbers follow the header.
ScopeCsvLayout DetectScopeCsvLayout(std::string_view text, const std::string& name);

// Whether `head` (the first bytes of a file) reads as a scope export: rows
// of numbers whose value columns hold values other than 0 and 1 (a logic
// analyzer's CSV holds only those).
bool LooksLikeScopeCsv(std::string_view head);

// Reads the whole export. `rate` gives the sample rate of a file that
// states none (no time column, no interval); 0: none given. Throws
// HostError: FileFormat naming the file, line and column of a value that
// is not a number, a time that does not increase, a row too short, an
// empty file; Capture when the file gives no rate and `rate` is 0.
// `read`, when given, hears every 16 MiB how many bytes of `text` are read
// (so that a mapped file can give those pages back).
AnalogTrace ReadScopeCsv(std::string_view text, const std::string& name, int64_t rate,
                         const std::function<void(size_t)>& read = {});

// The export read in passes, each from the first row to the last, for a
// reader that keeps no more than it needs of the samples (ReadScopeCsv is
// one pass into a trace). Throws as ReadScopeCsv does.
class ScopeCsvScan {
 public:
  // Finds the layout of `text`, which outlives the scan.
  ScopeCsvScan(std::string_view text, const std::string& name, int64_t rate);
  ~ScopeCsvScan();
  ScopeCsvScan(const ScopeCsvScan&) = delete;
  ScopeCsvScan& operator=(const ScopeCsvScan&) = delete;

  const std::vector<std::string>& ChannelNames() const { return channelNames_; }
  // The rows the file can hold, from the first row's length.
  size_t EstimatedRows() const;
  // One pass over the rows into `rows`; `read` as for ReadScopeCsv.
  // Returns the number of rows. The passes after the first do not parse
  // the time column again: its times and the rate are the first pass's.
  size_t Read(AnalogRows& rows, const std::function<void(size_t)>& read = {});
  // The rate, after a pass.
  int64_t SampleRate() const;

 private:
  class RowReader;
  std::string_view text_;
  std::string name_;
  int64_t rate_;
  ScopeCsvLayout layout_;
  std::vector<std::string> channelNames_;
  size_t rows_ = 0;
  size_t passes_ = 0;
  double firstTime_ = 0, lastTime_ = 0;
};

}  // namespace lxhost
