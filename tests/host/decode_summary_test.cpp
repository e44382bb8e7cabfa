// The decode summary counts what the line carried from the item codes.
#include <gtest/gtest.h>

#include <vector>

#include "host/decode/decode_summary.h"

namespace {

using lxhost::CountItems;

// Channel 0 changes at 10, 20, 30 and 40; channel 1 only at 25.
TEST(DecodeSummary, CountsTheEdgesOfTheDecodedRangeOnly) {
  lxhost::Capture capture;
  capture.AddChannel("0");
  capture.AddChannel("1");
  const std::vector<std::pair<int64_t, std::vector<int>>> runs = {
      {0, {}}, {10, {0}}, {20, {}}, {25, {1}}, {30, {0, 1}}, {40, {1}}};
  for (const auto& [start, high] : runs) {
    lxhost::SampleVector v{};
    for (int c : high) lxhost::SetLevel(v, c, true);
    capture.AppendRun(start, v);
  }
  capture.SetEnd(50);
  struct Range {
    int64_t from, to, edges;
  };
  for (const Range r : {Range{0, 50, 4}, Range{15, 35, 2}, Range{20, 30, 1}, Range{41, 50, 0}})
    EXPECT_EQ(lxhost::ChannelEdges(capture, 0, r.from, r.to), r.edges) << r.from << ".." << r.to;
  EXPECT_EQ(lxhost::ChannelEdges(capture, 1, 0, 50), 1);
}

TEST(DecodeSummary, CountsFramesEndingsAndSymbols) {
  const std::vector<uint32_t> codes = {
      0x00000000,                                      // opening gap
      0x30C00000, 0x30000000, 0x30000000, 0x00000000,  // one BEACON run of three
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,  // SSD symbols
      0xD1A00000, 0xD2A00000,                          // preamble, SFD
      0xD7200011, 0xD7000022, 0xD7000033, 0xD7500044,  // matching FCS
      0x50E00000, 0x60E00000, 0x00000000,              // ESD, ESDOK, gap
      0xD8200011, 0xD8000022, 0xD8000033, 0xD8500044,  // failing FCS
      0x50E00000, 0x60E00000, 0x00000000,
      0x50400000, 0x40000000,                          // ESD, ESDERR
      0xF0201E30, 0xF0000900, 0xF0A01E00, 0x70A00000,  // flushed frame ended by ESDBRS
      0xE0001900, 0x00000000,                          // NIT
      0x30C00000, 0x00000000,                          // a second BEACON run
  };
  const lxhost::DecodeCounts c = CountItems(codes.data(), codes.size());
  EXPECT_EQ(c.frames, 2u);
  EXPECT_EQ(c.fcsGood, 1u);
  EXPECT_EQ(c.fcsBad, 1u);
  EXPECT_EQ(c.esdErr, 1u);
  EXPECT_EQ(c.esdBrs, 1u);
  EXPECT_EQ(c.nit, 1u);
  EXPECT_EQ(c.beacons, 2u);
  EXPECT_EQ(c.aborted, 1u);
}

// A PLCA burst of two frames: the first ends with ESD BRS and ESD OK (R R),
// the second with T R; then COMMIT and the T R of a burst that had no
// further frame. Two flushed frames follow each other, rows of eight each.
TEST(DecodeSummary, BurstFramesAreFramesAndABurstEndIsNone) {
  const std::vector<uint32_t> codes = {
      0x00000000,
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,  // SSD
      0xD1A00000, 0xD2A00000, 0xD7200011, 0xD7000022, 0xD7000033, 0xD7500044,
      0x70E00000, 0x60E00000, 0x00000000,              // ESDBRS, ESDOK
      0x10E00018, 0x10E00018, 0x10E00018, 0x10E00018,  // COMMIT
      0x20E00004, 0x20E00004,                          // SSD
      0xD1A00000, 0xD2A00000, 0xD8200011, 0xD8000022, 0xD8000033, 0xD8500044,
      0x50E00000, 0x60E00000, 0x00000000,              // ESD, ESDOK
      0x10E00018, 0x10E00018, 0x10E00018, 0x10E00018,  // COMMIT
      0x50E00000, 0x60E00000, 0x00000000,              // the burst's end: no frame
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,
      0xF0A01E30, 0xF0000900, 0xF0000900, 0xF0000900, 0xF0000900, 0xF0000900, 0xF0000900, 0xF0500900,
      0xF0E01E30, 0x70E00000, 0x00000000,              // nine groups and ESDBRS: cut short
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,
      0xF0E01E30, 0x80E00000, 0x00000000,              // one group, ESDJAB
  };
  const lxhost::DecodeCounts c = CountItems(codes.data(), codes.size());
  EXPECT_EQ(c.frames, 2u);
  EXPECT_EQ(c.fcsGood, 1u);
  EXPECT_EQ(c.fcsBad, 1u);
  EXPECT_EQ(c.esdBrs, 1u);
  EXPECT_EQ(c.aborted, 2u);
}

// A misplaced group after a frame's ESD or ESDBRS row is a row of that
// frame: each frame broken off counts once.
TEST(DecodeSummary, AMarkerAfterTheEndSymbolIsTheSameFrame) {
  const std::vector<uint32_t> codes = {
      0x00000000,
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,
      0xF0A01E30, 0xF0500900, 0x50E00000, 0xF1E00900, 0x00000000,  // data after the ESD
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,
      0xF0A01E30, 0xF0500900, 0x70E00000, 0xF0F00D00, 0x00000000,  // T after ESDBRS
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,
      0xF0A01E30, 0xF0500900, 0x50E00000, 0xF0F00D00, 0x00000000,  // T after the ESD
  };
  EXPECT_EQ(CountItems(codes.data(), codes.size()).aborted, 3u);
}

TEST(DecodeSummary, LineNamesEveryCountAndTheSpeed) {
  lxhost::DecodeCounts counts;
  counts.frames = 12;
  counts.fcsGood = 10;
  counts.fcsBad = 2;
  lxhost::DecodeSpeed speed{20'000'000, 1.0, 0.1};
  EXPECT_EQ(lxhost::FormatSummary(counts, speed),
            "12 frames (10 FCS good, 2 bad), 0 ESDERR, 0 ESDBRS, 0 NIT, 0 BEACON, 0 aborted; "
            "20.00 M edges in 100.0 ms: 200 M edges/s, 10.0x real time");
  EXPECT_EQ(lxhost::FormatSummary(counts, {}),
            "12 frames (10 FCS good, 2 bad), 0 ESDERR, 0 ESDBRS, 0 NIT, 0 BEACON, 0 aborted");
}

}  // namespace
