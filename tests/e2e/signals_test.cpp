// SIGTERM, SIGHUP and SIGXFSZ end a run as Ctrl-C does: lxhost decode
// writes what it decoded and leaves no spill file and no shared memory
// object; lxhost synth leaves no partial file. Both end with 128 + the
// signal's number.
//
// As root the test runs in a private mount namespace with a /dev/shm of
// its own, so that it sees every shared memory object the run leaves.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/private_shm.h"

namespace {

enum class Command {
  Decode,          // a sigrok session, read whole before the decode
  DecodeStreamed,  // a VCD, read by a reader thread while it is decoded
  Synth,
};

struct SignalCase {
  const char* name;
  int signal;
  Command command;
  // The text table keeps its rows in an unlinked spill file in the work
  // directory until the run ends.
  const char* reportFormat = "csv";
};

// A capture whose decode lasts long enough to be interrupted: about 50 M
// edges, some hundreds of milliseconds of decoding.
constexpr const char* kRepeat = "3000";
// The VCD of as long a decode: some hundreds of milliseconds of reading.
constexpr const char* kStreamedRepeat = "600";

class Signals : public ::testing::TestWithParam<SignalCase> {
 protected:
  static void SetUpTestSuite() {
    privateShm_ = lxtest::EnterPrivateMountNamespace(&whyNotPrivate_);
    if (privateShm_) shm_.emplace("size=512m");
    directory_ = new QTemporaryDir;
    QProcess synth;
    synth.start(LX_HOST_PATH, {"synth", "--demo", "--repeat", kRepeat, "-o", directory_->path() + "/long.sr"});
    synth.waitForFinished(120'000);
    synth.start(LX_HOST_PATH,
                {"synth", "--demo", "--repeat", kStreamedRepeat, "-o", directory_->path() + "/long.vcd"});
    synth.waitForFinished(120'000);
  }
  static void TearDownTestSuite() {
    delete directory_;
    shm_.reset();
  }

  static bool privateShm_;
  static std::string whyNotPrivate_;
  static std::optional<lxtest::ShmMount> shm_;
  static QTemporaryDir* directory_;
};
bool Signals::privateShm_ = false;
std::string Signals::whyNotPrivate_;
std::optional<lxtest::ShmMount> Signals::shm_;
QTemporaryDir* Signals::directory_ = nullptr;

// Waits until `ready` holds or the program ends; true when it holds.
template <typename Ready>
bool WaitFor(QProcess& process, Ready ready) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60'000) {
    if (ready()) return true;
    if (process.state() == QProcess::NotRunning) return false;
    QThread::usleep(500);
  }
  return false;
}

QStringList SpillFiles(const QString& workDirectory) {
  return QDir(workDirectory + "/Temp").entryList({"Lx*.tmp"}, QDir::Files);
}

// The files in `directory` that process `pid` holds open although they
// have no name there any more.
QStringList UnlinkedOpenFiles(qint64 pid, const QString& directory) {
  QStringList files;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const QString target = QString::fromStdString(std::filesystem::read_symlink(fd.path(), error).string());
    if (target.startsWith(directory + "/") && target.endsWith(" (deleted)")) files << target;
  }
  return files;
}

TEST_P(Signals, EndTheRunCleanly) {
  const SignalCase& c = GetParam();
  QTemporaryDir work;
  const QString w = work.path();
  QProcess process;
  QStringList arguments;
  std::function<bool()> started;
  const bool decode = c.command != Command::Synth;
  if (decode) {
    const QString capture = directory_->path() + (c.command == Command::Decode ? "/long.sr" : "/long.vcd");
    arguments = QStringList{"decode", capture, "--no-progress", "--work-dir", w,
                 "--report",  w + "/report." + c.reportFormat, "--report-format", c.reportFormat,
                 "--labels", w + "/labels.csv"};
    if (std::string(c.reportFormat) == "text") arguments << "--report-sink" << "callback";
    // The plug-in makes its spill files when the decode starts.
    started = [&] { return !SpillFiles(w).isEmpty(); };
  } else {
    arguments = QStringList{"synth", "--demo", "--repeat", "1000000", "-o", w + "/big.vcd",
                            "--frames-pcap", w + "/big.pcap"};
    // The capture is written to a temporary file beside it, ".big.vcd.XXXXXX".
    started = [&] {
      const QFileInfoList parts = QDir(w).entryInfoList({".big.vcd.*"}, QDir::Files | QDir::Hidden);
      return !parts.isEmpty() && parts.first().size() > 0;
    };
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LXHOST_SETTINGS", w + "/no-settings.ini");
  process.setProcessEnvironment(environment);
  process.start(LX_HOST_PATH, arguments);
  ASSERT_TRUE(process.waitForStarted());
  ASSERT_TRUE(WaitFor(process, started)) << "the run ended before it could be signalled: "
                                         << process.readAllStandardError().toStdString();
  const QStringList unlinked = UnlinkedOpenFiles(process.processId(), w);
  ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), c.signal), 0);
  ASSERT_TRUE(process.waitForFinished(60'000));
  const std::string err = process.readAllStandardError().toStdString();

  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
  EXPECT_EQ(process.exitCode(), 128 + c.signal) << err;
  if (decode) {
    EXPECT_NE(err.find("interrupted by"), std::string::npos) << err;
    EXPECT_TRUE(SpillFiles(w).isEmpty()) << SpillFiles(w).join(' ').toStdString();
    // What was decoded before the stop is written, each output whole.
    EXPECT_TRUE(QFileInfo(w + "/report." + c.reportFormat).size() > 0) << err;
    if (std::string(c.reportFormat) == "text") {
      EXPECT_EQ(unlinked.size(), 1) << "the text table's spill file, open without a name: "
                                    << unlinked.join(' ').toStdString();
    }
    EXPECT_TRUE(QFileInfo(w + "/labels.csv").size() > 0) << err;
  } else {
    EXPECT_FALSE(QFileInfo::exists(w + "/big.vcd"));
    EXPECT_FALSE(QFileInfo::exists(w + "/big.pcap"));
  }
  const QStringList left = QDir(w).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
  for (const QString& name : left)
    EXPECT_TRUE(name == QString("report.") + c.reportFormat || name == "labels.csv")
        << "left behind: " << name.toStdString();
  if (privateShm_) {
    EXPECT_TRUE(lxtest::ShmObjects("LxReport_").empty()) << "a report mapping was left in /dev/shm";
  } else {
    std::printf("not checked for shared memory objects left behind: %s\n", whyNotPrivate_.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lxhost, Signals,
    ::testing::Values(SignalCase{"TermDecode", SIGTERM, Command::Decode},
                      SignalCase{"HupDecode", SIGHUP, Command::Decode},
                      SignalCase{"XfszDecode", SIGXFSZ, Command::Decode},
                      SignalCase{"IntDecodeStreamed", SIGINT, Command::DecodeStreamed},
                      SignalCase{"TermDecodeStreamed", SIGTERM, Command::DecodeStreamed},
                      SignalCase{"IntDecodeTextTable", SIGINT, Command::DecodeStreamed, "text"},
                      SignalCase{"TermSynth", SIGTERM, Command::Synth},
                      SignalCase{"HupSynth", SIGHUP, Command::Synth},
                      SignalCase{"XfszSynth", SIGXFSZ, Command::Synth}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
