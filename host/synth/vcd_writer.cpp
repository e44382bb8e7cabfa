#include "host/synth/vcd_writer.h"

#include <charconv>
#include <cmath>

#include "host/error.h"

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

VcdWriter::VcdWriter(std::string path) : path_(std::move(path)), partPath_(path_ + ".part") {}

VcdWriter::~VcdWriter() {
  if (file_) std::fclose(file_);
  if (!finished_) std::remove(partPath_.c_str());
}

int64_t VcdWriter::Time(int64_t position) const {
  if (timescale_.unitsPerSample > 0) return position * timescale_.unitsPerSample;
  return std::llround(static_cast<double>(position) * 1e12 / static_cast<double>(sampleRate_));
}

void VcdWriter::Put(const std::string& text) {
  buffer_ += text;
  if (buffer_.size() >= kDrainSize) Drain();
}

void VcdWriter::Drain() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    throw HostError(ErrorKind::FileWrite, partPath_ + ": write failed");
  buffer_.clear();
}

void VcdWriter::Begin(int64_t sampleRate, const std::vector<std::string>& channels) {
  file_ = std::fopen(partPath_.c_str(), "wb");
  if (!file_) throw HostError(ErrorKind::FileCreate, partPath_ + ": cannot create the VCD file");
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
  const int flushed = std::fflush(file_);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (flushed != 0 || closed != 0) throw HostError(ErrorKind::FileWrite, partPath_ + ": write failed");
  if (std::rename(partPath_.c_str(), path_.c_str()) != 0)
    throw HostError(ErrorKind::FileWrite, path_ + ": cannot rename " + partPath_ + " to it");
  finished_ = true;
}

void WriteVcd(const Capture& capture, const std::string& path) {
  VcdWriter writer(path);
  writer.Begin(capture.SampleRate(), capture.ChannelNames());
  for (const Run& run : capture.Runs()) writer.Append(run.start, run.sample);
  writer.Finish(capture.End());
}

}  // namespace lxhost::synth
