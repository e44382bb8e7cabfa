// The PCAP export's directory (the host's directory, which also holds the
// spill files) disappears in the middle of a decode, or is missing from
// the start. The decode is not affected, nothing is written anywhere else,
// and once the directory is back the next run exports every frame again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/demo_capture.h"
#include "tests/faults/fault_session.h"
#include "tests/pcap/pcap_file_reader.h"

namespace {

namespace fs = std::filesystem;
using lxfault::DemoCapture;
using lxfault::FaultSession;
using lxfault::Item;
using lxfault::ScriptedHost;

constexpr int64_t kRate = lxfault::kDemoCaptureRate;

std::vector<fs::path> PcapFiles(const std::string& directory) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    if (entry.path().filename().string().rfind("10BaseT1S_", 0) == 0) files.push_back(entry.path());
  return files;
}

class PcapDirectory : public ::testing::Test {
 protected:
  PcapDirectory() : host_([](int64_t p, uint8_t* s) { return DemoCapture().Fetch(p, s); }) {
    session_.Use(host_, DemoCapture().End(), kRate);
    cwdBefore_ = PcapFiles(".");
  }
  ~PcapDirectory() override { EXPECT_EQ(PcapFiles("."), cwdBefore_) << "a PCAP file went elsewhere"; }

  void ExportPcap(bool on) {
    if (on)
      session_.Settings().option3 |= lx::option3::kExportPcap;
    else
      session_.Settings().option3 &= ~lx::option3::kExportPcap;
  }

  // The directory goes away at the first fetch halfway through the capture.
  void RemoveDirectoryHalfway() {
    host_.beforeFetch = [this, done = false](int64_t position, uint64_t) mutable {
      if (done || position < DemoCapture().End() / 2) return;
      done = true;
      fs::remove_all(session_.Root());
    };
  }

  // The items and the PCAP records of a run with the directory in place.
  void DecodeCleanly(std::vector<Item>* items, int* records) {
    host_.beforeFetch = nullptr;
    ExportPcap(true);
    ASSERT_GT(session_.Analysis(items), 0);
    const auto files = PcapFiles(session_.Root());
    ASSERT_EQ(files.size(), 1u);
    *records = lxtest::PcapRecordCount(lxtest::ReadBytes(QString::fromStdString(files[0].string())));
    fs::remove(files[0]);
  }

  FaultSession session_;
  ScriptedHost host_;
  std::vector<fs::path> cwdBefore_;
};

TEST_F(PcapDirectory, VanishesDuringDecodeProc) {
  std::vector<Item> expected;
  int records = 0;
  DecodeCleanly(&expected, &records);
  EXPECT_GT(records, 5);

  RemoveDirectoryHalfway();
  std::vector<Item> items;
  EXPECT_EQ(session_.DecodeProc(&items), 1);
  EXPECT_EQ(items, expected);
  EXPECT_FALSE(fs::exists(session_.Root()));
}

TEST_F(PcapDirectory, VanishesDuringAnalysisAndComesBack) {
  std::vector<Item> expected;
  int records = 0;
  DecodeCleanly(&expected, &records);

  RemoveDirectoryHalfway();
  std::vector<Item> items;
  if (session_.Analysis(&items) > 0) {
    EXPECT_EQ(items, expected);
  }
  EXPECT_FALSE(fs::exists(session_.Root()));

  fs::create_directory(session_.Root());
  std::vector<Item> again;
  int recordsAgain = 0;
  DecodeCleanly(&again, &recordsAgain);
  EXPECT_EQ(again, expected);
  EXPECT_EQ(recordsAgain, records);
}

TEST_F(PcapDirectory, MissingFromTheStart) {
  std::vector<Item> expected;
  ExportPcap(false);
  ASSERT_GT(session_.Analysis(&expected), 0);

  const std::string missing = session_.Root() + "/missing";
  session_.Host().AnnounceDirectory(missing);
  ExportPcap(true);
  std::vector<Item> items;
  EXPECT_EQ(session_.DecodeProc(&items), 1);
  EXPECT_EQ(items, expected);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
