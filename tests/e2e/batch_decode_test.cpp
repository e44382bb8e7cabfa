// lxhost decode with several captures: each is decoded by a child lxhost,
// its outputs are the files one run on it alone writes, a capture that
// fails does not stop the others but sets the status, outputs that are
// not directories and captures of one base name are refused before any
// work, and a signal to the parent reaches the children.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/process_run.h"

namespace {

using lxtest::ProcessResult;

// How many children the process has now.
size_t ChildCount(pid_t pid) {
  QFile children(QString("/proc/%1/task/%1/children").arg(pid));
  if (!children.open(QIODevice::ReadOnly)) return 0;
  return static_cast<size_t>(children.readAll().split(' ').count() - 1);
}

ProcessResult Lxhost(const QStringList& arguments, const QString& workingDirectory) {
  return lxtest::RunProcess(LX_HOST_PATH, arguments, workingDirectory,
                            {"LXHOST_SETTINGS=" + workingDirectory + "/no-settings.ini"});
}

// lxhost started with `ignored` ignored, as nohup (SIGHUP) or a parent that
// ignores SIGCHLD starts it; `whileRunning` gets its pid. Standard output
// and error go to `errPath`. The exit status, or -1 when it did not end
// within a minute (it is killed then).
int LxhostIgnoring(int ignored, const QStringList& arguments, const QString& workingDirectory,
                   const QString& errPath, const std::function<void(pid_t)>& whileRunning = {}) {
  std::vector<std::string> words{LX_HOST_PATH};
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string settings = "LXHOST_SETTINGS=" + (workingDirectory + "/no-settings.ini").toStdString();
  std::vector<char*> environment{settings.data()};
  for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
  environment.push_back(nullptr);
  const std::string directory = workingDirectory.toStdString();
  const std::string err = errPath.toStdString();
  const pid_t pid = fork();
  if (pid == 0) {
    signal(ignored, SIG_IGN);
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || chdir(directory.c_str()) != 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
      _exit(127);
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  if (whileRunning) whileRunning(pid);
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 600) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    QThread::msleep(100);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

QByteArray FileContent(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(missing " + path.toUtf8() + ")";
  return file.readAll();
}

// The captures (a VCD, a sigrok session and a longer VCD) and their outputs
// from runs on one capture each, to compare the batch's with.
class BatchDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    const QString d = directory_->path();
    const struct {
      const char* name;
      const char* repeat;
    } captures[] = {{"A.vcd", "1"}, {"B.sr", "2"}, {"C.vcd", "3"}};
    for (const auto& capture : captures)
      ASSERT_EQ(Lxhost({"synth", "--demo", "--repeat", capture.repeat, "-o", capture.name}, d).exitCode, 0);
    QDir(d).mkdir("single");
    for (const char* name : {"A.vcd", "B.sr", "C.vcd"}) {
      const QString base = QString(name).section('.', 0, 0);
      const ProcessResult run =
          Lxhost({"decode", name, "--report-format", "csv", "--report", "single/" + base + ".csv", "--items",
                  "single/" + base + ".items.txt", "--labels", "single/" + base + ".labels.txt", "--svg",
                  "single/" + base + ".svg", "--pcapng", "single"},
                 d);
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }
  static void TearDownTestSuite() { delete directory_; }
  static QString Path(const QString& name) { return directory_->path() + "/" + name; }
  static QTemporaryDir* directory_;
};
QTemporaryDir* BatchDecode::directory_ = nullptr;

TEST_F(BatchDecode, TwoAtATimeWriteWhatSingleRunsWrite) {
  ASSERT_TRUE(QDir(directory_->path()).mkpath("out"));
  const ProcessResult run = Lxhost({"decode", "A.vcd", "B.sr", "C.vcd", "-j", "2", "--report-format", "csv",
                                    "--report", "out", "--items", "out", "--labels", "out", "--svg", "out",
                                    "--pcapng", "out/", "--pcap", "out"},
                                   directory_->path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  for (const char* base : {"A", "B", "C"})
    for (const char* suffix : {".csv", ".items.txt", ".labels.txt", ".svg", ".pcapng"}) {
      const QString name = QString(base) + suffix;
      EXPECT_EQ(FileContent(Path("out/" + name)), FileContent(Path("single/" + name))) << name.toStdString();
    }
  for (const char* summary : {"lxhost: A.vcd: 10 frames", "lxhost: B.sr: 20 frames", "lxhost: C.vcd: 30 frames",
                              "lxhost: total: 3 captures, 3 decoded, 0 failed\n"})
    EXPECT_NE(run.err.find(summary), std::string::npos) << summary << " in\n" << run.err;
  // The PCAP files share one directory: each line names its capture and a
  // file of its own.
  std::set<std::string> pcapFiles;
  for (const char* capture : {"A.vcd", "B.sr", "C.vcd"}) {
    const std::string tail = std::string(" of ") + capture + "\n";
    const size_t end = run.err.find(tail);
    ASSERT_NE(end, std::string::npos) << tail << " in\n" << run.err;
    const size_t start = run.err.rfind("lxhost: PCAP file ", end);
    ASSERT_NE(start, std::string::npos) << run.err;
    const std::string file = run.err.substr(start + 18, end - start - 18);
    EXPECT_TRUE(QFile::exists(Path(QString::fromStdString(file)))) << file;
    pcapFiles.insert(file);
  }
  EXPECT_EQ(pcapFiles.size(), 3u) << run.err;
}

TEST_F(BatchDecode, AFailedCaptureStopsNotTheOthersButSetsTheStatus) {
  ASSERT_TRUE(QDir(directory_->path()).mkpath("partial"));
  QFile broken(Path("broken.vcd"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n#10\n1?\n");
  broken.close();
  const ProcessResult run = Lxhost({"decode", "A.vcd", "missing.vcd", "broken.vcd", "C.vcd", "--report-format",
                                    "csv", "--report", "partial", "--items", "partial"},
                                   directory_->path());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("lxhost: missing.vcd: cannot open"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("broken.vcd"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("lxhost: total: 4 captures, 2 decoded, 2 failed (missing.vcd status 1, broken.vcd status 1)"),
            std::string::npos)
      << run.err;
  for (const char* name : {"A.csv", "A.items.txt", "C.csv", "C.items.txt"})
    EXPECT_EQ(FileContent(Path(QString("partial/") + name)), FileContent(Path(QString("single/") + name))) << name;
  EXPECT_FALSE(QFile::exists(Path("partial/missing.csv")));
}

// Options end at "--": the captures after it are decoded as those before it.
TEST_F(BatchDecode, CapturesAfterTheEndOfOptions) {
  ASSERT_TRUE(QDir(directory_->path()).mkpath("after"));
  const ProcessResult run = Lxhost({"decode", "--report-format", "csv", "--report", "after", "--items", "after",
                                    "--", "A.vcd", "C.vcd"},
                                   directory_->path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("lxhost: total: 2 captures, 2 decoded, 0 failed\n"), std::string::npos) << run.err;
  for (const char* name : {"A.csv", "A.items.txt", "C.csv", "C.items.txt"})
    EXPECT_EQ(FileContent(Path(QString("after/") + name)), FileContent(Path(QString("single/") + name))) << name;
}

// Started with SIGCHLD ignored, the batch still sees its children end
// (an ignored SIGCHLD reaps them unseen and never arrives).
TEST_F(BatchDecode, EndsWhenStartedIgnoringChildren) {
  ASSERT_TRUE(QDir(directory_->path()).mkpath("reaped"));
  const int status = LxhostIgnoring(SIGCHLD, {"decode", "A.vcd", "C.vcd", "--no-report", "--items", "reaped"},
                                    directory_->path(), Path("reaped.err"));
  const QByteArray err = FileContent(Path("reaped.err"));
  EXPECT_EQ(status, 0) << err.toStdString();
  EXPECT_TRUE(err.contains("lxhost: total: 2 captures, 2 decoded, 0 failed\n")) << err.toStdString();
  for (const char* name : {"A.items.txt", "C.items.txt"})
    EXPECT_EQ(FileContent(Path(QString("reaped/") + name)), FileContent(Path(QString("single/") + name))) << name;
}

// Under nohup (SIGHUP ignored) a hangup ends neither the batch nor its
// children.
TEST_F(BatchDecode, AnIgnoredHangupStaysIgnored) {
  const QString d = directory_->path();
  ASSERT_EQ(Lxhost({"synth", "--demo", "--repeat", "1000", "-o", "H1.sr"}, d).exitCode, 0);
  ASSERT_TRUE(QFile::copy(Path("H1.sr"), Path("H2.sr")));
  ASSERT_TRUE(QDir(d).mkpath("hangup"));
  const int status = LxhostIgnoring(SIGHUP, {"decode", "H1.sr", "H2.sr", "-j", "2", "--no-report", "--items", "hangup"},
                                    d, Path("hangup.err"), [](pid_t batch) {
                                      for (int k = 0; k < 12; ++k) {
                                        QThread::msleep(25);
                                        ::kill(batch, SIGHUP);
                                      }
                                    });
  const QByteArray err = FileContent(Path("hangup.err"));
  EXPECT_EQ(status, 0) << err.toStdString();
  EXPECT_TRUE(err.contains("lxhost: total: 2 captures, 2 decoded, 0 failed\n")) << err.toStdString();
}

struct RefusedCase {
  const char* name;
  QStringList arguments;
  const char* message;
};

class BatchRefusals : public BatchDecode, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BatchRefusals, BeforeAnyWorkWithTheUsageStatus) {
  const RefusedCase& c = GetParam();
  ASSERT_TRUE(QDir(directory_->path()).mkpath("refused/sub"));
  for (const char* name : {"refused/sub/A.vcd", "refused/sub/A.items.vcd", "refused/sub/S.csv"})
    QFile::copy(Path("A.vcd"), Path(name));
  const ProcessResult run = Lxhost(QStringList{"decode"} + c.arguments, directory_->path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, std::string("lxhost: ") + c.message + "\n");
  EXPECT_EQ(QDir(Path("refused")).entryList(QDir::Files).size(), 0) << "an output was written";
}

INSTANTIATE_TEST_SUITE_P(
    , BatchRefusals,
    ::testing::Values(
        RefusedCase{"ReportFile",
                    {"A.vcd", "C.vcd", "--report", "refused/r.csv"},
                    "--report refused/r.csv: with several captures, name a directory (each capture's file is "
                    "named after it)"},
        RefusedCase{"PcapngFileAfterAGoodReportDirectory",
                    {"A.vcd", "C.vcd", "--report", "refused", "--pcapng", "refused/x.pcapng"},
                    "--pcapng refused/x.pcapng: with several captures, name a directory (each capture's file "
                    "is named after it)"},
        RefusedCase{"ItemsToStandardOutput",
                    {"A.vcd", "C.vcd", "--no-report", "--items", "-"},
                    "--items -: with several captures, name a directory (each capture's file is named after it)"},
        RefusedCase{"ReportToStandardOutput",
                    {"A.vcd", "C.vcd"},
                    "several captures: give --report DIR or --no-report (their reports would mix on standard "
                    "output)"},
        RefusedCase{"SignalToStandardOutput",
                    {"A.vcd", "C.vcd", "--report", "refused", "--signal"},
                    "several captures: give --signal-file DIR with --signal (their signal reports would mix on "
                    "standard output)"},
        RefusedCase{"SameBaseName",
                    {"A.vcd", "refused/sub/A.vcd", "--report", "refused"},
                    "refused/sub/A.vcd and A.vcd have the same base name A: their outputs would collide"},
        RefusedCase{"OutputsOfTwoCapturesCollide",
                    {"A.vcd", "refused/sub/A.items.vcd", "--report", "refused", "--items", "refused"},
                    "--report refused/A.items.txt: is also the output of --items refused/A.items.txt; give "
                    "each output a file of its own"},
        RefusedCase{"AnOutputIsACapture",
                    {"A.vcd", "refused/sub/S.csv", "--report-format", "csv", "--report", "refused/sub"},
                    "--report refused/sub/S.csv: is the input (the capture refused/sub/S.csv); an output never "
                    "replaces it"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A SIGTERM to the parent ends every child's run as it ends one run (each
// child's status is 128 + 15, whether it was reading or decoding), and the
// parent waits for them and ends with 128 + 15.
TEST_F(BatchDecode, ASignalReachesTheChildrenAndTheParentWaits) {
  const QString d = directory_->path();
  for (const char* name : {"L1.sr", "L2.sr"})
    ASSERT_EQ(Lxhost({"synth", "--demo", "--repeat", "3000", "-o", name}, d).exitCode, 0);
  ASSERT_TRUE(QDir(d).mkpath("stopped"));
  QProcess batch;
  batch.setWorkingDirectory(d);
  batch.start(LX_HOST_PATH, {"decode", "L1.sr", "L2.sr", "-j", "2", "--no-report", "--items", "stopped"});
  ASSERT_TRUE(batch.waitForStarted());
  // Signalled as soon as both children run, well before either can end its
  // decode, on however fast a machine.
  const auto parent = static_cast<pid_t>(batch.processId());
  for (int wait = 0; ChildCount(parent) < 2 && wait < 10'000; ++wait) QThread::msleep(1);
  ASSERT_EQ(ChildCount(parent), 2u);
  ::kill(parent, SIGTERM);
  ASSERT_TRUE(batch.waitForFinished(60'000));
  const std::string err = batch.readAllStandardError().toStdString();
  EXPECT_EQ(batch.exitCode(), 128 + SIGTERM) << err;
  EXPECT_NE(err.find("lxhost: interrupted by SIGTERM: 0 captures not started"), std::string::npos) << err;
  EXPECT_NE(err.find("total: 2 captures, 0 decoded, 2 failed (L1.sr status 143, L2.sr status 143)"),
            std::string::npos)
      << err;
}

}  // namespace
