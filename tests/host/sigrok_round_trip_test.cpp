// A VCD of ours opens the same after sigrok-cli has turned it into a sigrok
// session and back into a VCD of its own: the same runs, and so the same
// edges for the capture reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "frame/tr_wave.h"
#include "host/capture/capture_loader.h"
#include "tests/host/capture_test_util.h"
#include "tests/temp_dir.h"

namespace {

using lxhost::Capture;

bool HaveSigrokCli() { return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0; }

// Four channels with random changes over 3000 times at 1 ns; the last time
// has no change, so it is the end of the capture.
std::string RandomVcd() {
  std::mt19937 random(7);
  std::string text =
      "$timescale 1 ns $end\n$scope module top $end\n"
      "$var wire 1 ! t1s $end\n$var wire 1 \" clk $end\n$var wire 1 # en $end\n$var wire 1 $ d3 $end\n"
      "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars 0! 0\" 1# 0$ $end\n";
  int64_t time = 0;
  for (int i = 0; i < 3000; ++i) {
    time += 1 + static_cast<int64_t>(random() % 40);
    text += "#" + std::to_string(time) + "\n";
    const unsigned changes = 1 + random() % 15;
    for (int c = 0; c < 4; ++c)
      if (changes & (1u << c)) text += std::string(1, "01"[random() % 2]) + std::string(1, static_cast<char>('!' + c)) + "\n";
  }
  return text + "#" + std::to_string(time + 25) + "\n";
}

std::vector<int64_t> EdgesOf(const Capture& capture, int channel) {
  lx::SettingsRecord record{};
  record.contextFetch = &Capture::ContextFetchCallback;
  record.callbackContext = const_cast<Capture*>(&capture);
  record.dataEnd = capture.End();
  lx::cTrWaveLive reader;
  reader.SetRange(&record, 0, capture.End());
  reader.ClearChannels();
  reader.SelectChannel(channel);
  uint8_t sample[lx::kSampleVectorSize];
  std::vector<int64_t> edges;
  int64_t out = 0;
  while (reader.NextEdge(&out, sample)) edges.push_back(out);
  return edges;
}

void ExpectSameCapture(const Capture& a, const Capture& b) {
  EXPECT_EQ(a.SampleRate(), b.SampleRate());
  EXPECT_EQ(a.ChannelNames(), b.ChannelNames());
  EXPECT_EQ(a.End(), b.End());
  EXPECT_EQ(lxtest::RunsOf(a), lxtest::RunsOf(b));
  for (int c = 0; c < a.ChannelCount(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(EdgesOf(a, c), EdgesOf(b, c));
  }
}

TEST(SigrokRoundTrip, VcdToSessionAndBackGivesTheSameRunsAndEdges) {
  if (!HaveSigrokCli()) GTEST_SKIP() << "sigrok-cli is not installed";
  const lxtest::TempDir temp("lx_roundtrip");
  ASSERT_FALSE(temp.Path().empty());
  const std::string& dir = temp.Path();
  const std::string vcd = dir + "/ours.vcd", session = dir + "/session.sr", back = dir + "/back.vcd";
  std::ofstream(vcd) << RandomVcd();
  ASSERT_EQ(std::system(("sigrok-cli -i '" + vcd + "' -O srzip -o '" + session + "'").c_str()), 0);
  ASSERT_EQ(std::system(("sigrok-cli -i '" + session + "' -O vcd -o '" + back + "'").c_str()), 0);

  const Capture ours = lxhost::LoadCapture(vcd);
  ASSERT_GT(ours.RunCount(), 2000u);
  EXPECT_EQ(ours.SampleRate(), 1'000'000'000);
  {
    SCOPED_TRACE("sigrok session");
    ExpectSameCapture(ours, lxhost::LoadCapture(session));
  }
  {
    SCOPED_TRACE("sigrok's VCD");
    ExpectSameCapture(ours, lxhost::LoadCapture(back));
  }
}

}  // namespace
