// /dev/shm full or read-only: lxhost decode cannot get the report through a
// named mapping, says so in one line that names /dev/shm and the option
// that avoids it, and gets the same report through the row callback.
// Needs root for a private /dev/shm; skips with the reason otherwise.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <string>

#include "tests/private_shm.h"
#include "tests/process_run.h"

namespace {

struct ShmCase {
  const char* name;
  const char* mountOptions;
  unsigned long mountFlags;
  const char* store;
  const char* cause;  // the system's reason in the message
};
void PrintTo(const ShmCase& c, std::ostream* os) { *os << c.name; }

// The example capture, with the report through the mapping.
lxtest::ProcessResult Decode(const char* store) {
  return lxtest::RunProcess(LX_HOST_PATH, {"decode", "--no-progress", "--store", store, "--report-sink", "mapping"},
                            QString(), {"LXHOST_SETTINGS=/nonexistent/settings.ini"});
}

class SharedMemory : public ::testing::TestWithParam<ShmCase> {
 protected:
  static void SetUpTestSuite() {
    private_ = lxtest::EnterPrivateMountNamespace(&whyNot_);
    reference_ = Decode("plugin").out;
  }
  static bool private_;
  static std::string whyNot_;
  static std::string reference_;
};
bool SharedMemory::private_ = false;
std::string SharedMemory::whyNot_;
std::string SharedMemory::reference_;

TEST_P(SharedMemory, UnusableFallsBackToTheRowCallbackAndSaysSo) {
  const ShmCase& c = GetParam();
  if (!private_) GTEST_SKIP() << whyNot_;
  ASSERT_NE(reference_, "");
  const lxtest::ShmMount shm(c.mountOptions, c.mountFlags);
  ASSERT_TRUE(shm.Mounted()) << shm.Error();
  const lxtest::ProcessResult run = Decode(c.store);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, reference_);
  const std::string line = std::string("lxhost: report mapping in /dev/shm: cannot be made (") + c.cause +
                           "); the report comes through the row callback instead (--report-sink callback "
                           "avoids /dev/shm)\n";
  EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
  EXPECT_TRUE(lxtest::ShmObjects("LxReport_").empty());
}

// Every capture, however short, takes the report through the row callback
// unasked, so a /dev/shm it could not use makes no fallback; asked for the
// mapping, it falls back. The report is the same.
TEST_F(SharedMemory, ReportTakesTheRowCallbackUnasked) {
  if (!private_) GTEST_SKIP() << whyNot_;
  const lxtest::ShmMount shm("", MS_RDONLY);
  ASSERT_TRUE(shm.Mounted()) << shm.Error();
  const auto decode = [&](QStringList flags) {
    return lxtest::RunProcess(LX_HOST_PATH, QStringList{"decode", "--no-progress"} + flags, QString(),
                              {"LXHOST_SETTINGS=/nonexistent/settings.ini"});
  };
  const lxtest::ProcessResult unasked = decode({});
  const lxtest::ProcessResult mapping = decode({"--report-sink", "mapping"});
  EXPECT_EQ(unasked.exitCode, 0) << unasked.err;
  EXPECT_EQ(unasked.err.find("report mapping"), std::string::npos) << unasked.err;
  EXPECT_NE(mapping.err.find("lxhost: report mapping in /dev/shm: cannot be made"), std::string::npos)
      << mapping.err;
  EXPECT_NE(unasked.out, "");
  EXPECT_EQ(unasked.out, mapping.out);
}

INSTANTIATE_TEST_SUITE_P(
    DevShm, SharedMemory,
    ::testing::Values(ShmCase{"FullAnalysis", "size=8k", 0, "plugin", "No space left on device"},
                      ShmCase{"FullReportProc", "size=8k", 0, "host", "No space left on device"},
                      ShmCase{"ReadOnlyAnalysis", "", MS_RDONLY, "plugin", "Read-only file system"},
                      ShmCase{"ReadOnlyReportProc", "", MS_RDONLY, "host", "Read-only file system"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
