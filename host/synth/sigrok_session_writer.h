// Writes a capture as a sigrok session file (.sr, version 2): a zip archive
// with the files
//   version     "2"
//   metadata    an INI text: sample rate, channel names, unit size
//   logic-1-1, logic-1-2, ...   the samples, unit size bytes each, channel
//               c in bit c % 8 of byte c / 8, split into chunks
// Made with libzip. The samples stream into a temporary file beside the
// output while the runs arrive; at Finish the archive is built from it
// (deflated) and the temporary file removed, so memory stays small however
// long the capture is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/synth/run_sink.h"

namespace lxhost::synth {

class SigrokSessionWriter : public RunSink {
 public:
  explicit SigrokSessionWriter(std::string path);
  ~SigrokSessionWriter() override;
  SigrokSessionWriter(const SigrokSessionWriter&) = delete;
  SigrokSessionWriter& operator=(const SigrokSessionWriter&) = delete;

  void Begin(int64_t sampleRate, const std::vector<std::string>& channels) override;
  void Append(int64_t start, const SampleVector& sample) override;
  void Finish(int64_t end) override;

 private:
  void Fill(int64_t until);
  void Drain();
  std::string Metadata() const;
  void BuildArchive();

  std::string path_;
  std::string samplesPath_;
  FILE* samples_ = nullptr;
  std::vector<uint8_t> buffer_;
  int64_t sampleRate_ = 0;
  std::vector<std::string> channels_;
  size_t unitSize_ = 1;
  int64_t position_ = 0;  // samples written so far
  SampleVector level_{};  // the sample in effect from position_
};

// Writes a whole capture.
void WriteSigrokSession(const Capture& capture, const std::string& path);

}  // namespace lxhost::synth
