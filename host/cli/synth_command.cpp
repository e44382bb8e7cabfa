// lxhost synth: makes a 10BASE-T1S capture (VCD or sigrok session) from
// the frames of a PCAP file or from the built-in demo scenario.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "host/cli/commands.h"
#include "host/decode/interrupt_guard.h"
#include "host/error.h"
#include "host/output/output_overlap.h"
#include "host/synth/analog_file_writer.h"
#include "host/synth/analog_line.h"
#include "host/synth/demo_scenario.h"
#include "host/output/output_file.h"
#include "host/synth/pcap_file_writer.h"
#include "host/synth/plca_bus.h"
#include "host/synth/plca_scenario.h"
#include "host/synth/pcap_reader.h"
#include "host/synth/sigrok_session_writer.h"
#include "host/synth/synthesizer.h"
#include "host/synth/vcd_writer.h"

namespace lxhost {

namespace {

using namespace synth;

constexpr size_t kPreambleRestAndSfdBytes = 6;  // the bytes after the SSD before the destination

struct SynthArguments {
  std::string pcapPath;
  bool demo = false;
  std::string plcaScenario;
  std::string truthPath;
  bool fcsIncluded = false;
  int repeat = 1;
  size_t jabberFrame = 0;  // 1-based; 0: none
  size_t jabberAfterBytes = 32;
  std::string output;
  std::string framesPcap;
  std::string format;
  std::string rate = "100M";
  std::string scrambler = "continuous";
  bool noPlca = false;
  double silenceNs = 1000, leadInNs = 2000, tailNs = 2000, opportunityNs = 3200, extraPeriodNs = 170;
  SynthOptions options;
  std::string analog;  // "csv" or "wav": the analog line instead of a digital capture
  AnalogLineOptions analogLine;
  double snrDb = 0;
  bool noisy = false;
};

int64_t Ns(double ns, const char* flag) {
  if (!(ns >= 0 && ns < 1e12))
    throw HostError(ErrorKind::Usage, std::string(flag) + " " + std::to_string(ns) + " is out of range");
  return std::llround(ns * 1000.0);
}

// "100000000", "100M", "250 MHz", "1G", "12.5k"
int64_t ParseRate(const std::string& text) {
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  std::string unit = text.substr(used);
  unit.erase(0, unit.find_first_not_of(' '));
  if (unit.size() >= 2 && (unit.compare(unit.size() - 2, 2, "Hz") == 0 || unit.compare(unit.size() - 2, 2, "hz") == 0))
    unit.resize(unit.size() - 2);
  double scale = 0;
  if (unit.empty()) scale = 1;
  else if (unit == "k" || unit == "K") scale = 1e3;
  else if (unit == "M") scale = 1e6;
  else if (unit == "G") scale = 1e9;
  // Below 2^63 Hz, which a 64-bit rate holds.
  constexpr double kRateLimit = 9223372036854775808.0;
  if (used == 0 || scale == 0 || !(value > 0) || !(value * scale >= 0.5 && value * scale < kRateLimit))
    throw HostError(ErrorKind::Usage, "--rate " + text +
                                          ": expected a sample rate below 2^63 Hz such as 100000000, 100M or 1G");
  return std::llround(value * scale);
}

std::string Format(const SynthArguments& a) {
  if (!a.format.empty()) return a.format;
  auto endsWith = [&](const char* suffix) {
    const std::string s(suffix);
    return a.output.size() >= s.size() && a.output.compare(a.output.size() - s.size(), s.size(), s) == 0;
  };
  if (endsWith(".vcd")) return "vcd";
  if (endsWith(".sr")) return "sr";
  throw HostError(ErrorKind::Usage, "output " + a.output + ": name ends neither in .vcd nor in .sr; give --format");
}

std::vector<Frame> InputFrames(const SynthArguments& a) {
  std::vector<Frame> once;
  if (a.demo) {
    once = DemoFrames();
  } else {
    for (PcapPacket& p : ReadPcapFile(a.pcapPath)) {
      Frame f;
      f.bytes = std::move(p.bytes);
      f.fcsIncluded = a.fcsIncluded;
      once.push_back(std::move(f));
    }
  }
  if (a.repeat < 1) throw HostError(ErrorKind::Usage, "--repeat " + std::to_string(a.repeat) + " is below 1");
  std::vector<Frame> frames;
  frames.reserve(once.size() * static_cast<size_t>(a.repeat));
  for (int i = 0; i < a.repeat; ++i) frames.insert(frames.end(), once.begin(), once.end());
  if (a.jabberFrame > 0) {
    if (a.jabberFrame > frames.size())
      throw HostError(ErrorKind::Usage, "--jabber-frame " + std::to_string(a.jabberFrame) + " is beyond the " +
                                            std::to_string(frames.size()) + " frames sent");
    Frame& cut = frames[a.jabberFrame - 1];
    cut.ending = FrameEnding::Jabber;
    cut.cutAt = 2 * (kPreambleRestAndSfdBytes + a.jabberAfterBytes);
  }
  return frames;
}

// Beside the capture: "bus.vcd" -> "bus.truth.json".
std::string TruthPath(const SynthArguments& a) {
  if (!a.truthPath.empty()) return a.truthPath;
  const size_t slash = a.output.rfind('/');
  const size_t dot = a.output.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? a.output.substr(0, dot) : a.output) + ".truth.json";
}

// The scenario of --plca, when given.
std::optional<PlcaScenario> Scenario(const SynthArguments& a) {
  if (a.plcaScenario.empty()) return std::nullopt;
  return ReadPlcaScenario(a.plcaScenario);
}

// The ground truth of a scenario's bus beside the capture, and the line
// that tells what was written: `samples` ("N samples") at `rate`, then
// `note`.
void WriteGroundTruth(const SynthArguments& a, const PlcaGroundTruth& truth, const std::string& samples,
                      int64_t rate, const std::string& note) {
  const std::string truthPath = TruthPath(a);
  WriteOutputFile(truthPath, GroundTruthJson(truth), "ground truth file");
  std::fprintf(stderr, "lxhost synth: wrote %s: %zu PLCA cycles, %zu transmissions, %zu faults (%s), %s at %lld Hz%s\n",
               a.output.c_str(), truth.cycles.size(), truth.transmissions.size(), truth.faults.size(),
               truthPath.c_str(), samples.c_str(), static_cast<long long>(rate), note.c_str());
}

// Passes the runs on until a signal comes, then stops the synthesis: the
// writer, unwound, removes its partial file.
class StopOnSignal : public RunSink {
 public:
  StopOnSignal(RunSink& sink, const InterruptGuard& guard) : sink_(sink), guard_(guard) {}
  void Begin(int64_t sampleRate, const std::vector<std::string>& channels) override {
    StopIfSignalled();
    sink_.Begin(sampleRate, channels);
  }
  void Append(int64_t start, const SampleVector& sample) override {
    StopIfSignalled();
    sink_.Append(start, sample);
  }
  void Finish(int64_t end) override {
    StopIfSignalled();
    sink_.Finish(end);
  }
  void StopIfSignalled() const {
    if (guard_.Interrupted()) throw RunInterrupted(guard_.Signal());
  }

 private:
  RunSink& sink_;
  const InterruptGuard& guard_;
};

// --analog: the line's voltage as a scope export instead of a digital
// capture; of a --plca scenario with its ground truth. A signal before the
// trace is written keeps it from being written.
void WriteAnalogLine(SynthArguments& a, const InterruptGuard& guard) {
  a.analogLine.sampleRate = a.options.timing.sampleRate;
  if (a.noisy) a.analogLine.snrDb = a.snrDb;
  const std::optional<PlcaScenario> scenario = Scenario(a);
  const std::vector<Frame> frames = scenario ? std::vector<Frame>{} : InputFrames(a);
  PlcaGroundTruth truth;
  const AnalogTrace trace = scenario ? SynthesizeAnalogBus(*scenario, a.options, a.analogLine, truth)
                                     : SynthesizeAnalogLine(frames, a.options, a.analogLine);
  auto stopIfSignalled = [&guard] {
    if (guard.Interrupted()) throw RunInterrupted(guard.Signal());
  };
  stopIfSignalled();
  if (a.analog == "wav")
    WriteAnalogWav(trace, a.output);
  else
    WriteAnalogCsv(trace, a.output);
  if (scenario) {
    stopIfSignalled();
    WriteGroundTruth(a, truth, std::to_string(trace.SampleCount()) + " analog samples", trace.sampleRate, "");
    return;
  }
  if (!a.framesPcap.empty()) {
    stopIfSignalled();
    WritePcapFile(a.framesPcap, frames, 0);
  }
  std::fprintf(stderr, "lxhost synth: wrote %s: %zu frames, %zu analog samples at %lld Hz\n", a.output.c_str(),
               frames.size(), trace.SampleCount(), static_cast<long long>(trace.sampleRate));
}

void RunSynth(SynthArguments& a) {
  RefuseOverlappingOutputs({{"--pcap", a.pcapPath}, {"--plca", a.plcaScenario}},
                           {{"--output", a.output},
                            {"--frames-pcap", a.framesPcap},
                            {"--truth", a.plcaScenario.empty() ? "" : TruthPath(a)}});
  SynthOptions& o = a.options;
  o.timing.sampleRate = ParseRate(a.rate);
  o.scrambler = a.scrambler == "reset-at-ssd" ? ScramblerSync::ResetAtSsd : ScramblerSync::Continuous;
  o.plca.enabled = !a.noPlca;
  o.silencePs = Ns(a.silenceNs, "--silence-ns");
  o.leadInPs = Ns(a.leadInNs, "--lead-in-ns");
  o.tailPs = Ns(a.tailNs, "--tail-ns");
  o.plca.opportunityPs = Ns(a.opportunityNs, "--opportunity-ns");
  o.extraPeriodPs = Ns(a.extraPeriodNs, "--extra-period-ns");

  const InterruptGuard guard(nullptr);
  if (!a.analog.empty()) {
    WriteAnalogLine(a, guard);
    return;
  }
  const std::string format = Format(a);
  const std::optional<PlcaScenario> scenario = Scenario(a);
  const std::vector<Frame> frames = scenario ? std::vector<Frame>{} : InputFrames(a);
  std::unique_ptr<RunSink> writer;
  std::string note;
  if (format == "vcd") {
    writer = std::make_unique<VcdWriter>(a.output);
    const VcdTimescale ts = ChooseVcdTimescale(o.timing.sampleRate);
    if (ts.unitsPerSample != 1)
      note = "; VCD timescale " + ts.text + " (readers see " +
             std::to_string(1'000'000'000'000'000 / ts.unitFs) + " Hz unless given the rate)";
  } else {
    writer = std::make_unique<SigrokSessionWriter>(a.output);
  }
  StopOnSignal sink(*writer, guard);
  if (scenario) {
    const PlcaGroundTruth truth = SynthesizePlcaBus(*scenario, o, sink);
    sink.StopIfSignalled();
    WriteGroundTruth(a, truth, std::to_string(truth.endSamples) + " samples", o.timing.sampleRate, note);
    return;
  }
  const SynthStats stats = Synthesize(frames, o, sink);
  if (!a.framesPcap.empty()) {
    sink.StopIfSignalled();
    WritePcapFile(a.framesPcap, frames, 0);
  }
  std::fprintf(stderr, "lxhost synth: wrote %s: %zu frames, %zu bursts, %zu edges on T1S, %lld samples at %lld Hz%s\n",
               a.output.c_str(), stats.frames, stats.bursts, stats.signalEdges,
               static_cast<long long>(stats.end), static_cast<long long>(o.timing.sampleRate), note.c_str());
}

}  // namespace

void RegisterSynthCommand(CLI::App& app) {
  auto args = std::make_shared<SynthArguments>();
  SynthArguments& a = *args;
  SynthOptions& o = a.options;
  CLI::App* cmd = app.add_subcommand(
      "synth",
      "Make a 10BASE-T1S capture (VCD or sigrok session) from the Ethernet frames of a PCAP file or "
      "from the built-in demo scenario. Frames go out with SSD, preamble, SFD, FCS, scrambling, "
      "4B/5B and DME at 12.5 MBd; with PLCA, a coordinator BEACON opens each cycle and every frame "
      "is sent with COMMIT in its node's transmit opportunity.");
  cmd->footer(ExitStatusHelp());

  auto* input = cmd->add_option_group("input", "What to send (one of)");
  input->add_option("--pcap", a.pcapPath,
                    "Classic PCAP file (not pcapng) of Ethernet frames, link type 1; frames are sent in "
                    "file order, their time stamps are not used")
      ->check(CLI::ExistingFile);
  input->add_flag("--demo", a.demo,
                  "The built-in scenario: ARP, SOME/IP-SD Offer/Find/Subscribe/Ack, SOME/IP request and "
                  "response, IPv6, a wrong FCS, ESDERR, ESDBRS and an invalid code group");
  input->add_option("--plca", a.plcaScenario,
                    "A PLCA bus scenario (JSON: nodes with ID, address, traffic and PLCA settings, the "
                    "coordinator's node count, faults; for --analog each node's amplitude and offset); the "
                    "ground truth goes beside the capture")
      ->check(CLI::ExistingFile);
  input->require_option(1);
  cmd->add_option("--truth", a.truthPath,
                  "Ground truth JSON of --plca (default: the output's name with .truth.json)");
  cmd->add_flag("--fcs-included", a.fcsIncluded,
                "The PCAP frames end with their FCS: send it as it is instead of computing one");
  cmd->add_option("--repeat", a.repeat, "Send the frames this many times")->capture_default_str();
  cmd->add_option("--jabber-frame", a.jabberFrame,
                  "Cut frame N (1 = the first sent) off as a jabber timer does: T and S (ESDJAB) after "
                  "--jabber-after bytes");
  cmd->add_option("--jabber-after", a.jabberAfterBytes,
                  "Frame bytes (from the destination address) sent before the jabber cut")
      ->capture_default_str();

  cmd->add_option("-o,--output", a.output, "Capture file to write (.vcd or .sr)")->required();
  cmd->add_option("--frames-pcap", a.framesPcap,
                  "Also write the frames sent (destination address to payload) as a PCAP file");
  cmd->add_option("--format", a.format, "Output format (default: from the file name)")
      ->check(CLI::IsMember({"vcd", "sr"}));
  cmd->add_option("--rate", a.rate,
                  "Sample rate in Hz, with k, M or G (20M .. 1G and beyond; 28.6M .. 30M cannot hold "
                  "both bit windows). VCD stores the rate as its timescale; a rate whose period is not "
                  "1, 10 or 100 of a unit is stored with a finer timescale")
      ->capture_default_str();

  auto* timing = cmd->add_option_group("line timing");
  timing->add_option("--ppm", o.timing.bitRatePpm, "Bit-rate error in parts per million (+: slower)")
      ->capture_default_str();
  timing->add_option("--jitter-ps", o.timing.jitterPs,
                     "Move every edge by up to this many picoseconds (uniform, 0..40000); intervals "
                     "stay inside the decoder's windows unless --beyond-windows")
      ->capture_default_str();
  timing->add_flag("--beyond-windows", o.timing.beyondWindows,
                   "Let rounding and jitter push intervals outside the half-bit (20..60 ns) and "
                   "full-bit (70..100 ns) windows");
  timing->add_option("--glitch-rate", o.timing.glitchRate,
                     "Probability per bit of a short pulse after its first transition")
      ->capture_default_str();
  timing->add_option("--glitch-width-ps", o.timing.glitchWidthPs, "Width of a glitch (1..15000 ps)")
      ->capture_default_str();
  timing->add_option("--drop-edge-rate", o.timing.dropEdgeRate, "Probability that an edge is left out")
      ->capture_default_str();
  timing->add_option("--seed", o.timing.seed, "Seed of jitter, glitches and dropped edges")
      ->capture_default_str();
  timing->add_option("--scrambler", a.scrambler,
                     "continuous: the scrambler runs on across frames, as in a PHY; the decoder, which "
                     "clears its descrambler at each SSD, then sees bits 0..16 after the SSD (the first "
                     "two preamble bytes it does not check, and a bit of the third) changed. "
                     "reset-at-ssd: cleared at each SSD, every bit comes back")
      ->check(CLI::IsMember({"continuous", "reset-at-ssd"}))
      ->capture_default_str();

  auto* bus = cmd->add_option_group("bus");
  bus->add_flag("--no-plca", a.noPlca, "No BEACON or COMMIT: every frame is a burst of its own");
  bus->add_option("--plca-nodes", o.plca.nodeCount,
                  "Transmit opportunities per PLCA cycle; frames of the PCAP go to nodes by source "
                  "address in order of appearance")
      ->capture_default_str();
  bus->add_option("--beacon-groups", o.plca.beaconGroups, "N code groups per BEACON")->capture_default_str();
  bus->add_option("--commit-groups", o.plca.commitGroups, "J code groups of COMMIT before each frame")
      ->capture_default_str();
  bus->add_option("--burst", o.plca.burstFrames,
                  "PLCA burst mode: a node sends up to this many of its next frames in one transmit "
                  "opportunity; every frame but the last ends with R R (ESDBRS, ESDOK) and 96 bit times of COMMIT")
      ->capture_default_str();
  bus->add_flag("--burst-end-commit", o.plca.burstEndsWithCommit,
                "The last frame of a burst also ends with R R and 96 bit times of COMMIT, then T R "
                "(no further frame came)");
  bus->add_option("--opportunity-ns", a.opportunityNs, "to_timer: the length of an idle transmit opportunity")
      ->capture_default_str();
  bus->add_option("--trailing-cycles", o.plca.trailingCycles, "BEACONs after the last frame (the first closes its PLCA cycle)")
      ->capture_default_str();
  bus->add_option("--silence-ns", a.silenceNs, "With --no-plca: quiet time after every burst (at least 200)")
      ->capture_default_str();
  bus->add_option("--lead-in-ns", a.leadInNs, "Quiet time before the first burst")->capture_default_str();
  bus->add_option("--tail-ns", a.tailNs, "Quiet time after the last burst")->capture_default_str();

  auto* channels = cmd->add_option_group("channels");
  channels->add_option("--extra-channels", o.extraChannels,
                       "Further channels X1.. that toggle on their own (0..127)")
      ->capture_default_str();
  channels->add_option("--extra-period-ns", a.extraPeriodNs,
                       "Toggle interval of X1; each further channel's is 17.3 % longer")
      ->capture_default_str();
  channels->add_option("--signal-channel", o.signalChannel,
                       "Index of the line channel T1S among the channels")
      ->capture_default_str();

  auto* analog = cmd->add_option_group("analog line", "The differential voltage instead of a digital capture");
  analog->add_option("--analog", a.analog,
                     "Write the line's differential voltage as a scope export: csv (time and volts) or wav "
                     "(32-bit float); use a scope's rate, e.g. --rate 1G")
      ->check(CLI::IsMember({"csv", "wav"}));
  analog->add_option("--rise-ns", a.analogLine.riseTimeNs, "Rise time of every edge, 10 % to 90 %")
      ->capture_default_str();
  analog->add_option_function<double>(
      "--snr-db", [&a](double v) { a.snrDb = v, a.noisy = true; },
      "White Gaussian noise: the weakest node's amplitude over the rms noise, in dB (default: no noise)");
  analog->add_option("--amplitudes", a.analogLine.amplitudes,
                     "Peak differential amplitude in volts per PLCA node ID (node 0 first; the last one "
                     "for the nodes after); with --plca, a node's \"amplitude\" in the scenario wins over "
                     "the entry for its ID")
      ->delimiter(',')
      ->capture_default_str();
  analog->add_option("--offsets", a.analogLine.offsets,
                     "DC offset in volts per PLCA node ID, as --amplitudes (a scenario node's \"offset\" wins)")
      ->delimiter(',')
      ->capture_default_str();
  analog->add_option("--noise-seed", a.analogLine.seed, "Seed of the noise")->capture_default_str();
  analog->add_option_function<double>(
      "--common-mode", [&a](double v) { a.analogLine.commonMode = v; },
      "Write the wires P and N (this common-mode voltage plus and minus half the differential "
      "voltage) instead of their difference; decode them with --diff P,N");
  cmd->callback([args] { RunSynth(*args); });
}

}  // namespace lxhost
