// PagedArray: in-memory buffers, spilling, page reads, Finalize, spill-file
// lifetime, the host binding and what happens when the disk lets it down.
#include <gtest/gtest.h>
#include "tests/decoder/address_space.h"
#include "tests/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decoder/item_stream.h"
#include "decoder/paged_array.h"
#include "frame/vm_xbase_t1s.h"
#include "spill_directory.h"

namespace {

using lx::PagedArray;

constexpr int64_t kBuffer = PagedArray<uint32_t>::kBufferElements;

// Distinct, position-dependent values, so that an element read from the
// wrong place shows.
template <typename T>
T ValueOf(int64_t i) {
  if constexpr (sizeof(T) == 4)
    return static_cast<T>(static_cast<uint32_t>(i) * 2654435761u + 7u);
  else
    return static_cast<T>(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull + 11u);
}

template <typename T>
void AppendValues(PagedArray<T>& array, int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i) array.Append(ValueOf<T>(i));
}

// Index of the first element that At does not return as appended; -1 when
// all of them match.
template <typename T>
int64_t FirstMismatch(PagedArray<T>& array, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (array.At(i) != ValueOf<T>(i)) return i;
  return -1;
}

template <typename T>
int64_t FirstMismatch(const T* data, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (data[i] != ValueOf<T>(i)) return i;
  return -1;
}

template <typename T>
class PagedArrayTest : public ::testing::Test {
 protected:
  lxtest::SpillDirectory dir_;
};

using ElementTypes = ::testing::Types<uint32_t, int64_t>;
TYPED_TEST_SUITE(PagedArrayTest, ElementTypes);

TYPED_TEST(PagedArrayTest, TwoFullBuffersStayInMemoryAndTheNextAppendSpillsTheOlder) {
  PagedArray<TypeParam> array;
  array.Reset();
  ASSERT_EQ(this->dir_.OnlySpillFileSize(), 1);  // the zero byte of Reset

  AppendValues(array, 0, 2 * kBuffer);
  EXPECT_EQ(array.Count(), 2 * kBuffer);
  EXPECT_EQ(this->dir_.OnlySpillFileSize(), 1);

  EXPECT_EQ(array.Append(ValueOf<TypeParam>(2 * kBuffer)), 2 * kBuffer);
  EXPECT_EQ(this->dir_.OnlySpillFileSize(), kBuffer * static_cast<int64_t>(sizeof(TypeParam)));
  EXPECT_EQ(FirstMismatch(array, 2 * kBuffer + 1), -1);
}

TYPED_TEST(PagedArrayTest, ReadsFromFileOlderBufferAndActiveBuffer) {
  constexpr int64_t kCount = 3'000'000;
  PagedArray<TypeParam> array;
  array.Reset();
  AppendValues(array, 0, kCount);

  // 0 is in the file (through the page buffer), 1,500,000 in the older
  // buffer, 2,999,999 in the active one.
  for (int64_t i : {int64_t{0}, int64_t{1'500'000}, kCount - 1, kBuffer - 1, kBuffer,
                    2 * kBuffer - 1, 2 * kBuffer, int64_t{70'000}, int64_t{3}}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(array.At(i), ValueOf<TypeParam>(i));
  }
  EXPECT_EQ(FirstMismatch(array, kCount), -1);

  // Beyond the end: the first slot of buffer 0, which the spill reused for
  // element 2 * kBuffer. A negative index reads 0.
  EXPECT_EQ(array.At(kCount), ValueOf<TypeParam>(2 * kBuffer));
  EXPECT_EQ(array.At(-1), TypeParam{0});
}

TYPED_TEST(PagedArrayTest, OutsideReadsOfAnArrayWithoutBuffersGiveZero) {
  PagedArray<TypeParam> array;
  EXPECT_EQ(array.At(0), TypeParam{0});
  EXPECT_TRUE(array.IsEmpty());
  array.Reset();
  EXPECT_EQ(array.At(0), TypeParam{0});
}

TYPED_TEST(PagedArrayTest, FinalizeMapsEveryElementInAppendOrder) {
  constexpr int64_t kCount = 3'000'000;
  PagedArray<TypeParam> array;
  array.Reset();
  AppendValues(array, 0, kCount);

  const TypeParam* data = array.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(array.Count(), kCount);
  EXPECT_EQ(FirstMismatch(data, kCount), -1);
  EXPECT_EQ(FirstMismatch(array, kCount), -1);
  EXPECT_EQ(array.Data(), data);  // a second Data is the same block
  EXPECT_EQ(array.At(kCount), data[0]);
}

TYPED_TEST(PagedArrayTest, SecondRunAfterFinalizeReusesTheSameFileEmptied) {
  PagedArray<TypeParam> array;
  array.Reset();
  AppendValues(array, 0, 2 * kBuffer + 10);
  ASSERT_NE(array.Data(), nullptr);
  const auto firstFiles = this->dir_.SpillFiles();
  ASSERT_EQ(firstFiles.size(), 1u);

  array.Reset();
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(this->dir_.SpillFiles(), firstFiles);
  EXPECT_EQ(this->dir_.OnlySpillFileSize(), 1);  // emptied, then the zero byte

  AppendValues(array, 0, 100);
  const TypeParam* data = array.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(array.Count(), 100);
  EXPECT_EQ(FirstMismatch(data, 100), -1);
}

TYPED_TEST(PagedArrayTest, EmptyRunFinalizesToAValidBlock) {
  PagedArray<TypeParam> array;
  array.Reset();
  EXPECT_NE(array.Data(), nullptr);
  array.Reset();
  AppendValues(array, 0, 5);
  array.Reset();
  EXPECT_EQ(array.Count(), 0);
  EXPECT_NE(array.Data(), nullptr);
  EXPECT_EQ(array.At(0), TypeParam{0});  // the zero byte, not past the file
}

// --- spill-file lifetime -------------------------------------------------------

struct LifetimeCase {
  const char* name;
  int64_t appends;
  bool finalize;
};
std::ostream& operator<<(std::ostream& out, const LifetimeCase& c) { return out << c.name; }

class SpillFileLifetime : public ::testing::TestWithParam<LifetimeCase> {
 protected:
  lxtest::SpillDirectory dir_;
};

TEST_P(SpillFileLifetime, NoSpillFileRemainsAfterDestruction) {
  const LifetimeCase& c = GetParam();
  {
    lx::ItemStream stream;
    stream.Reset();
    for (int64_t i = 0; i < c.appends; ++i) stream.Append(i, static_cast<uint32_t>(i));
    if (c.finalize) {
      ASSERT_NE(stream.codes.Data(), nullptr);
      ASSERT_NE(stream.positions.Data(), nullptr);
    }
    EXPECT_EQ(dir_.SpillFiles().size(), 2u);
  }
  EXPECT_TRUE(dir_.SpillFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SpillFileLifetime,
    ::testing::Values(LifetimeCase{"ResetOnly", 0, false},
                      LifetimeCase{"AbortedWhileSpilling", 3 * kBuffer + 5, false},
                      LifetimeCase{"Finalized", 3 * kBuffer + 5, true},
                      LifetimeCase{"FinalizedInMemoryOnly", 1000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpillFileCreation, DecoderObjectsMakeNoFilesUntilReset) {
  lxtest::SpillDirectory dir;
  {
    std::vector<std::unique_ptr<lx::VmXBase_T1S>> decoders;
    for (int i = 0; i < 64; ++i) decoders.push_back(std::make_unique<lx::VmXBase_T1S>());
    EXPECT_FALSE(std::filesystem::exists(dir.TempFolder()));
    decoders[0]->MainStream().Reset();
    EXPECT_EQ(dir.SpillFiles().size(), 2u);
  }
  EXPECT_TRUE(dir.SpillFiles().empty());
}

// --- binding to the host's result store -------------------------------------------

// Records every slot call of a result-store interface.
class RecordingStore {
 public:
  struct Call {
    std::string slot;
    int32_t stream;
    int64_t argument;  // the index for element, the value for append
    bool operator==(const Call& o) const {
      return slot == o.slot && stream == o.stream && argument == o.argument;
    }
  };

  RecordingStore() {
    table_.context = this;
    table_.clear = [](void* c, int32_t s) { Self(c)->Record("clear", s, 0); };
    table_.count = [](void* c, int32_t s) {
      Self(c)->Record("count", s, 0);
      return Self(c)->countResult;
    };
    table_.afterAppend = [](void* c, int32_t s) {
      Self(c)->Record("afterAppend", s, 0);
      return Self(c)->afterAppendResult;
    };
    table_.append = [](void* c, int32_t s, const void* element) {
      int64_t value = 0;
      if (s == lx::kItemCodeStream) {
        uint32_t code;
        std::memcpy(&code, element, sizeof code);
        value = code;
      } else {
        std::memcpy(&value, element, sizeof value);
      }
      Self(c)->Record("append", s, value);
    };
    table_.element = [](void* c, int32_t s, int64_t index) {
      Self(c)->Record("element", s, index);
      return Self(c)->elementResult;
    };
  }

  lx::ResultStore* Interface() { return &table_; }

  std::vector<Call> calls;
  int32_t countResult = 0;
  int32_t afterAppendResult = 0;
  const void* elementResult = nullptr;

 private:
  static RecordingStore* Self(void* context) { return static_cast<RecordingStore*>(context); }
  void Record(const char* slot, int32_t stream, int64_t argument) {
    calls.push_back({slot, stream, argument});
  }

  lx::ResultStore table_{};
};

using Call = RecordingStore::Call;

TEST(BoundArray, ForwardsEveryOperationToItsSlotWithItsStreamIndex) {
  lxtest::SpillDirectory dir;
  RecordingStore store;
  {
    lx::ItemStream stream;
    stream.Bind(store.Interface());
    stream.Reset();
    store.afterAppendResult = -3;
    stream.Append(-42, 0xA5000001u);
    store.countResult = 7;
    EXPECT_EQ(stream.Count(), 7);
    const uint32_t code = 0xDEADBEEF;
    store.elementResult = &code;
    EXPECT_EQ(stream.CodeAt(5'000'000'000), 0xDEADBEEFu);
    const int64_t position = -9'000'000'000;
    store.elementResult = &position;
    EXPECT_EQ(stream.PositionAt(7), -9'000'000'000);
    store.elementResult = nullptr;
    EXPECT_EQ(stream.PositionAt(8), 0);
    EXPECT_EQ(stream.codes.Append(5), -3);  // after-append's result

    const std::vector<Call> expected = {
        {"clear", 1, 0},           {"clear", 0, 0},
        {"append", 0, -42},        {"afterAppend", 0, 0},
        {"append", 1, 0xA5000001}, {"afterAppend", 1, 0},
        {"count", 1, 0},           {"element", 1, 5'000'000'000},
        {"element", 0, 7},         {"element", 0, 8},
        {"append", 1, 5},          {"afterAppend", 1, 0},
    };
    EXPECT_EQ(store.calls, expected);
    store.calls.clear();

    // Never finalised: no block, no slot call, no file.
    EXPECT_EQ(stream.codes.Data(), nullptr);
    EXPECT_EQ(stream.positions.Data(), nullptr);
  }
  EXPECT_TRUE(store.calls.empty());  // destruction calls no slot either
  EXPECT_FALSE(std::filesystem::exists(dir.TempFolder()));
}

TEST(BoundArray, CountIsSignExtended) {
  RecordingStore store;
  PagedArray<uint32_t> array;
  array.Bind(store.Interface(), lx::kItemCodeStream);
  store.countResult = -1;
  EXPECT_EQ(array.Count(), -1);
  store.countResult = 0;
  EXPECT_TRUE(array.IsEmpty());
}

// --- when the file system lets the array down ----------------------------------------

using lxtest::FileSizeLimit;

TEST(SpillFailure, AFullDiskKeepsTheRunInMemoryAndHandsItOverFromThere) {
  lxtest::SpillDirectory dir;
  constexpr int64_t kCount = 5'000'000;
  PagedArray<uint32_t> array;
  array.Reset();
  // Room for the first spill (4 MiB) and half of the second.
  FileSizeLimit limit(6u << 20);
  ASSERT_TRUE(limit.Active());
  AppendValues(array, 0, kCount);

  EXPECT_EQ(array.Count(), kCount);
  EXPECT_FALSE(array.IsTruncated());
  EXPECT_EQ(FirstMismatch(array, kCount), -1);

  // The rest cannot be written: the whole array is gathered in memory.
  const uint32_t* data = array.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(array.Count(), kCount);
  EXPECT_EQ(FirstMismatch(data, kCount), -1);
  EXPECT_EQ(FirstMismatch(array, kCount), -1);
}

TEST(SpillFailure, AFailedFirstSpillKeepsEverythingReadable) {
  lxtest::SpillDirectory dir;
  constexpr int64_t kCount = 2 * kBuffer + 500;
  PagedArray<int64_t> array;
  array.Reset();
  FileSizeLimit limit(1000);  // the first 8 MiB spill fails part-way
  ASSERT_TRUE(limit.Active());
  AppendValues(array, 0, kCount);
  EXPECT_EQ(FirstMismatch(array, kCount), -1);
  const int64_t* inMemory = array.Data();
  ASSERT_NE(inMemory, nullptr);
  EXPECT_EQ(FirstMismatch(inMemory, kCount), -1);

  // The next run gets its memory back and spills again once the disk has room.
  limit.Lift();
  array.Reset();
  AppendValues(array, 0, kCount);
  EXPECT_EQ(dir.OnlySpillFileSize(), kBuffer * 8);
  const int64_t* data = array.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(FirstMismatch(data, kCount), -1);
}

TEST(SpillFailure, NoSpillFileKeepsTheRunInMemory) {
  lxtest::SpillDirectory dir;
  const std::string missing = dir.Root() + "/missing/";
  lx::StoreHostMessage(0, missing.c_str());
  constexpr int64_t kCount = 3 * kBuffer + 1;
  PagedArray<uint32_t> array;
  array.Reset();
  AppendValues(array, 0, kCount);
  EXPECT_EQ(array.Count(), kCount);
  EXPECT_EQ(FirstMismatch(array, kCount), -1);
  const uint32_t* data = array.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(FirstMismatch(data, kCount), -1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Root()));
}

TEST(SpillFailure, FinalizeThatCannotReopenTheFileHandsTheArrayOverFromMemory) {
  lxtest::SpillDirectory dir;
  constexpr int64_t kCount = 3 * kBuffer + 17;
  PagedArray<uint32_t> array;
  array.Reset();
  AppendValues(array, 0, kCount);
  const auto files = dir.SpillFiles();
  ASSERT_EQ(files.size(), 1u);
  std::filesystem::remove(files[0]);  // still open, but gone by name

  const uint32_t* data = array.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(FirstMismatch(data, kCount), -1);
  EXPECT_EQ(array.Count(), kCount);
  EXPECT_EQ(FirstMismatch(array, kCount), -1);
}

// An element refused for want of memory (the address space capped below
// the buffers' 8 MiB) is followed by refusals of every later one, also once
// memory is back, so the array never holds a prefix with a hole in it;
// Reset starts afresh. Run in a child process, whose limit goes with it.
TEST(MemoryFailure, ARefusedElementRefusesEveryLaterOneUntilReset) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
#endif
  enum : int { kFirstRefused = 1, kLaterRefused = 2, kTruncated = 4, kEmpty = 8, kAfterReset = 16 };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PagedArray<uint32_t> array;
    struct rlimit saved {};
    getrlimit(RLIMIT_AS, &saved);
    struct rlimit tight = saved;
    tight.rlim_cur = lxtest::AddressSpaceInUse() + (1u << 20);
    setrlimit(RLIMIT_AS, &tight);
    const int64_t first = array.Append(1);
    setrlimit(RLIMIT_AS, &saved);
    const int64_t later = array.Append(2);
    int result = (first < 0 ? kFirstRefused : 0) | (later < 0 ? kLaterRefused : 0) |
                 (array.IsTruncated() ? kTruncated : 0) | (array.Count() == 0 ? kEmpty : 0);
    array.Reset();
    if (array.Append(3) == 0 && array.At(0) == 3u && !array.IsTruncated()) result |= kAfterReset;
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kFirstRefused | kLaterRefused | kTruncated | kEmpty | kAfterReset);
}

TEST(SpillFailure, AFinalizedArrayRefusesFurtherAppends) {
  lxtest::SpillDirectory dir;
  PagedArray<uint32_t> array;
  array.Reset();
  AppendValues(array, 0, 10);
  ASSERT_NE(array.Data(), nullptr);
  EXPECT_EQ(array.Append(99), -1);
  EXPECT_TRUE(array.IsTruncated());
  EXPECT_EQ(array.Count(), 10);
  EXPECT_EQ(FirstMismatch(array, 10), -1);
  array.Reset();
  EXPECT_FALSE(array.IsTruncated());
}

}  // namespace
