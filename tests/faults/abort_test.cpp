// The abort flag set at random points of the decode and of the report. An
// aborted decode reports a prefix of the whole decode's items, an aborted
// report a prefix of the whole report's rows; progress stays within
// 0..1000, and a decode that the report's abort stopped is still whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/demo_capture.h"
#include "tests/faults/fault_session.h"

namespace {

using lxfault::DemoCapture;
using lxfault::FaultSession;
using lxfault::IsPrefixOf;
using lxfault::Item;
using lxfault::ScriptedHost;

constexpr int64_t kRate = lxfault::kDemoCaptureRate;
constexpr int kPoints = 12;

// The report rows through the row callback; the host sets the abort flag
// when the row numbered `abortAtRow` arrives.
struct RowCollector {
  std::vector<std::string> rows;
  size_t abortAtRow = SIZE_MAX;
  int32_t* abortFlag = nullptr;
  bool ended = false;

  static RowCollector*& Current() {
    static RowCollector* current = nullptr;
    return current;
  }
  static int32_t Row(const char* text, uint32_t length) {
    RowCollector& self = *Current();
    if (!text) {
      self.ended = true;
      return 1;
    }
    self.rows.emplace_back(text, length);
    if (self.rows.size() == self.abortAtRow && self.abortFlag) *self.abortFlag = 1;
    return 1;
  }
};

class AbortFlag : public ::testing::Test {
 protected:
  AbortFlag() : host_([](int64_t p, uint8_t* s) { return DemoCapture().Fetch(p, s); }) {
    // Without a callback context: such a report ends at the last item, not
    // only at the abort flag.
    session_.Use(host_, DemoCapture().End(), kRate, false);
    RowCollector::Current() = &rows_;
    rows_.abortFlag = &host_.abortFlag;
    // A report name makes Analysis report; the row callback takes the rows.
    session_.Settings().rowCallback = &RowCollector::Row;
    std::strncpy(session_.Settings().reportMappingName, "lxfault_abort", lx::kReportNameSize - 1);
  }
  ~AbortFlag() override { RowCollector::Current() = nullptr; }

  void AbortAtFetch(uint64_t n) {
    host_.beforeFetch = [this, n](int64_t, uint64_t fetches) {
      if (fetches == n) host_.abortFlag = 1;
    };
  }

  void ExpectProgressInRange() {
    EXPECT_GE(session_.Settings().progress, 0);
    EXPECT_LE(session_.Settings().progress, 1000);
  }

  FaultSession session_;
  ScriptedHost host_;
  RowCollector rows_;
  std::mt19937_64 random_{20240611};
};

TEST_F(AbortFlag, AtRandomPointsOfTheDecode) {
  std::vector<Item> whole;
  ASSERT_GT(session_.Analysis(&whole), 0);
  const uint64_t fetches = host_.Fetches();
  const std::vector<std::string> wholeRows = rows_.rows;
  ASSERT_GT(wholeRows.size(), 10u);

  std::uniform_int_distribution<uint64_t> point(1, fetches);
  for (int i = 0; i < kPoints; ++i) {
    const uint64_t at = point(random_);
    SCOPED_TRACE("abort at fetch " + std::to_string(at) + " of " + std::to_string(fetches));
    AbortAtFetch(at);
    std::vector<Item> items;
    rows_.rows.clear();
    const int n = session_.Analysis(&items);
    EXPECT_TRUE(IsPrefixOf(items, whole));
    EXPECT_LT(items.size(), whole.size());
    if (n > 0) {
      EXPECT_EQ(static_cast<size_t>(n), items.size());
    }
    ExpectProgressInRange();

    EXPECT_EQ(session_.DecodeProc(&items), 1);
    EXPECT_TRUE(IsPrefixOf(items, whole));
    EXPECT_LT(items.size(), whole.size());
    ExpectProgressInRange();
  }
}

TEST_F(AbortFlag, AtRandomRowsOfTheReport) {
  std::vector<Item> whole;
  ASSERT_GT(session_.Analysis(&whole), 0);
  const std::vector<std::string> wholeRows = rows_.rows;
  ASSERT_GT(wholeRows.size(), 10u);

  std::uniform_int_distribution<size_t> point(1, wholeRows.size());
  for (int i = 0; i < kPoints; ++i) {
    const size_t at = point(random_);
    SCOPED_TRACE("abort at row " + std::to_string(at) + " of " + std::to_string(wholeRows.size()));
    rows_.rows.clear();
    rows_.ended = false;
    rows_.abortAtRow = at;
    std::vector<Item> items;
    EXPECT_EQ(session_.Analysis(&items), static_cast<int>(whole.size()));
    EXPECT_EQ(items, whole);
    EXPECT_EQ(rows_.rows.size(), at);  // the abort is seen before the next row
    EXPECT_TRUE(std::equal(rows_.rows.begin(), rows_.rows.end(), wholeRows.begin()));
    EXPECT_TRUE(rows_.ended);
    ExpectProgressInRange();
  }
  rows_.abortAtRow = SIZE_MAX;
}

TEST_F(AbortFlag, AtRandomRowsOfReportProc) {
  std::vector<Item> whole;
  EXPECT_EQ(session_.DecodeProc(&whole), 1);
  lx::SettingsRecord& s = session_.Settings();
  rows_.rows.clear();
  EXPECT_EQ(session_.Entry().reportProc(&s, session_.Host().Store().Interface()), 1);
  const std::vector<std::string> wholeRows = rows_.rows;
  ASSERT_GT(wholeRows.size(), 10u);

  std::uniform_int_distribution<size_t> point(1, wholeRows.size());
  for (int i = 0; i < kPoints; ++i) {
    const size_t at = point(random_);
    SCOPED_TRACE("abort at row " + std::to_string(at) + " of " + std::to_string(wholeRows.size()));
    rows_.rows.clear();
    rows_.abortAtRow = at;
    host_.abortFlag = 0;
    s.progress = 0;
    EXPECT_EQ(session_.Entry().reportProc(&s, session_.Host().Store().Interface()), 1);
    EXPECT_EQ(rows_.rows.size(), at);
    EXPECT_TRUE(std::equal(rows_.rows.begin(), rows_.rows.end(), wholeRows.begin()));
    ExpectProgressInRange();
  }
  rows_.abortAtRow = SIZE_MAX;
}

}  // namespace
