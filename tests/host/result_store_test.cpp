// The host's result store keeps what the plug-in appends, in memory up to a
// bound and beyond it in an unlinked file: the same elements either way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/decode/shared_pages.h"
#include "host/plugin/result_store.h"
#include "tests/temp_dir.h"

namespace {

struct StoreCase {
  const char* name;
  size_t memoryElements;
  size_t count;
};

int64_t PositionOf(size_t i) { return static_cast<int64_t>(i) * 7 + 3; }
uint32_t CodeOf(size_t i) { return static_cast<uint32_t>(i * 2654435761u); }

// The spill files go to a folder of the test's own, so that it can see that
// none of them has a name.
class ResultStoreTest : public ::testing::TestWithParam<StoreCase> {
 protected:
  ResultStoreTest() : store_(GetParam().memoryElements) {
    const char* old = getenv("TMPDIR");
    if (old) oldTmp_ = old;
    setenv("TMPDIR", tmp_.Path().c_str(), 1);
  }
  ~ResultStoreTest() override {
    if (oldTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp_.c_str(), 1);
  }

  void AppendAll(size_t count) {
    lx::ResultStore* table = store_.Interface();
    for (size_t i = 0; i < count; ++i) {
      const int64_t position = PositionOf(i);
      const uint32_t code = CodeOf(i);
      table->append(table->context, lx::kPositionStream, &position);
      table->append(table->context, lx::kItemCodeStream, &code);
    }
  }

  // Element reads as the plug-in makes them: each copied at once.
  void ExpectElements(size_t count) {
    lx::ResultStore* table = store_.Interface();
    ASSERT_EQ(table->count(table->context, lx::kPositionStream), static_cast<int32_t>(count));
    ASSERT_EQ(table->count(table->context, lx::kItemCodeStream), static_cast<int32_t>(count));
    for (size_t i = 0; i < count; i += 1 + i / 3) {  // forward, with growing jumps
      int64_t position;
      uint32_t code;
      std::memcpy(&position, table->element(table->context, lx::kPositionStream, static_cast<int64_t>(i)), 8);
      std::memcpy(&code, table->element(table->context, lx::kItemCodeStream, static_cast<int64_t>(i)), 4);
      ASSERT_EQ(position, PositionOf(i)) << i;
      ASSERT_EQ(code, CodeOf(i)) << i;
    }
    EXPECT_EQ(table->element(table->context, lx::kPositionStream, static_cast<int64_t>(count)), nullptr);
  }

  void ExpectViews(size_t count) {
    const lxhost::ElementView<int64_t> positions = store_.Positions();
    const lxhost::ElementView<uint32_t> codes = store_.Codes();
    ASSERT_EQ(positions.size(), count);
    ASSERT_EQ(codes.size(), count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(positions[i], PositionOf(i)) << i;
      ASSERT_EQ(codes[i], CodeOf(i)) << i;
    }
  }

  lxtest::TempDir tmp_{"lx_store"};
  std::string oldTmp_;
  lxhost::HostResultStore store_;
};

TEST_P(ResultStoreTest, KeepsEveryElementInOrder) {
  const size_t count = GetParam().count;
  AppendAll(count);
  ExpectElements(count);
  ExpectViews(count);
  ExpectElements(count);  // the plug-in reads on after the views were made
  EXPECT_EQ(store_.Refused(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.Path())) << "a spill file has a name";
}

// A second run into the same store replaces the first.
TEST_P(ResultStoreTest, ClearStartsAfresh) {
  AppendAll(GetParam().count + 5);
  (void)store_.Codes();
  lx::ResultStore* table = store_.Interface();
  table->clear(table->context, lx::kPositionStream);
  table->clear(table->context, lx::kItemCodeStream);
  AppendAll(GetParam().count);
  ExpectElements(GetParam().count);
  ExpectViews(GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ResultStoreTest,
                         ::testing::Values(StoreCase{"Empty", 4, 0}, StoreCase{"InMemory", 1000, 999},
                                           StoreCase{"OneInMemory", 1, 10}, StoreCase{"SpillsAtTheBound", 3, 9},
                                           StoreCase{"SpillsWithARest", 1000, 12'345},
                                           StoreCase{"CopiedFromItems", 4096, 100'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Spilled streams are handed over as a shared mapping, whose pages a walk
// over the items can give back.
TEST(ResultStore, SpilledStreamsAreASharedMapping) {
  lxhost::HostResultStore store(1000);
  std::vector<uint32_t> codes(50'000, 7);
  std::vector<int64_t> positions(50'000, 9);
  store.Assign(codes.data(), positions.data(), codes.size());
  EXPECT_TRUE(store.Codes() == codes);
  EXPECT_TRUE(store.Positions() == positions);
  EXPECT_TRUE(lxhost::InSharedMapping(store.Codes().data(), codes.size() * sizeof(uint32_t)));
  EXPECT_TRUE(lxhost::InSharedMapping(store.Positions().data(), positions.size() * sizeof(int64_t)));
}

}  // namespace
