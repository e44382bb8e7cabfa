// A walk over the decoded items gives back the pages behind it when they lie
// in a shared mapping (a spill file), reads the same items as a walk over
// memory, and never touches memory that is not shared.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "host/decode/decode_summary.h"
#include "host/decode/item_walk.h"
#include "host/decode/shared_pages.h"
#include "host/output/item_frames.h"
#include "tests/host/mapped_items.h"
#include "tests/temp_dir.h"

namespace {

constexpr size_t kItems = size_t{1} << 22;  // 32 MB of positions

uint64_t ChecksumOf(const int64_t* positions, size_t count, size_t itemsPerRelease) {
  lxhost::ItemWalk walk({nullptr, positions, count}, itemsPerRelease);
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    sum = sum * 31 + static_cast<uint64_t>(positions[i]);
    walk.Passed(i);
  }
  return sum;
}

struct ReleaseStep {
  const char* name;
  size_t itemsPerRelease;
};

class ItemWalkTest : public ::testing::TestWithParam<ReleaseStep> {
 protected:
  ItemWalkTest() : positions_(kItems) { std::iota(positions_.begin(), positions_.end(), int64_t{1000}); }
  std::vector<int64_t> positions_;
  lxtest::TempDir dir_;
};

// The walk reads every item as written, and what stays resident of the
// file is about one step of items, not the file.
TEST_P(ItemWalkTest, GivesBackTheSharedMappingsPagesBehindIt) {
  const uint64_t expected = ChecksumOf(positions_.data(), kItems, GetParam().itemsPerRelease);
  const lxtest::MappedItems file(dir_.File("positions"), positions_.data(), kItems * sizeof(int64_t), MAP_SHARED);
  ASSERT_TRUE(lxhost::InSharedMapping(file.As<int64_t>(), kItems * sizeof(int64_t)));
  EXPECT_EQ(ChecksumOf(file.As<int64_t>(), kItems, GetParam().itemsPerRelease), expected);
  const size_t stepKb = GetParam().itemsPerRelease * sizeof(int64_t) / 1024;
  EXPECT_LE(file.ResidentKb(), stepKb + lxtest::kMappedAheadKb) << "of " << kItems * sizeof(int64_t) / 1024 << " KB";
}

// Heap memory and a private mapping would lose their data to the advice:
// they are read as they are.
TEST_P(ItemWalkTest, LeavesMemoryThatIsNotSharedAlone) {
  const uint64_t expected = ChecksumOf(positions_.data(), kItems, kItems);
  EXPECT_EQ(ChecksumOf(positions_.data(), kItems, GetParam().itemsPerRelease), expected);
  EXPECT_EQ(ChecksumOf(positions_.data(), kItems, kItems), expected) << "the heap array was changed";
  const lxtest::MappedItems file(dir_.File("private"), positions_.data(), kItems * sizeof(int64_t), MAP_PRIVATE);
  EXPECT_FALSE(lxhost::InSharedMapping(file.As<int64_t>(), kItems * sizeof(int64_t)));
  EXPECT_EQ(ChecksumOf(file.As<int64_t>(), kItems, GetParam().itemsPerRelease), expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, ItemWalkTest,
                         ::testing::Values(ReleaseStep{"EveryItem", 1}, ReleaseStep{"OddStep", 1237},
                                           ReleaseStep{"DefaultStep", lxhost::kItemsPerRelease}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedPages, OnlyARangeWhollyInsideOneSharedMapping) {
  lxtest::TempDir dir;
  const std::vector<char> bytes(1 << 16, 'x');
  const lxtest::MappedItems file(dir.File("f"), bytes.data(), bytes.size(), MAP_SHARED);
  EXPECT_TRUE(lxhost::InSharedMapping(file.As<char>() + 100, bytes.size() - 100));
  EXPECT_FALSE(lxhost::InSharedMapping(file.As<char>() + 100, bytes.size())) << "runs past the mapping";
  EXPECT_FALSE(lxhost::InSharedMapping(bytes.data(), bytes.size())) << "heap";
  EXPECT_FALSE(lxhost::InSharedMapping(nullptr, 8));
}

// Items of a burst: a frame whose end symbols (ESD BRS then ESD OK) are
// read a step apart, repeated past many steps of the walk.
std::vector<uint32_t> RepeatedFrames(size_t repeats) {
  const std::vector<uint32_t> frame = {
      0x10E00018, 0x10E00018, 0x20E00004, 0x20E00004,  // SSD
      0xD1A00000, 0xD2A00000,                          // preamble, SFD
      0xD3200001, 0xD3000002, 0xD3000003, 0xD3000004, 0xD3000005, 0xD3000006,
      0xD4200007, 0xD4000008, 0xD4000009, 0xD400000A, 0xD400000B, 0xD400000C,
      0xD7200011, 0xD7000022, 0xD7000033, 0xD7500044,  // FCS
      0x70A00000, 0x60E00000, 0x00000000,              // ESD BRS, ESD OK, gap
  };
  std::vector<uint32_t> codes;
  for (size_t r = 0; r < repeats; ++r) codes.insert(codes.end(), frame.begin(), frame.end());
  return codes;
}

// The outputs' walks over a spill file give what they give over memory, and
// hold about one step of its items at a time, not the file (12 MB of codes,
// 25 MB of positions).
TEST(ItemWalkOutputs, ReadASpillFileAsTheyReadMemory) {
  const std::vector<uint32_t> codes = RepeatedFrames(48 * lxhost::kItemsPerRelease / 25 + 7);
  std::vector<int64_t> positions(codes.size());
  std::iota(positions.begin(), positions.end(), int64_t{0});
  lxtest::TempDir dir;
  const lxtest::MappedItems codeFile(dir.File("codes"), codes.data(), codes.size() * sizeof(uint32_t), MAP_SHARED);
  const lxtest::MappedItems positionFile(dir.File("positions"), positions.data(), positions.size() * sizeof(int64_t),
                                 MAP_SHARED);
  const uint32_t* mappedCodes = codeFile.As<uint32_t>();
  const int64_t* mappedPositions = positionFile.As<int64_t>();

  const lxhost::DecodeCounts inMemory = lxhost::CountItems(codes.data(), codes.size());
  const lxhost::DecodeCounts mapped = lxhost::CountItems(mappedCodes, codes.size());
  EXPECT_EQ(mapped.frames, inMemory.frames);
  EXPECT_EQ(mapped.esdBrs, inMemory.esdBrs);
  EXPECT_EQ(mapped.fcsGood, inMemory.fcsGood);
  const size_t codeStepKb = lxhost::kItemsPerRelease * sizeof(uint32_t) / 1024;
  const size_t positionStepKb = lxhost::kItemsPerRelease * sizeof(int64_t) / 1024;
  EXPECT_LE(codeFile.ResidentKb(), codeStepKb + lxtest::kMappedAheadKb) << "the count kept the codes";

  const lxhost::ItemFrames expected = lxhost::FramesFromItems(codes.data(), positions.data(), codes.size(), false);
  const lxhost::ItemFrames frames = lxhost::FramesFromItems(mappedCodes, mappedPositions, codes.size(), false);
  ASSERT_EQ(frames.frames.size(), expected.frames.size());
  for (size_t k = 0; k < frames.frames.size(); ++k) {
    ASSERT_EQ(frames.frames[k].bytes, expected.frames[k].bytes) << "frame " << k;
    ASSERT_EQ(frames.frames[k].position, expected.frames[k].position) << "frame " << k;
  }
  EXPECT_LE(codeFile.ResidentKb(), codeStepKb + lxtest::kMappedAheadKb) << "the frames kept the codes";
  EXPECT_LE(positionFile.ResidentKb(), positionStepKb + lxtest::kMappedAheadKb) << "the frames kept the positions";
}

}  // namespace
