// How the decoder fares on a noisy line: 200 UDP frames (60 to 300 bytes,
// all with a correct FCS) on a PLCA bus at 100 MS/s or 1 GS/s, synthesized
// with jitter, a bit-rate error or glitches of growing size (a glitch is a
// pulse 16 ns into a bit), decoded by Analysis
// through the loaded plug-in. Prints a markdown table of the frames decoded
// intact (FCS good), flagged (FCS bad, cut by a NIT, aborted and flushed as
// code groups) and lost (no trace of them). The intervals are left where the
// noise puts them (beyondWindows), as on a real line.
//
//   noise_table [PLUGIN]
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "host/synth/packet_builder.h"
#include "host/synth/synthesizer.h"

namespace {

using lxhost::synth::Frame;
using lxhost::synth::LineTiming;

constexpr int kFrames = 200;
constexpr int64_t kRate = 100'000'000;
constexpr int64_t kFastRate = 1'000'000'000;

struct Condition {
  std::string name;
  LineTiming timing;  // with its sample rate
};

LineTiming At(int64_t rate) {
  LineTiming t;
  t.sampleRate = rate;
  return t;
}

std::vector<Frame> TestFrames() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(18, 258);  // UDP payload: 60..300-byte frames
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<Frame> frames;
  for (int i = 0; i < kFrames; ++i) {
    const uint8_t from = static_cast<uint8_t>(1 + i % 3);
    const lxhost::synth::UdpEndpoint source{{0x02, 0, 0, 0, 0, from}, {10, 0, 0, from}, 30501};
    const lxhost::synth::UdpEndpoint destination{{0x02, 0, 0, 0, 0, 9}, {10, 0, 0, 9}, 30490};
    std::vector<uint8_t> payload(static_cast<size_t>(length(random)));
    for (uint8_t& b : payload) b = static_cast<uint8_t>(byte(random));
    Frame frame;
    frame.bytes = lxhost::synth::UdpFrame(source, destination, payload, static_cast<uint16_t>(i));
    frames.push_back(frame);
  }
  return frames;
}

struct Outcome {
  int intact = 0;
  int fcs = 0;
  int nit = 0;
  int aborted = 0;
  int lost = 0;
};

// Walks the items: a frame ends intact or with a bad FCS at its first FCS
// item, cut at a NIT, or aborted when its flushed code groups (and the
// symbols copied with them) end otherwise.
Outcome Classify(const uint32_t* codes, int n) {
  using lx::item::Kind;
  Outcome o;
  bool flushOpen = false;
  for (int i = 0; i < n; ++i) {
    const uint32_t code = codes[i];
    const Kind kind = lx::item::KindOf(code);
    const bool groupOrCopy = kind == Kind::CodeGroup || (code & lx::item::kCopied) == lx::item::kCopied;
    if (flushOpen && kind != Kind::Nit && !groupOrCopy) {
      ++o.aborted;
      flushOpen = false;
    }
    if (kind == Kind::Nit) {
      ++o.nit;
      flushOpen = false;
    } else if (kind == Kind::CodeGroup && lx::item::IsFieldFirst(code) && !lx::item::IsRowStart(code)) {
      flushOpen = true;  // the first code group of a flush
    } else if (kind == Kind::FrameByte && lx::item::IsFieldFirst(code)) {
      const auto field = static_cast<lx::item::ByteField>(lx::item::SubKindOf(code));
      if (field == lx::item::ByteField::FcsGood) ++o.intact;
      if (field == lx::item::ByteField::FcsBad) ++o.fcs;
    }
  }
  if (flushOpen) ++o.aborted;
  o.lost = kFrames - o.intact - o.fcs - o.nit - o.aborted;
  return o;
}

Outcome Run(const lxhost::PluginLibrary& plugin, const std::vector<Frame>& frames, const LineTiming& timing) {
  lxhost::synth::SynthOptions options;
  options.timing = timing;
  options.timing.beyondWindows = true;
  const lxhost::Capture capture = lxhost::synth::SynthesizeCapture(frames, options);

  lxhost::HostSession session(plugin);
  lx::SettingsRecord& s = session.Settings();
  s.contextFetch = &lxhost::Capture::ContextFetchCallback;
  s.callbackContext = const_cast<lxhost::Capture*>(&capture);
  int32_t abortFlag = 0;
  s.abortFlag = &abortFlag;
  s.markers[0] = capture.End();
  s.sampleRate = timing.sampleRate;
  s.option1 = lx::option1::kShowMacData;
  const int n = session.Entry().analysis(&s);
  if (n <= 0 || !s.itemCodes) return Outcome{0, 0, 0, 0, kFrames};
  return Classify(s.itemCodes, n);
}

std::vector<Condition> Conditions() {
  std::vector<Condition> rows;
  for (int64_t rate : {kRate, kFastRate}) rows.push_back({"clean line", At(rate)});
  for (int64_t rate : {kRate, kFastRate}) {
    for (int64_t ns : {2, 4, 5, 6, 7, 8, 10, 15}) {
      LineTiming t = At(rate);
      t.jitterPs = ns * 1000;
      rows.push_back({"jitter ±" + std::to_string(ns) + " ns", t});
    }
  }
  for (int percent : {-10, -8, -5, -2, 2, 5, 8, 10}) {
    LineTiming t = At(kRate);
    t.bitRatePpm = percent * 10'000.0;
    rows.push_back({"bit rate " + std::string(percent > 0 ? "+" : "") + std::to_string(percent) + " %", t});
  }
  for (int64_t rate : {kRate, kFastRate}) {
    for (int64_t ns : {1, 2, 5, 10, 15}) {
      LineTiming t = At(rate);
      t.glitchRate = 0.001;
      t.glitchWidthPs = ns * 1000;
      rows.push_back({"glitches " + std::to_string(ns) + " ns wide, 1 in 1000 bits", t});
    }
  }
  for (double chance : {0.0001, 0.01}) {
    LineTiming t = At(kRate);
    t.glitchRate = chance;
    t.glitchWidthPs = 10'000;
    rows.push_back({"glitches 10 ns wide, 1 in " + std::to_string(static_cast<int>(1 / chance)) + " bits", t});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const lxhost::PluginLibrary plugin(argc > 1 ? argv[1] : LX_PLUGIN_PATH);
    const std::vector<Frame> frames = TestFrames();
    std::printf("%d UDP frames of 60..300 bytes, all sent with a correct FCS\n\n", kFrames);
    std::printf("| line | MS/s | intact | FCS bad | cut by NIT | aborted | lost |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Condition& c : Conditions()) {
      const Outcome o = Run(plugin, frames, c.timing);
      std::printf("| %s | %lld | %d | %d | %d | %d | %d |\n", c.name.c_str(),
                  static_cast<long long>(c.timing.sampleRate / 1'000'000), o.intact, o.fcs, o.nit, o.aborted,
                  o.lost);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "noise_table: %s\n", e.what());
    return 1;
  }
  return 0;
}
