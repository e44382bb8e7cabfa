// Report mappings that cannot be made as asked: names the system refuses,
// a name of 32 bytes without its zero, names that already exist with a
// smaller size or none (refused: no report), and a file size limit below
// the mapping's size.
// The decode is never affected, the text that can be read stays inside the
// mapping's real size as whole lines, a mapping of someone else keeps its
// size and its name, and no mapping of the plug-in outlives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_session.h"
#include "tests/faults/generated_lines.h"
#include "tests/file_size_limit.h"

namespace {

using lxfault::BeaconLine;
using lxfault::FaultSession;
using lxfault::Item;
using lxfault::ScriptedHost;

constexpr int64_t kGroups = 200;

struct MappingCase {
  const char* name;
  std::string mappingName;  // up to 32 bytes, copied without a zero when 32
  long existingSize;        // -1: no object of that name beforehand
  rlim_t fileSizeLimit;     // 0: none
  bool text;                // a report with at least its header is there
};
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

std::string Unique(const std::string& stem) { return stem + std::to_string(getpid()); }

// The bytes of the shared memory object `name`; false when there is none.
bool ReadObject(const std::string& name, std::string* bytes) {
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st {};
  fstat(fd, &st);
  bytes->clear();
  if (st.st_size > 0) {
    void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      bytes->assign(static_cast<const char*>(view), static_cast<size_t>(st.st_size));
      munmap(view, static_cast<size_t>(st.st_size));
    }
  }
  close(fd);
  return true;
}

void CreateObject(const std::string& name, long size) {
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// A report text as the host reads it: a zero inside the mapping, and before
// it nothing but whole lines, the first of them the header.
::testing::AssertionResult IsWholeLines(const std::string& mapping) {
  const size_t end = mapping.find('\0');
  if (end == std::string::npos) return ::testing::AssertionFailure() << "no zero inside the mapping";
  const std::string text = mapping.substr(0, end);
  if (text.empty()) return ::testing::AssertionSuccess();
  if (text.rfind("||", 0) != 0) return ::testing::AssertionFailure() << "no header line";
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
    return ::testing::AssertionFailure() << "the text ends inside a line";
  return ::testing::AssertionSuccess();
}

class ReportMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ReportMapping, DecodeUnaffectedTextBounded) {
  const MappingCase& c = GetParam();
  std::vector<Item> expected;
  {
    // The decode without a report, for comparison.
    FaultSession clean;
    const BeaconLine line(kGroups);
    ScriptedHost host([&](int64_t p, uint8_t* s) { return line.Fetch(p, s); });
    clean.Use(host, line.End(), BeaconLine::kRate, false);
    ASSERT_GT(clean.Analysis(&expected), 0);
  }

  FaultSession session;
  const BeaconLine line(kGroups);
  ScriptedHost host([&](int64_t p, uint8_t* s) { return line.Fetch(p, s); });
  session.Use(host, line.End(), BeaconLine::kRate, false);
  lx::SettingsRecord& s = session.Settings();
  std::memcpy(s.reportMappingName, c.mappingName.data(),
              std::min(c.mappingName.size(), sizeof s.reportMappingName));
  const std::string object = c.mappingName.substr(0, strnlen(c.mappingName.c_str(), lx::kReportNameSize));
  if (c.existingSize >= 0) {
    CreateObject(object, c.existingSize);
    session.KeepObject(object);
  }

  std::vector<Item> items;
  int n = 0;
  {
    std::optional<lxtest::FileSizeLimit> limit;
    if (c.fileSizeLimit) {
      limit.emplace(c.fileSizeLimit);
      ASSERT_TRUE(limit->Active());
    }
    n = session.Analysis(&items);
  }
  if (c.fileSizeLimit == 0) {
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(items, expected);
  } else if (n > 0) {  // the spill files may not have had room either
    EXPECT_EQ(items, expected);
  }

  std::string bytes;
  if (ReadObject(object, &bytes)) {
    if (c.existingSize >= 0) {
      EXPECT_EQ(static_cast<long>(bytes.size()), c.existingSize);
    }
    if (!bytes.empty()) {
      EXPECT_TRUE(IsWholeLines(bytes));
    }
  }
  EXPECT_EQ(bytes.rfind("||", 0) == 0, c.text);
  if (c.existingSize >= 0) {
    shm_unlink(("/" + object).c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReportMapping,
    ::testing::Values(MappingCase{"NameWithASlash", "lx/fault", -1, 0, false},
                      MappingCase{"ThirtyTwoBytesWithoutZero", std::string(32, 'q'), -1, 0, true},
                      MappingCase{"ExistsWithoutSize", Unique("lxfault_empty_"), 0, 0, false},
                      MappingCase{"ExistsWithOneByte", Unique("lxfault_one_"), 1, 0, false},
                      MappingCase{"ExistsSmallerThanTheHeader", Unique("lxfault_small_"), 64, 0, false},
                      MappingCase{"ExistsSmallerThanTheReport", Unique("lxfault_part_"), 4096, 0, false},
                      MappingCase{"FileSizeLimitBelowTheMapping", Unique("lxfault_limit_"), -1, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
