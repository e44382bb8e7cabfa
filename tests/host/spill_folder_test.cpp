// lxhost decode and lxhost plca with a spill folder they cannot use: another user's "Temp",
// a folder or directory it may not write, a file system that takes no more
// bytes. Each run still decodes every frame (the items stay in memory) and
// leaves no spill file behind. Run as root, lxhost runs as an unprivileged
// user (for whom permissions count) and the other user is a second one;
// otherwise lxhost runs as the test's user and the two-user rows skip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/process_run.h"

namespace {

namespace fs = std::filesystem;

// Unprivileged ids with no account behind them: setpriv needs none.
constexpr uid_t kRunner = 64101;
constexpr uid_t kOtherUser = 64102;

bool RunningAsRoot() { return ::geteuid() == 0; }
uid_t RunnerUid() { return RunningAsRoot() ? kRunner : ::geteuid(); }

void Own(const std::string& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  if (RunningAsRoot()) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
  }
}

struct SpillFolderCase {
  const char* name;
  bool needsTwoUsers;
  // Makes the work directory (and its Temp) as the case needs it.
  std::function<void(const std::string& work)> make;
  const char* fileSizeBlocks;  // ulimit -f for the run
};

const SpillFolderCase kSpillFolderCases[] = {
    {"TempOfAnotherUserInASharedDirectory", true,
     [](const std::string& work) {
       Own(work, 0, 01777);
       fs::create_directory(work + "/Temp");
       Own(work + "/Temp", kOtherUser, 0755);
     },
     "unlimited"},
    {"TempNotWritable", false,
     [](const std::string& work) {
       Own(work, RunnerUid(), 0755);
       fs::create_directory(work + "/Temp");
       Own(work + "/Temp", RunnerUid(), 0500);
     },
     "unlimited"},
    {"DirectoryNotWritable", false, [](const std::string& work) { Own(work, RunnerUid(), 0555); }, "unlimited"},
    {"FileSystemFull", false, [](const std::string& work) { Own(work, RunnerUid(), 0755); }, "0"},
};

void PrintTo(const SpillFolderCase& c, std::ostream* os) { *os << c.name; }

// Spill files anywhere below `root`.
int SpillFilesBelow(const std::string& root) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("Lx", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++n;
  }
  return n;
}

class SpillFolder : public ::testing::TestWithParam<SpillFolderCase> {};

TEST_P(SpillFolder, RunStillDecodesEveryFrame) {
  const SpillFolderCase& c = GetParam();
  if (c.needsTwoUsers && !RunningAsRoot()) GTEST_SKIP() << "two users need root to set up (setpriv)";
  QTemporaryDir base;
  const std::string root = base.path().toStdString();
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  const std::string capture = root + "/demo.vcd";
  fs::copy_file(LX_SOURCE_DIR "/examples/demo.vcd", capture);
  ::chmod(capture.c_str(), 0644);
  const std::string work = root + "/work";
  fs::create_directory(work);
  c.make(work);

  QString command = QString("trap '' XFSZ; ulimit -f %1; exec \"$@\"").arg(c.fileSizeBlocks);
  // decode says how many frames it decoded, lxhost plca how many PLCA
  // cycles it found.
  const struct {
    QStringList arguments;
    const char* done;  // what standard error (decode) or output (plca) holds
  } runs[] = {
      {{"decode", "--no-report"}, "lxhost: 10 frames (9 FCS good, 1 bad)"},
      {{"plca"}, "PLCA cycles: 9 "},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.arguments[0].toStdString());
    QStringList arguments{"-c", command, "sh"};
    if (RunningAsRoot())
      arguments << "setpriv" << QString("--reuid=%1").arg(kRunner) << QString("--regid=%1").arg(kRunner)
                << "--clear-groups";
    arguments << LX_HOST_PATH << r.arguments << QString::fromStdString(capture) << "--no-progress"
              << "--work-dir" << QString::fromStdString(work);
    const lxtest::ProcessResult run =
        lxtest::RunProcess("/bin/sh", arguments, base.path(), {"HOME=" + base.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE((run.err + run.out).find(r.done), std::string::npos) << run.err << run.out;
    EXPECT_EQ(SpillFilesBelow(root), 0);
    if (c.needsTwoUsers) {
      struct stat st {};
      ASSERT_EQ(::lstat((work + "/Temp").c_str(), &st), 0) << "the other user's folder was removed";
      EXPECT_EQ(st.st_uid, kOtherUser);
    }
  }
  ::chmod(work.c_str(), 0755);  // so that the directory can be removed
}

INSTANTIATE_TEST_SUITE_P(Folders, SpillFolder, ::testing::ValuesIn(kSpillFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
