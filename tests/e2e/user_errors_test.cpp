// Mistakes a user can make with lxhost decode: each gives one line on
// standard error that names the file, line or value, a non-zero status and
// nothing on standard output. A PCAP directory that cannot be used only
// turns the export off.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "tests/process_run.h"

namespace {

using lxtest::ProcessResult;

ProcessResult Lxhost(const QStringList& arguments, const QString& workingDirectory) {
  return lxtest::RunProcess(LX_HOST_PATH, arguments, workingDirectory,
                            {"LXHOST_SETTINGS=" + workingDirectory + "/no-settings.ini"});
}

void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

struct ErrorCase {
  const char* name;
  QStringList arguments;
  const char* message;  // the one line, or its start
  int status;
};

class UserErrors : public ::testing::TestWithParam<ErrorCase> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    const QString d = directory_->path();
    WriteFile(d + "/undeclared.vcd",
              "$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n#10\n1?\n");
    WriteFile(d + "/norate.vcd", "$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n#10\n1!\n");
    WriteFile(d + "/backwards.vcd",
              "$timescale 10 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#20\n0!\n#10\n1!\n");
    WriteFile(d + "/junk.xyz", "hello");
  }
  static void TearDownTestSuite() { delete directory_; }
  static QTemporaryDir* directory_;
};
QTemporaryDir* UserErrors::directory_ = nullptr;

TEST_P(UserErrors, OneClearLineAndAFailureStatus) {
  const ErrorCase& c = GetParam();
  const ProcessResult run = Lxhost(QStringList{"decode", "--no-progress"} + c.arguments, directory_->path());
  EXPECT_EQ(run.exitCode, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind(std::string("lxhost: ") + c.message, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Decode, UserErrors,
    ::testing::Values(
        ErrorCase{"MissingFile", {"missing.vcd"}, "missing.vcd: cannot open: No such file or directory", 1},
        ErrorCase{"UndeclaredIdentifier", {"undeclared.vcd"}, "undeclared.vcd:7: identifier code '?'", 1},
        ErrorCase{"TimeGoingBackwards", {"backwards.vcd"}, "backwards.vcd:6:", 1},
        ErrorCase{"NoSampleRate", {"norate.vcd"}, "norate.vcd: no $timescale and no --rate", 1},
        ErrorCase{"UnknownFormat", {"junk.xyz"}, "junk.xyz: unknown capture format", 1},
        ErrorCase{"ChannelTheCaptureLacks", {"-c", "9"}, "channel 9: the capture has channels 0 (X1), 1 (T1S)", 1},
        ErrorCase{"UnwritableReport", {"--report", "no/such/dir/r.csv"}, "cannot create the report file no/such/dir/r.csv", 3},
        ErrorCase{"UnwritableLabels", {"--labels", "no/such/dir/l.csv"}, "cannot create the labels file", 3},
        ErrorCase{"BadCursorTime", {"--cursor", "a=5xs"}, "--cursor a=5xs: '5xs' is not a time", 2},
        ErrorCase{"BadStartTime", {"--start-time", "yesterday"}, "--start-time yesterday: expected an ISO 8601", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors of the command line itself, which the option parser finds before
// any work: all of them are bad arguments, status 2.
struct CommandLineCase {
  const char* name;
  QStringList arguments;
};

class CommandLineErrors : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineErrors, EndWithTheArgumentStatus) {
  QTemporaryDir directory;
  const ProcessResult run = Lxhost(GetParam().arguments, directory.path());
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lxhost, CommandLineErrors,
    ::testing::Values(CommandLineCase{"NoSubcommand", {}},
                      CommandLineCase{"UnknownSubcommand", {"frobnicate"}},
                      CommandLineCase{"UnknownOption", {"decode", "--no-such-flag"}},
                      CommandLineCase{"OptionWithoutValue", {"decode", "--report"}},
                      CommandLineCase{"NotANumber", {"decode", "--bytes-per-row", "eight"}},
                      CommandLineCase{"SecondCapture", {"decode", "a.vcd", "b.vcd"}},
                      CommandLineCase{"SynthWithoutInput", {"synth", "-o", "x.vcd"}},
                      CommandLineCase{"SynthMissingPcap", {"synth", "--pcap", "missing.pcap", "-o", "x.vcd"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Help, ListsTheExitStatuses) {
  for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"decode", "--help"}}) {
    const ProcessResult run = Lxhost(arguments, QDir::tempPath());
    EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString();
    EXPECT_NE(run.out.find("Exit status:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bad arguments"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("something was lost"), std::string::npos) << run.out;
  }
}

TEST(PcapDirectory, ThatIsMissingTurnsTheExportOffAndDecodingGoesOn) {
  QTemporaryDir directory;
  const ProcessResult run = Lxhost({"decode", "--no-progress", "--pcap", "gone"}, directory.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("ESD OK"), std::string::npos);
  EXPECT_EQ(run.err.rfind("lxhost: warning: PCAP directory gone: No such file or directory; no PCAP file is written\n", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("10 frames (9 FCS good, 1 bad)"), std::string::npos) << run.err;
}

TEST(PcapDirectory, ThatWorksGetsTheFileAndItsPathIsShown) {
  QTemporaryDir directory;
  QDir(directory.path()).mkdir("out");
  const ProcessResult run = Lxhost({"decode", "--no-progress", "--no-report", "--pcap", "out"}, directory.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const QStringList files = QDir(directory.path() + "/out").entryList({"10BaseT1S_*.pcap"});
  ASSERT_EQ(files.size(), 1);
  EXPECT_NE(run.err.find("lxhost: PCAP file out/" + files[0].toStdString()), std::string::npos) << run.err;
  EXPECT_EQ(QDir(directory.path() + "/out").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1)
      << "spill files or their folder were left behind";
}

}  // namespace
