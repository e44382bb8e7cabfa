// A long run: 50 million BEACON groups (300 million edges, 20 s of line at
// 100 MS/s, generated as the reader asks for them) decoded by Analysis,
// whose arrays spill, are finalised and handed over, checked item for item
// against what the line holds and against DecodeProc of the same capture;
// the plug-in's heap must stay flat while the run grows.
//
// Labelled "long": the sanitizer run leaves it out (ctest -LE long).
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "tests/faults/fault_session.h"
#include "tests/faults/generated_lines.h"

namespace {

using lxfault::BeaconLine;
using lxfault::FaultSession;

constexpr int64_t kGroups = 50'000'000;
constexpr int64_t kItems = kGroups + 2;
constexpr uint64_t kSampleEvery = 1 << 20;  // fetches between heap readings

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Answers the fetches from the BEACON line and reads the heap now and then:
// its peak during the first tenth of the line and during the rest.
struct BeaconHost {
  const BeaconLine& line;
  int64_t tenth;
  uint64_t fetches = 0;
  size_t earlyPeak = 0;
  size_t latePeak = 0;
  int32_t abortFlag = 0;

  static int64_t Fetch(void* context, int64_t position, uint8_t* sample) {
    auto& self = *static_cast<BeaconHost*>(context);
    if (++self.fetches % kSampleEvery == 0) {
      size_t& peak = position < self.tenth ? self.earlyPeak : self.latePeak;
      peak = std::max(peak, HeapInUse());
    }
    return self.line.Fetch(position, sample);
  }
};

lxfault::Item ExpectedItem(const BeaconLine& line, int64_t i) {
  if (i == 0) return {0, lx::item::kGap};
  if (i == kItems - 1) return {line.End(), lx::item::kGap};
  return {line.GroupStart(i - 1), i == 1 ? lx::item::kBeaconFirst : lx::item::kBeaconNext};
}

// A result store that keeps nothing: each element DecodeProc appends is
// compared with the element of the same index that Analysis handed over.
struct ComparingStore {
  lx::ResultStore table{};
  const uint32_t* codes;
  const int64_t* positions;
  int64_t size;
  int64_t appended[2] = {0, 0};
  int64_t mismatches = 0;
  int64_t firstMismatch = -1;

  ComparingStore(const uint32_t* c, const int64_t* p, int64_t n) : codes(c), positions(p), size(n) {
    table.context = this;
    table.clear = [](void* self, int32_t stream) { Self(self).appended[stream & 1] = 0; };
    table.count = [](void* self, int32_t stream) {
      return static_cast<int32_t>(Self(self).appended[stream & 1]);
    };
    table.afterAppend = table.count;
    table.append = &Append;
    table.element = [](void*, int32_t, int64_t) -> const void* { return nullptr; };
  }
  static ComparingStore& Self(void* context) { return *static_cast<ComparingStore*>(context); }
  static void Append(void* context, int32_t stream, const void* element) {
    ComparingStore& self = Self(context);
    int64_t& i = self.appended[stream & 1];
    bool same = i < self.size;
    if (same && stream == lx::kPositionStream) same = *static_cast<const int64_t*>(element) == self.positions[i];
    if (same && stream == lx::kItemCodeStream) same = *static_cast<const uint32_t*>(element) == self.codes[i];
    if (!same && self.mismatches++ == 0) self.firstMismatch = i;
    ++i;
  }
};

TEST(LongRun, FiftyMillionItemsThroughAnalysisMatchDecodeProc) {
  FaultSession session;
  const BeaconLine line(kGroups);
  BeaconHost host{line, line.GroupStart(kGroups / 10)};
  lx::SettingsRecord& s = session.Settings();
  s.fetch = nullptr;
  s.contextFetch = &BeaconHost::Fetch;
  s.callbackContext = &host;
  s.abortFlag = &host.abortFlag;
  s.markers[0] = line.End();
  s.sampleRate = BeaconLine::kRate;
  s.option1 = lx::option1::kShowMacData;

  const size_t before = HeapInUse();
  const int n = session.Entry().analysis(&s);
  ASSERT_EQ(n, kItems);
  ASSERT_NE(s.itemCodes, nullptr);
  ASSERT_NE(s.positions, nullptr);
  EXPECT_EQ(host.fetches, 6 * static_cast<uint64_t>(kGroups) + 2);

  int64_t wrong = 0, firstWrong = -1;
  for (int64_t i = 0; i < kItems; ++i) {
    const lxfault::Item expected = ExpectedItem(line, i);
    if (s.positions[i] != expected.position || s.itemCodes[i] != expected.code) {
      if (wrong++ == 0) firstWrong = i;
    }
  }
  EXPECT_EQ(wrong, 0) << "first at item " << firstWrong;

  // Flat: once the buffers are there, the rest of the run adds nothing.
  const double earlyMiB = static_cast<double>(host.earlyPeak - before) / (1 << 20);
  const double lateMiB = static_cast<double>(host.latePeak - before) / (1 << 20);
  std::cout << "plug-in heap above the host's: peak " << earlyMiB << " MiB in the first tenth, " << lateMiB
            << " MiB in the rest of " << kItems << " items\n";
  RecordProperty("HeapPeakMiB", std::to_string(lateMiB));
  EXPECT_LE(host.latePeak, host.earlyPeak + (1 << 20));
  EXPECT_LT(host.latePeak - before, size_t{64} << 20);

  ComparingStore store(s.itemCodes, s.positions, n);
  host.fetches = 0;
  EXPECT_EQ(session.Entry().decodeProc(&s, &store.table), 1);
  EXPECT_EQ(store.appended[0], kItems);
  EXPECT_EQ(store.appended[1], kItems);
  EXPECT_EQ(store.mismatches, 0) << "first at item " << store.firstMismatch;
}

}  // namespace
