#include "host/synth/vcd_writer.h"

#include <charconv>
#include <cmath>

namespace lxhost::synth {

namespace {

constexpr size_t kDrainSize = 1 << 20;

struct Unit {
  int64_t fs;
  const char* name;
};
constexpr Unit kUnits[] = {
    {1'000'000'000'000'000, "s"}, {1'000'000'000'000, "ms"}, {1'000'000'000, "us"},
    {1'000'000, "ns"},           {1'000, "ps"},             {1, "fs"},
};

// Printable identifiers '!' .. '~', then two characters.
std::string Identifier(size_t index) {
  constexpr size_t kBase = 94;
  std::string id(1, static_cast<char>('!' + index % kBase));
  if (index >= kBase) id += static_cast<char>('!' + index / kBase - 1);
  return id;
}

}  // namespace

VcdTimescale ChooseVcdTimescale(int64_t sampleRate) {
  constexpr int64_t kFsPerSecond = 1'000'000'000'000'000;
  if (kFsPerSecond % sampleRate == 0) {
    const int64_t periodFs = kFsPerSecond / sampleRate;
    for (const Unit& unit : kUnits)
      for (int64_t factor : {100, 10, 1}) {
        const int64_t fs = unit.fs * factor;
        if (periodFs % fs == 0)
          return {std::to_string(factor) + " " + unit.name, fs, periodFs / fs};
      }
  }
  return {"1 ps", 1'000, 0};
}

VcdWriter::VcdWriter(std::string path) : path_(std::move(path)) {}

VcdWriter::~VcdWriter() = default;

int64_t VcdWriter::Time(int64_t position) const {
  if (timescale_.unitsPerSample > 0) return position * timescale_.unitsPerSample;
  return std::llround(static_cast<double>(position) * 1e12 / static_cast<double>(sampleRate_));
}

void VcdWriter::Put(const std::string& text) {
  buffer_ += text;
  if (buffer_.size() >= kDrainSize) Drain();
}

void VcdWriter::Drain() {
  file_->Write(buffer_);
  buffer_.clear();
}

void VcdWriter::Begin(int64_t sampleRate, const std::vector<std::string>& channels) {
  file_ = std::make_unique<OutputFile>(path_, "VCD file");
  sampleRate_ = sampleRate;
  timescale_ = ChooseVcdTimescale(sampleRate);
  Put("$comment 10BASE-T1S line made by lxhost synth, sample rate " + std::to_string(sampleRate) +
      " Hz $end\n");
  Put("$timescale " + timescale_.text + " $end\n");
  Put("$scope module t1s $end\n");
  for (size_t i = 0; i < channels.size(); ++i) {
    ids_.push_back(Identifier(i));
    Put("$var wire 1 " + ids_.back() + " " + channels[i] + " $end\n");
  }
  Put("$upscope $end\n$enddefinitions $end\n");
}

void VcdWriter::Levels(int64_t start, const SampleVector& sample, bool all) {
  bool stamped = false;
  for (size_t c = 0; c < ids_.size(); ++c) {
    const bool level = Level(sample, static_cast<int>(c));
    if (!all && level == Level(last_, static_cast<int>(c))) continue;
    if (!stamped) {
      char stamp[24] = {'#'};
      char* end = std::to_chars(stamp + 1, stamp + sizeof stamp - 1, Time(start)).ptr;
      *end++ = '\n';
      buffer_.append(stamp, end);
      stamped = true;
    }
    buffer_ += level ? '1' : '0';
    buffer_ += ids_[c];
    buffer_ += '\n';
  }
  last_ = sample;
  if (buffer_.size() >= kDrainSize) Drain();
}

void VcdWriter::Append(int64_t start, const SampleVector& sample) {
  if (!started_) {
    started_ = true;
    Levels(0, start == 0 ? sample : SampleVector{}, true);  // every channel at time 0
    if (start == 0) return;
  }
  Levels(start, sample, false);
}

void VcdWriter::Finish(int64_t end) {
  if (!started_) Append(0, SampleVector{});
  Put("#" + std::to_string(Time(end)) + "\n");
  Drain();
  file_->Commit();
}

void WriteVcd(const Capture& capture, const std::string& path) {
  VcdWriter writer(path);
  writer.Begin(capture.SampleRate(), capture.ChannelNames());
  for (const Run& run : capture.Runs()) writer.Append(run.start, run.sample);
  writer.Finish(capture.End());
}

}  // namespace lxhost::synth
