// lxhost decode --pcap DIR as users run it: runs that start in the same
// second each get a whole file of their own, and lxhost reads the file
// back and says when its records are not the decoded frames.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/synth/pcap_reader.h"
#include "tests/process_run.h"

namespace {

constexpr size_t kDemoFrames = 10;  // frames of the bundled example that reach their FCS

QStringList PcapFiles(const QString& directory) {
  return QDir(directory).entryList({"10BaseT1S_*.pcap"}, QDir::Files, QDir::Name);
}

// The path lxhost said it wrote, or "".
std::string AnnouncedFile(const std::string& err) {
  std::smatch match;
  static const std::regex kLine("lxhost: PCAP file (\\S+)\n");
  return std::regex_search(err, match, kLine) ? match[1].str() : "";
}

TEST(PcapOutput, RunsStartedTogetherEachWriteAWholeFile) {
  constexpr int kRuns = 8;
  QTemporaryDir directory;
  std::vector<std::future<lxtest::ProcessResult>> runs;
  for (int k = 0; k < kRuns; ++k)
    runs.push_back(std::async(std::launch::async, [&] {
      return lxtest::RunProcess(LX_HOST_PATH, {"decode", "--no-progress", "--no-report", "--pcap", directory.path()});
    }));
  for (auto& run : runs) {
    const lxtest::ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string announced = AnnouncedFile(result.err);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(announced))) << result.err;
  }
  const QStringList files = PcapFiles(directory.path());
  EXPECT_EQ(files.size(), kRuns);
  for (const QString& file : files)
    EXPECT_EQ(lxhost::synth::ReadPcapFile(directory.filePath(file).toStdString()).size(), kDemoFrames)
        << file.toStdString();
}

// Another user plants links under the names of the next seconds in a
// shared directory, pointing at a file of the user who runs lxhost there:
// the run takes a free name instead and the user's file stays as it was.
// Needs root to act as both users (setpriv with unprivileged ids).
TEST(PcapOutput, PlantedLinksOfAnotherUserAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "two users need root to set up (setpriv)";
  constexpr uid_t kRunner = 64101, kAttacker = 64102;
  constexpr int kSeconds = 10;
  QTemporaryDir base;
  const std::string root = base.path().toStdString();
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  const std::string shared = root + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = root + "/victims-notes.txt";
  { std::ofstream(victim) << "the runner's own file\n"; }
  ASSERT_EQ(::chown(victim.c_str(), kRunner, kRunner), 0);
  const std::time_t now = std::time(nullptr);
  for (int k = 0; k < kSeconds; ++k) {
    const std::time_t t = now + k;
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "10BaseT1S_%Y%m%d_%H%M%S.pcap", &local);
    const std::string link = shared + "/" + name;
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kAttacker, kAttacker), 0);
  }
  const lxtest::ProcessResult run = lxtest::RunProcess(
      "setpriv", {QString("--reuid=%1").arg(kRunner), QString("--regid=%1").arg(kRunner), "--clear-groups",
                  LX_HOST_PATH, "decode", LX_SOURCE_DIR "/examples/demo.vcd", "--no-progress", "--no-report",
                  "--pcap", QString::fromStdString(shared)},
      base.path(), {"HOME=" + base.path()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "the runner's own file\n");
  const std::string announced = AnnouncedFile(run.err);
  struct stat st {};
  ASSERT_EQ(::lstat(announced.c_str(), &st), 0) << run.err;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, kRunner);
  EXPECT_EQ(lxhost::synth::ReadPcapFile(announced).size(), kDemoFrames);
}

// The file may not grow past a limit (ulimit -f, in 512-byte blocks, with
// SIGXFSZ ignored so that the write fails instead).
struct ReadBackCase {
  const char* name;
  const char* limit;  // "unlimited" or blocks
  int exitCode;
  const char* says;
};

const ReadBackCase kReadBackCases[] = {
    {"WholeFileMatches", "unlimited", 0, ""},
    {"CutFileIsSaid", "1", 5, "is not the decoded frames: 4 records for 10 frames"},  // 5: lost data
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class PcapReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(PcapReadBack, SaysWhetherTheRecordsAreTheFrames) {
  const ReadBackCase& c = GetParam();
  QTemporaryDir directory;
  const QString command = QString("trap '' XFSZ; ulimit -f %1; exec \"$0\" decode --no-progress --no-report --pcap \"$1\"")
                              .arg(c.limit);
  const lxtest::ProcessResult run =
      lxtest::RunProcess("/bin/sh", {"-c", command, LX_HOST_PATH, directory.path()});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  const bool said = run.err.find("is not the decoded frames") != std::string::npos;
  EXPECT_EQ(said, *c.says != '\0') << run.err;
  if (*c.says) {
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  const QStringList files = PcapFiles(directory.path());
  ASSERT_EQ(files.size(), 1);
  EXPECT_NO_THROW(lxhost::synth::ReadPcapFile(directory.filePath(files[0]).toStdString())) << "half a record";
}

INSTANTIATE_TEST_SUITE_P(Limits, PcapReadBack, ::testing::ValuesIn(kReadBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
