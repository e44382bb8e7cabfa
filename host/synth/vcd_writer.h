// Writes a capture as a Value Change Dump, streaming: the header, the
// levels at time 0, one time stamp per run with the channels that change,
// and a last time stamp at the end of the capture.
//
// The timescale is the sample period when that is 1, 10 or 100 of a unit
// (fs .. s); otherwise the largest such unit that divides the period, with
// times scaled (the file then reads back at that unit's rate); a period
// that is not a whole number of femtoseconds is rounded to 1 ps steps.
// The file is written as an OutputFile: a regular file under a temporary
// name, renamed when complete; a device or FIFO directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "host/synth/run_sink.h"

namespace lxhost::synth {

struct VcdTimescale {
  std::string text;        // "10 ns"
  int64_t unitFs;          // femtoseconds per time unit
  int64_t unitsPerSample;  // 0 when samples are rounded to units
};

VcdTimescale ChooseVcdTimescale(int64_t sampleRate);

class VcdWriter : public RunSink {
 public:
  explicit VcdWriter(std::string path);
  ~VcdWriter() override;
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  void Begin(int64_t sampleRate, const std::vector<std::string>& channels) override;
  void Append(int64_t start, const SampleVector& sample) override;
  void Finish(int64_t end) override;

  const VcdTimescale& Timescale() const { return timescale_; }

 private:
  int64_t Time(int64_t position) const;
  void Levels(int64_t start, const SampleVector& sample, bool all);
  void Put(const std::string& text);
  void Drain();

  std::string path_;
  std::unique_ptr<OutputFile> file_;
  std::string buffer_;
  VcdTimescale timescale_{};
  int64_t sampleRate_ = 0;
  std::vector<std::string> ids_;
  SampleVector last_{};
  bool started_ = false;
};

// Writes a whole capture.
void WriteVcd(const Capture& capture, const std::string& path);

}  // namespace lxhost::synth
