// The window of the waveform picture: --window texts and the first frame.
#include <gtest/gtest.h>

#include "host/error.h"
#include "host/output/svg_window.h"
#include "tests/host/label_items.h"

namespace {

using lxhost::SvgWindow;

struct WindowCase {
  const char* name;
  const char* text;
  int64_t rate;
  int64_t start, end;  // -1: a usage error
};

class SvgWindowText : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SvgWindowText, Parses) {
  const WindowCase& c = GetParam();
  if (c.start < 0) {
    try {
      lxhost::ParseSvgWindow(c.text, c.rate);
      FAIL() << "accepted " << c.text;
    } catch (const lxhost::HostError& e) {
      EXPECT_EQ(e.Kind(), lxhost::ErrorKind::Usage);
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
    return;
  }
  const SvgWindow w = lxhost::ParseSvgWindow(c.text, c.rate);
  EXPECT_EQ(w.start, c.start);
  EXPECT_EQ(w.end, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SvgWindowText,
    ::testing::Values(WindowCase{"positions", "100:2500", 0, 100, 2500},
                      WindowCase{"microseconds", "1us:2.5us", 100000000, 100, 250},
                      WindowCase{"micro_sign_and_spaces", "1.5 \xC2\xB5s : 3000ns", 100000000, 150, 300},
                      WindowCase{"milli_and_seconds", "1ms:0.002s", 1000000, 1000, 2000},
                      WindowCase{"mixed", "0:1us", 100000000, 0, 100},
                      WindowCase{"no_colon", "100", 0, -1, -1},
                      WindowCase{"two_colons", "1:2:3", 0, -1, -1},
                      WindowCase{"end_before_start", "200:100", 0, -1, -1},
                      WindowCase{"empty_end", "100:", 0, -1, -1},
                      WindowCase{"not_a_number", "a:b", 0, -1, -1},
                      WindowCase{"negative", "-5:10", 0, -1, -1},
                      WindowCase{"bad_unit", "1xs:2xs", 100000000, -1, -1},
                      WindowCase{"time_without_rate", "1us:2us", 0, -1, -1}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(FirstFrameWindow, FromTheLeadingSymbolsToTheClosingGapWithMargin) {
  const auto items = lxhost::testing::OneFrameItems();
  const SvgWindow w = lxhost::FirstFrameWindow(lxhost::SpanOf(items.codes, items.positions), 1000);
  // COMMIT at 200 to the gap at 660; a twentieth (23) either side.
  EXPECT_EQ(w.start, 200 - 23);
  EXPECT_EQ(w.end, 660 + 23);
}

TEST(FirstFrameWindow, WithoutAFrameTheFirstBurstOrTheWholeCapture) {
  const std::vector<uint32_t> codes = {0, 0x30C00000, 0x30000000, 0};
  const std::vector<int64_t> positions = {0, 100, 140, 200};
  const SvgWindow beacon = lxhost::FirstFrameWindow(lxhost::SpanOf(codes, positions), 1000);
  EXPECT_EQ(beacon.start, 95);
  EXPECT_EQ(beacon.end, 205);
  const SvgWindow none = lxhost::FirstFrameWindow(lxhost::ItemSpan{}, 1000);
  EXPECT_EQ(none.start, 0);
  EXPECT_EQ(none.end, 1000);
}

}  // namespace
