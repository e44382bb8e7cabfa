// Writes the seed corpus of line_decoder_fuzz: BEACON runs and the demo
// scenario's frames (good, wrong FCS, ESDERR, ESDBRS, cut by an invalid
// code group), a jabber cut and PLCA bursts (R R, COMMIT, the next frame
// or T R) as ideal DME at 100 MS/s, in the fuzz target's input format,
// with a few header variants (context fetch, misbehaving host, abort,
// 250 MS/s, reports, a data limit one past a row).
//
//   make_line_decoder_corpus DIRECTORY
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frame/host_records.h"
#include "host/synth/code_groups.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/frame_encoder.h"

namespace {

using lxhost::synth::CodeGroup;

constexpr uint8_t kQuiet = 0;  // a change after 1000 quiet samples

struct Header {
  uint8_t flags = 0x40;  // DecodeProc as well
  uint8_t rate = 0;      // 100 MS/s
  uint32_t option1 = lx::option1::kShowMacData;
  uint8_t abortLow = 0, abortHigh = 0;
  uint8_t misbehaviour = 0;
};

// One change per interval: half a bit is `half` samples.
void AppendGroups(std::vector<uint8_t>& out, const std::vector<CodeGroup>& groups, uint8_t half) {
  out.push_back(kQuiet);  // the burst's first edge after a quiet line
  for (CodeGroup group : groups) {
    for (int bit = 0; bit < 5; ++bit) {
      if ((group >> bit) & 1) {
        out.push_back(half);
        out.push_back(half);
      } else {
        out.push_back(static_cast<uint8_t>(2 * half));
      }
    }
  }
}

std::vector<uint8_t> Input(const Header& h, const std::vector<std::vector<CodeGroup>>& bursts,
                           uint8_t half = 4) {
  std::vector<uint8_t> out = {h.flags, h.rate, 0,
                              static_cast<uint8_t>(h.option1), static_cast<uint8_t>(h.option1 >> 8),
                              static_cast<uint8_t>(h.option1 >> 16), static_cast<uint8_t>(h.option1 >> 24),
                              0, h.abortLow, h.abortHigh, h.misbehaviour, 40, 80, 120, 160, 200};
  for (const auto& burst : bursts) AppendGroups(out, burst, half);
  return out;
}

std::vector<CodeGroup> Beacon(int groups) { return std::vector<CodeGroup>(groups, lxhost::synth::kGroupN); }

std::vector<CodeGroup> Transmission(const lxhost::synth::Frame& frame) {
  std::vector<CodeGroup> groups = {lxhost::synth::kGroupJ, lxhost::synth::kGroupJ};  // COMMIT
  lxhost::synth::FrameEncoder encoder(lxhost::synth::ScramblerSync::ResetAtSsd);
  encoder.Encode(frame, groups);
  return groups;
}

// Two frames of one PLCA burst: the first ends with R R and COMMIT; the
// second ends in its own way, or with `commitEnd` with R R, COMMIT and T R.
std::vector<CodeGroup> PlcaBurst(const lxhost::synth::Frame& first, const lxhost::synth::Frame& second,
                                 bool commitEnd) {
  using lxhost::synth::FrameEnding;
  const std::vector<CodeGroup> commit(4, lxhost::synth::kGroupJ);
  std::vector<CodeGroup> groups = commit;
  lxhost::synth::FrameEncoder encoder(lxhost::synth::ScramblerSync::Continuous);
  encoder.Encode(first, FrameEnding::BurstContinues, groups);
  groups.insert(groups.end(), commit.begin(), commit.end());
  if (!commitEnd) {
    encoder.Encode(second, groups);
    return groups;
  }
  encoder.Encode(second, FrameEnding::BurstContinues, groups);
  groups.insert(groups.end(), commit.begin(), commit.end());
  groups.push_back(lxhost::synth::kGroupT);
  groups.push_back(lxhost::synth::kGroupR);
  return groups;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_line_decoder_corpus DIRECTORY\n";
    return 2;
  }
  const std::string dir = argv[1];
  const auto frames = lxhost::synth::DemoFrames();
  // ARP, SD offer, SOME/IP request, wrong FCS, ESDERR, ESDBRS, invalid group.
  const int picked[] = {0, 1, 5, 8, 9, 10, 11};

  bool ok = true;
  Header plain;
  ok &= Write(dir + "/beacon_run", Input(plain, {Beacon(8), Beacon(3)}));
  for (int index : picked) {
    ok &= Write(dir + "/frame_" + std::to_string(index + 1),
                Input(plain, {Beacon(4), Transmission(frames[static_cast<size_t>(index)])}));
  }

  Header report = plain;
  report.flags |= 0x04 | 0x08;
  ok &= Write(dir + "/frame_2_reports", Input(report, {Transmission(frames[1])}));

  Header symbols = report;
  symbols.option1 = lx::option1::kShowSync | lx::option1::kDisplay5B;
  ok &= Write(dir + "/frame_1_symbol_report", Input(symbols, {Transmission(frames[0])}));

  Header live = plain;
  live.flags |= 0x01;
  ok &= Write(dir + "/frame_6_live", Input(live, {Transmission(frames[5])}));

  Header misbehaving = live;
  misbehaving.flags |= 0x02;
  misbehaving.misbehaviour = 0x07;  // repeats the position asked every 8th fetch
  ok &= Write(dir + "/frame_6_repeating_host", Input(misbehaving, {Transmission(frames[5])}));

  Header aborted = plain;
  aborted.flags |= 0x10;
  aborted.abortLow = 200;
  ok &= Write(dir + "/frame_1_aborted", Input(aborted, {Beacon(4), Transmission(frames[0])}));

  Header fast = plain;
  fast.rate = 7;  // 250 MS/s: half a bit is 10 samples
  ok &= Write(dir + "/frame_1_250msps", Input(fast, {Transmission(frames[0])}, 10));

  ok &= Write(dir + "/plca_burst", Input(plain, {Beacon(4), PlcaBurst(frames[0], frames[1], false)}));
  ok &= Write(dir + "/plca_burst_commit_end", Input(plain, {Beacon(4), PlcaBurst(frames[1], frames[5], true)}));

  lxhost::synth::Frame jabber = frames[1];
  jabber.ending = lxhost::synth::FrameEnding::Jabber;
  jabber.cutAt = 90;
  ok &= Write(dir + "/frame_2_jabber", Input(plain, {Beacon(4), Transmission(jabber)}));

  Header filtered = plain;
  filtered.option1 |= lx::option1::kDataFilter | 17;  // one past two rows of 8
  ok &= Write(dir + "/frame_2_limit_17", Input(filtered, {Transmission(frames[1])}));

  if (!ok) {
    std::cerr << "make_line_decoder_corpus: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
