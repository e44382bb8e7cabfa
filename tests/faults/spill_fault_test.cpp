// Spill files in trouble while Analysis decodes a capture long enough to
// spill (2.2 million items): the disk fills up, the files vanish, are
// replaced by smaller files or by directories, or the host's whole
// directory goes away. Whatever happens, Analysis hands over either
// nothing or exactly the decoded items, DecodeProc (whose main stream lives
// in the host) keeps every item, the next run after the fault works again,
// and no file is left once the plug-in is unloaded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/fault_session.h"
#include "tests/faults/generated_lines.h"
#include "tests/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using lxfault::BeaconLine;
using lxfault::FaultSession;
using lxfault::Item;
using lxfault::ScriptedHost;

// Enough items to fill both in-memory buffers of each array (2,097,152
// elements) and spill once.
constexpr int64_t kGroups = 2'200'000;

std::vector<Item> BeaconItems(const BeaconLine& line) {
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(line.Groups()) + 2);
  items.push_back({0, lx::item::kGap});
  for (int64_t k = 0; k < line.Groups(); ++k)
    items.push_back({line.GroupStart(k), k == 0 ? lx::item::kBeaconFirst : lx::item::kBeaconNext});
  items.push_back({line.End(), lx::item::kGap});
  return items;
}

using lxtest::FileSizeLimit;

// Runs `action` once, at the first fetch at or past `position`.
void AtPosition(ScriptedHost& host, int64_t position, std::function<void()> action) {
  host.beforeFetch = [position, action = std::move(action), done = false](int64_t p, uint64_t) mutable {
    if (done || p < position) return;
    done = true;
    action();
  };
}

std::vector<fs::path> SpillFiles(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
  return files;
}

class SpillFault : public ::testing::Test {
 protected:
  SpillFault()
      : line_(kGroups), host_([this](int64_t p, uint8_t* s) { return line_.Fetch(p, s); }),
        expected_(BeaconItems(line_)) {
    session_.Use(host_, line_.End(), BeaconLine::kRate);
  }

  // Analysis reports nothing or exactly the decoded items; true when it
  // reported them.
  bool AnalysisReportsNothingOrTheTruth() {
    std::vector<Item> items;
    const int n = session_.Analysis(&items);
    if (n == 0) return false;
    EXPECT_EQ(n, static_cast<int>(expected_.size()));
    EXPECT_TRUE(items == expected_) << "Analysis handed over items that were never decoded";
    return true;
  }

  void ExpectAnalysisDecodesEverything() {
    host_.beforeFetch = nullptr;
    std::vector<Item> items;
    EXPECT_EQ(session_.Analysis(&items), static_cast<int>(expected_.size()));
    EXPECT_TRUE(items == expected_);
  }

  void ExpectDecodeProcKeepsEverything() {
    std::vector<Item> items;
    EXPECT_EQ(session_.DecodeProc(&items), 1);
    EXPECT_TRUE(items == expected_);
  }

  // Near the end of the line: both arrays have spilled by then.
  int64_t AfterTheSpill() const { return line_.GroupStart(kGroups - 20'000); }

  FaultSession session_;
  BeaconLine line_;
  ScriptedHost host_;
  std::vector<Item> expected_;
};

TEST_F(SpillFault, DiskFillsUpUnderTheSpillFiles) {
  {
    // Room for the spill of the item codes (4 MiB) but not for that of the
    // positions (8 MiB), nor for the rest of either at Finalize.
    FileSizeLimit limit(6 << 20);
    ASSERT_TRUE(limit.Active());
    // The finalised arrays would need 8.8 and 17.6 MB of file: nothing
    // fits, and the items are handed over from memory.
    EXPECT_TRUE(AnalysisReportsNothingOrTheTruth());
    ExpectDecodeProcKeepsEverything();
  }
  ExpectAnalysisDecodesEverything();
}

TEST_F(SpillFault, SpillFilesVanishBeforeFinalize) {
  AtPosition(host_, AfterTheSpill(), [&] {
    for (const fs::path& file : SpillFiles(session_.TempFolder())) fs::remove(file);
  });
  AnalysisReportsNothingOrTheTruth();
  ExpectAnalysisDecodesEverything();
}

TEST_F(SpillFault, SpillFilesReplacedBySmallerFiles) {
  AtPosition(host_, AfterTheSpill(), [&] {
    for (const fs::path& file : SpillFiles(session_.TempFolder())) {
      fs::remove(file);
      std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
    }
  });
  AnalysisReportsNothingOrTheTruth();
  ExpectAnalysisDecodesEverything();
}

TEST_F(SpillFault, SpillFilesReplacedByDirectories) {
  AtPosition(host_, AfterTheSpill(), [&] {
    for (const fs::path& file : SpillFiles(session_.TempFolder())) {
      fs::remove(file);
      fs::create_directory(file);
    }
  });
  AnalysisReportsNothingOrTheTruth();
  ExpectAnalysisDecodesEverything();
}

// The directory that holds the spill files goes away mid-run and comes back
// empty; the next run must not depend on the files it took along.
TEST_F(SpillFault, HostDirectoryVanishesAndComesBack) {
  AtPosition(host_, AfterTheSpill(), [&] { fs::remove_all(session_.Root()); });
  AnalysisReportsNothingOrTheTruth();
  fs::create_directory(session_.Root());
  ExpectAnalysisDecodesEverything();
  ExpectDecodeProcKeepsEverything();
}

// The same between two runs: the finalised arrays must find new files.
TEST_F(SpillFault, HostDirectoryVanishesBetweenRuns) {
  ExpectAnalysisDecodesEverything();
  fs::remove_all(session_.Root());
  fs::create_directory(session_.Root());
  ExpectAnalysisDecodesEverything();
}

}  // namespace
