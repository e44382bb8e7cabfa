// While Analysis writes its report from the item arrays it handed over, the
// host gives back the arrays' pages behind the report's rows when they are
// a shared mapping (a spill file), and leaves arrays in memory alone.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "host/report/reported_item_pages.h"
#include "tests/host/mapped_items.h"
#include "tests/temp_dir.h"

namespace {

constexpr size_t kItems = size_t{1} << 22;  // 32 MB of positions, 16 MB of codes
constexpr int64_t kFirstPosition = 1000;

struct RowClockCase {
  const char* name;
  const char* line;
  std::optional<int64_t> clock;
};

class ReportRowClockTest : public ::testing::TestWithParam<RowClockCase> {};

TEST_P(ReportRowClockTest, ReadsTheClockOfARowLineOnly) {
  EXPECT_EQ(lxhost::ReportRowClock(GetParam().line), GetParam().clock);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReportRowClockTest,
    ::testing::Values(RowClockCase{"Row", "|@01OPOPUV|@1380,\"DATA\",\" \"\r\n", 1380},
                      RowClockCase{"FirstColumnsOnly", "|@0145|@200,\"BEACON\"", 200},
                      RowClockCase{"Header", "||000000FFFFFF||Clock,Special Code\r\n", std::nullopt},
                      RowClockCase{"NoClockMark", "|@0145,\"DATA\"", std::nullopt},
                      RowClockCase{"NoDigits", "|@0145|@,\"DATA\"", std::nullopt},
                      RowClockCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows at every 97th item, as a report of frames writes them.
void FeedRows(lxhost::ReportedItemPages& pages, const int64_t* positions, size_t count) {
  pages.LineCame("||000000FFFFFF||Clock,Special Code\r\n");
  for (size_t i = 0; i < count; i += 97) {
    const std::string line = "|@0101|@" + std::to_string(positions[i]) + ",\"DATA\"\r\n";
    pages.LineCame(line);
  }
}

class ReportedItemPagesTest : public ::testing::Test {
 protected:
  ReportedItemPagesTest() : positions_(kItems), codes_(kItems, 0x00A00000u) {
    std::iota(positions_.begin(), positions_.end(), kFirstPosition);
  }
  std::vector<int64_t> positions_;
  std::vector<uint32_t> codes_;
  lxtest::TempDir dir_;
};

TEST_F(ReportedItemPagesTest, GivesBackTheMappedArraysPagesBehindTheRows) {
  const lxtest::MappedItems positionFile(dir_.File("positions"), positions_.data(), kItems * sizeof(int64_t),
                                         MAP_SHARED);
  const lxtest::MappedItems codeFile(dir_.File("codes"), codes_.data(), kItems * sizeof(uint32_t), MAP_SHARED);
  const int64_t* positions = positionFile.As<int64_t>();
  const uint32_t* codes = codeFile.As<uint32_t>();
  // What the plug-in's report reads of the arrays, as it writes each row,
  // and what the arrays hold there.
  uint64_t read = 0, held = 0;
  lxhost::ReportedItemPages pages([&] { return lxhost::ItemSpan{codes, positions, 0}; });
  pages.LineCame("||000000FFFFFF||Clock,Special Code\r\n");
  for (size_t i = 0; i < kItems; i += 97) {
    read += static_cast<uint64_t>(positions[i]) + codes[i];
    held += static_cast<uint64_t>(kFirstPosition) + i + codes_[i];
    pages.LineCame("|@0101|@" + std::to_string(positions[i]) + ",\"DATA\"\r\n");
  }
  EXPECT_EQ(read, held);
  const size_t keptKb = 2 * lxhost::kItemsPerRelease * sizeof(int64_t) / 1024 + lxtest::kMappedAheadKb;
  EXPECT_LE(positionFile.ResidentKb(), keptKb) << "of " << kItems * sizeof(int64_t) / 1024 << " KB";
  EXPECT_LE(codeFile.ResidentKb(), keptKb) << "of " << kItems * sizeof(uint32_t) / 1024 << " KB";
  // Given back, not lost: the file's pages map again.
  for (size_t i = 0; i < kItems; i += 4099) ASSERT_EQ(positions[i], kFirstPosition + static_cast<int64_t>(i));
}

// The items of a short run lie in memory: the advice would zero them.
TEST_F(ReportedItemPagesTest, LeavesArraysInMemoryAlone) {
  lxhost::ReportedItemPages pages([&] { return lxhost::ItemSpan{codes_.data(), positions_.data(), 0}; });
  FeedRows(pages, positions_.data(), kItems);
  for (size_t i = 0; i < kItems; i += 4099) {
    ASSERT_EQ(positions_[i], kFirstPosition + static_cast<int64_t>(i));
    ASSERT_EQ(codes_[i], 0x00A00000u);
  }
}

// Analysis sets the arrays just before its report's first row: they are
// asked for once, at the first row, not at the header; a report without
// arrays (none handed over) is only passed on.
TEST_F(ReportedItemPagesTest, AsksForTheArraysOnceAtTheFirstRow) {
  int asked = 0;
  lxhost::ReportedItemPages pages([&] {
    ++asked;
    return lxhost::ItemSpan{};
  });
  pages.LineCame("||000000FFFFFF||Clock,Special Code\r\n");
  EXPECT_EQ(asked, 0) << "asked at the header line";
  FeedRows(pages, positions_.data(), 1000);
  EXPECT_EQ(asked, 1);
}

}  // namespace
