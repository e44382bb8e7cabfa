// Frames synthesized into a capture come back byte for byte through the
// plug-in's PCAP export: lxhost's capture model answers the fetch callback,
// Analysis decodes with "Export as PCAP" set, and the PCAP file it writes
// holds every frame that ended with ESD and R, wrong FCS included, in order.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "decoder/sample_period.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/pcap_reader.h"
#include "host/synth/synthesizer.h"
#include "tests/temp_dir.h"

namespace lxhost::synth {
namespace {

constexpr uint32_t kShowMacData = 1u << 18;    // option word 1
constexpr uint32_t kExportAsPcap = 1u << 29;   // option word 3

uint8_t DecodeAlways() { return 0; }

// The PCAP files in a directory (the spill files have a folder of their own).
std::vector<std::string> PcapFiles(const std::string& directory) {
  std::vector<std::string> files;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pcap") == 0) files.push_back(name);
    }
    closedir(d);
  }
  return files;
}

// Decodes `capture` on `channel` with the PCAP export on and returns the
// packets of the one PCAP file written.
std::vector<PcapPacket> DecodeToPcap(const Capture& capture, int channel) {
  const lxtest::TempDir dir("lx_roundtrip");
  PluginLibrary plugin(LX_PLUGIN_PATH);
  HostSession session(plugin);
  session.AnnounceDirectory(dir.Path());
  lx::CaptureTimeRecord time{};
  time.size = lx::kCaptureTimeRecordSize;
  time.samplePeriodPs = static_cast<uint64_t>(lx::PicosecondsPerSample(capture.SampleRate()));
  time.startTimeUs = 1'700'000'000'000'000;
  session.AnnounceCaptureTime(time);

  static const int32_t kNoAbort = 0;
  lx::SettingsRecord& s = session.Settings();
  Capture::SetCurrent(&capture);
  s.fetch = &Capture::FetchCallback;
  s.startCheck = &DecodeAlways;
  s.channelCount = capture.ChannelCount();
  s.channelIndex = channel;
  s.markers[0] = capture.End();
  s.dataStart = 0;
  s.dataEnd = capture.End();
  s.sampleRate = capture.SampleRate();
  s.option1 = kShowMacData;  // range from position 0 to marker 0
  s.option3 = kExportAsPcap;
  s.abortFlag = &kNoAbort;
  EXPECT_GT(session.Entry().analysis(&s), 0);
  Capture::SetCurrent(nullptr);

  const std::vector<std::string> files = PcapFiles(dir.Path());
  EXPECT_EQ(files.size(), 1u);
  if (files.size() != 1) return {};
  EXPECT_EQ(files[0].rfind("10BaseT1S_", 0), 0u) << files[0];
  return ReadPcapFile(dir.Path() + "/" + files[0]);
}

std::vector<std::vector<uint8_t>> Exported(const std::vector<Frame>& frames) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const Frame& f : frames)
    if (f.ending == FrameEnding::EsdOk) bytes.push_back(f.bytes);
  return bytes;
}

struct RoundTripCase {
  const char* name;
  int64_t rate;
  int64_t jitterPs;
  double ppm;
  int extraChannels;
  ScramblerSync sync;
};

class SynthRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SynthRoundTrip, DemoFramesComeBackThroughThePcapExport) {
  const RoundTripCase& c = GetParam();
  SynthOptions options;
  options.timing.sampleRate = c.rate;
  options.timing.jitterPs = c.jitterPs;
  options.timing.bitRatePpm = c.ppm;
  options.extraChannels = c.extraChannels;
  options.signalChannel = c.extraChannels > 0 ? 1 : 0;
  options.scrambler = c.sync;
  const std::vector<Frame> frames = DemoFrames();
  const Capture capture = SynthesizeCapture(frames, options);

  const std::vector<PcapPacket> packets = DecodeToPcap(capture, options.signalChannel);
  std::vector<std::vector<uint8_t>> got;
  for (const PcapPacket& p : packets) got.push_back(p.bytes);
  EXPECT_EQ(got, Exported(frames));
}

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthRoundTrip,
    ::testing::Values(RoundTripCase{"Default", 100'000'000, 0, 0, 0, ScramblerSync::Continuous},
                      RoundTripCase{"ResetAtSsd", 100'000'000, 0, 0, 0, ScramblerSync::ResetAtSsd},
                      RoundTripCase{"JitterExtraChannels", 100'000'000, 12'000, 0, 3, ScramblerSync::Continuous},
                      RoundTripCase{"Rate25M", 25'000'000, 0, 0, 0, ScramblerSync::Continuous},
                      RoundTripCase{"Rate250MSlow", 250'000'000, 8'000, 2'000, 0, ScramblerSync::Continuous},
                      RoundTripCase{"Rate1GFast", 1'000'000'000, 15'000, -3'000, 2, ScramblerSync::Continuous}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SynthRoundTrip, LongFramesFromAPcapComeBack) {
  std::vector<Frame> frames;
  for (size_t size : {14u, 60u, 1514u, 600u}) {
    Frame f;
    for (size_t i = 0; i < size; ++i) f.bytes.push_back(static_cast<uint8_t>(i * 7 + size));
    frames.push_back(f);
  }
  const Capture capture = SynthesizeCapture(frames, SynthOptions{});
  std::vector<std::vector<uint8_t>> got;
  for (const PcapPacket& p : DecodeToPcap(capture, 0)) got.push_back(p.bytes);
  EXPECT_EQ(got, Exported(frames));
}

}  // namespace
}  // namespace lxhost::synth
