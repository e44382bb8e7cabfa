#include "tests/reference/random_line.h"

#include <algorithm>
#include <iterator>
#include <random>

#include "host/synth/code_groups.h"
#include "host/synth/frame.h"
#include "host/synth/frame_encoder.h"

namespace lx::reference {

namespace {

namespace synth = lxhost::synth;

constexpr int64_t kQuietPs = 1'000'000;

class LineMaker {
 public:
  explicit LineMaker(const RandomLineOptions& options)
      : modulator_(options.timing), random_(options.timing.seed ^ 0x5EEDu), rate_(options.timing.sampleRate) {}

  std::vector<int64_t> Make(int bursts) {
    modulator_.Silence(kQuietPs);
    for (int i = 0; i < bursts; ++i) {
      const int pick = Uniform(0, 99);
      if (pick < 45)
        SendGroups(FrameGroups());
      else if (pick < 52)
        SendGroups(Concat(FrameGroups(), FrameGroups()));
      else if (pick < 62)
        SendGroups(PlcaBurstGroups());
      else if (pick < 70)
        SendGroups(Repeated(synth::kGroupN, Uniform(1, 6)));
      else if (pick < 80)
        SendGroups(RandomGroups());
      else
        SendRandomIntervals();
      modulator_.Silence(Uniform(0, 3) == 0 ? Uniform(110'000, 400'000) : kQuietPs);
    }
    return MergedEdges();
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  uint8_t Byte() { return static_cast<uint8_t>(Uniform(0, 255)); }

  static std::vector<synth::CodeGroup> Repeated(synth::CodeGroup group, int count) {
    return std::vector<synth::CodeGroup>(static_cast<size_t>(count), group);
  }

  static std::vector<synth::CodeGroup> Concat(std::vector<synth::CodeGroup> first,
                                              const std::vector<synth::CodeGroup>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  std::vector<synth::CodeGroup> RandomGroups() {
    std::vector<synth::CodeGroup> groups;
    const int count = Uniform(1, 40);
    for (int i = 0; i < count; ++i) groups.push_back(static_cast<synth::CodeGroup>(Uniform(0, 31)));
    return groups;
  }

  // A frame of random bytes: sometimes IPv4 (now and then with a header
  // longer than 20 bytes), sometimes too short for its header, with one of
  // the endings, a jabber cut among them.
  synth::Frame RandomFrame() {
    synth::Frame frame;
    const int length = Uniform(0, 3) == 0 ? Uniform(0, 20) : Uniform(14, 120);
    for (int i = 0; i < length; ++i) frame.bytes.push_back(Byte());
    if (length >= 34 && Uniform(0, 2) == 0) {
      frame.bytes[12] = 0x08;
      frame.bytes[13] = 0x00;
      if (Uniform(0, 1) == 0) frame.bytes[14] = static_cast<uint8_t>(0x45 + Uniform(0, 3));  // IHL 5 to 8
    }
    frame.corruptFcs = Uniform(0, 5) == 0;
    const int ending = Uniform(0, 10);
    frame.ending = ending < 6   ? synth::FrameEnding::EsdOk
                   : ending < 7 ? synth::FrameEnding::EsdErr
                   : ending < 8 ? synth::FrameEnding::EsdBrs
                   : ending < 9 ? synth::FrameEnding::Jabber
                                : synth::FrameEnding::InvalidCodeGroup;
    frame.cutAt = static_cast<size_t>(Uniform(0, 2 * (length + 10)));
    return frame;
  }

  synth::FrameEncoder RandomEncoder() {
    return synth::FrameEncoder(Uniform(0, 1) ? synth::ScramblerSync::ResetAtSsd : synth::ScramblerSync::Continuous);
  }

  // One frame with COMMIT before it.
  std::vector<synth::CodeGroup> FrameGroups() {
    std::vector<synth::CodeGroup> groups = Repeated(synth::kGroupJ, Uniform(0, 3));
    RandomEncoder().Encode(RandomFrame(), groups);
    Mutate(groups);
    return groups;
  }

  // A PLCA burst of two to four frames: each but the last ends with R R
  // and COMMIT follows; the last ends in its own way, or with R R, COMMIT
  // and the T R of a burst that has no further frame.
  std::vector<synth::CodeGroup> PlcaBurstGroups() {
    synth::FrameEncoder encoder = RandomEncoder();
    std::vector<synth::CodeGroup> groups = Repeated(synth::kGroupJ, Uniform(0, 3));
    const int frames = Uniform(2, 4);
    for (int f = 0; f < frames; ++f) {
      const synth::Frame frame = RandomFrame();
      if (f == frames - 1 && Uniform(0, 2) != 0) {
        encoder.Encode(frame, groups);
        break;
      }
      encoder.Encode(frame, synth::FrameEnding::BurstContinues, groups);
      groups = Concat(groups, Repeated(synth::kGroupJ, Uniform(0, 8)));
      if (f == frames - 1) groups = Concat(groups, {synth::kGroupT, synth::kGroupR});
    }
    Mutate(groups);
    return groups;
  }

  // Now and then a group replaced by a random one, one data group too many
  // (an odd nibble), the burst cut short or a random group after it.
  void Mutate(std::vector<synth::CodeGroup>& groups) {
    if (Uniform(0, 4) == 0) groups[static_cast<size_t>(Uniform(0, static_cast<int>(groups.size()) - 1))] =
        static_cast<synth::CodeGroup>(Uniform(0, 31));
    if (Uniform(0, 9) == 0)  // an odd number of data nibbles
      groups.insert(groups.begin() + Uniform(4, static_cast<int>(groups.size()) - 1),
                    synth::DataGroup(static_cast<uint8_t>(Uniform(0, 15))));
    if (Uniform(0, 9) == 0) groups.resize(static_cast<size_t>(Uniform(1, static_cast<int>(groups.size()))));
    if (Uniform(0, 9) == 0) groups.push_back(static_cast<synth::CodeGroup>(Uniform(0, 31)));
  }

  void SendGroups(const std::vector<synth::CodeGroup>& groups) {
    modulator_.Burst(groups.data(), groups.size(), edges_);
  }

  // Intervals of 1 to 12 samples at 100 MS/s, scaled to the rate, from
  // where the grid stands; the grid then moves on past them. (An edge that
  // the modulator pulls back into a window may still land among them: the
  // two kinds of edges are merged at the end.)
  void SendRandomIntervals() {
    const int64_t first = modulator_.GridPosition();
    const double scale = static_cast<double>(rate_) / 100'000'000.0;
    int64_t position = first;
    const int count = Uniform(5, 80);
    for (int i = 0; i < count; ++i) {
      randomEdges_.push_back(position);
      position += std::max<int64_t>(1, static_cast<int64_t>(Uniform(1, 12) * scale + 0.5));
    }
    const double samplePs = 1e12 / static_cast<double>(rate_);
    modulator_.Silence(static_cast<int64_t>(static_cast<double>(position - first) * samplePs) + kQuietPs / 10);
  }

  std::vector<int64_t> MergedEdges() const {
    std::vector<int64_t> all;
    std::merge(edges_.begin(), edges_.end(), randomEdges_.begin(), randomEdges_.end(), std::back_inserter(all));
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }

  synth::DmeModulator modulator_;
  std::mt19937_64 random_;
  int64_t rate_;
  std::vector<int64_t> edges_;        // from the modulator
  std::vector<int64_t> randomEdges_;  // of the random intervals
};

}  // namespace

std::vector<int64_t> RandomLineEdges(const RandomLineOptions& options) {
  return LineMaker(options).Make(options.bursts);
}

}  // namespace lx::reference
