// What lxhost does to the names its outputs are given: devices, FIFOs and
// standard output are written directly, regular files replaced whole with
// their mode kept, symbolic links never followed into a file, and an
// output that is the input or another output refused before any work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/process_run.h"

namespace {

// lxhost's exit status for an output that cannot be created or written.
constexpr int kOutputStatus = 3;

namespace fs = std::filesystem;

constexpr char kVictimText[] = "someone else's file\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

lxtest::ProcessResult Lxhost(const QStringList& arguments, const QString& directory) {
  return lxtest::RunProcess(LX_HOST_PATH, arguments, directory);
}

// The names in a directory, so that a test sees a temporary file left
// behind.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct OverlapCase;
void PrintTo(const OverlapCase& c, std::ostream* os);

// --- What an output name leads to ---------------------------------------------------

// The test's directory, where `target` is the output's name.
struct Place {
  std::string directory;
  std::string target;
  std::string victim;  // a file the output must not touch
};

struct TargetCase {
  const char* name;
  const char* flag;  // of lxhost decode, or "-o" and "--frames-pcap" of lxhost synth
  std::function<bool(const Place&)> make;  // false: the case cannot run here
  int exitCode;
  const char* message;  // expected in standard error ("" for none)
  std::function<void(const Place&)> check;
};

// The tests write only into device nodes of their own directory: a build
// that replaces what it writes to must not take the machine's /dev/null
// or /dev/full with it. Making them needs root; without it, lxhost cannot
// replace the machine's nodes either, so those are used.
constexpr unsigned kMemoryMajor = 1, kNullMinor = 3, kFullMinor = 7;

std::string DeviceNode(const std::string& directory, const char* name, unsigned minor) {
  const std::string path = directory + "/" + name;
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(kMemoryMajor, minor)) == 0) return path;
  return std::string("/dev/") + name;
}

bool MakeNullDevice(const Place& p) {
  return ::mknod(p.target.c_str(), S_IFCHR | 0666, makedev(kMemoryMajor, kNullMinor)) == 0;
}
bool LinkToNullDevice(const Place& p) {
  return ::symlink(DeviceNode(p.directory, "null", kNullMinor).c_str(), p.target.c_str()) == 0;
}
bool LinkToVictim(const Place& p) {
  WriteText(p.victim, kVictimText);
  return ::symlink(p.victim.c_str(), p.target.c_str()) == 0;
}
bool DanglingLink(const Place& p) { return ::symlink(p.victim.c_str(), p.target.c_str()) == 0; }
bool FileWithMode(const Place& p, mode_t mode) {
  WriteText(p.target, kVictimText);
  return ::chmod(p.target.c_str(), mode) == 0;
}
bool Nothing(const Place&) { return true; }
bool Directory(const Place& p) { return fs::create_directory(p.target); }

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

void StillNullDevice(const Place& p) {
  EXPECT_TRUE(S_ISCHR(ModeOf(p.target))) << "the device node was replaced";
}
void StillLinkToNullDevice(const Place& p) {
  EXPECT_TRUE(S_ISLNK(ModeOf(p.target)));
  EXPECT_TRUE(S_ISCHR(ModeOf(fs::read_symlink(p.target).string()))) << "the device node was replaced";
}
void VictimUntouched(const Place& p) {
  EXPECT_TRUE(S_ISLNK(ModeOf(p.target))) << "the link was replaced";
  EXPECT_EQ(ReadAll(p.victim), kVictimText) << "written through the link";
}
void NothingCreated(const Place& p) {
  EXPECT_TRUE(S_ISLNK(ModeOf(p.target)));
  EXPECT_FALSE(fs::exists(p.victim)) << "created where the link leads";
}
void ReplacedKeepingMode(const Place& p, mode_t mode) {
  EXPECT_TRUE(S_ISREG(ModeOf(p.target)));
  EXPECT_EQ(ModeOf(p.target) & 07777, mode);
  EXPECT_NE(ReadAll(p.target), kVictimText);
  EXPECT_GT(ReadAll(p.target).size(), 100u);
}
void StillDirectory(const Place& p) { EXPECT_TRUE(fs::is_directory(p.target)); }

const TargetCase kTargetCases[] = {
    {"ReportIntoCharacterDevice", "--report", MakeNullDevice, 0, "", StillNullDevice},
    {"ItemsIntoCharacterDevice", "--items", MakeNullDevice, 0, "", StillNullDevice},
    {"LabelsIntoCharacterDevice", "--labels", MakeNullDevice, 0, "", StillNullDevice},
    {"SvgIntoCharacterDevice", "--svg", MakeNullDevice, 0, "", StillNullDevice},
    {"ReportThroughLinkToNullDevice", "--report", LinkToNullDevice, 0, "", StillLinkToNullDevice},
    {"ItemsThroughLinkToAFile", "--items", LinkToVictim, kOutputStatus, "symbolic link", VictimUntouched},
    {"ReportThroughLinkToAFile", "--report", LinkToVictim, kOutputStatus, "symbolic link", VictimUntouched},
    {"LabelsThroughDanglingLink", "--labels", DanglingLink, kOutputStatus, "symbolic link", NothingCreated},
    {"ExistingFileKeepsMode0640", "--report", [](const Place& p) { return FileWithMode(p, 0640); }, 0, "",
     [](const Place& p) { ReplacedKeepingMode(p, 0640); }},
    {"ExistingFileKeepsMode0600", "--svg", [](const Place& p) { return FileWithMode(p, 0600); }, 0, "",
     [](const Place& p) { ReplacedKeepingMode(p, 0600); }},
    {"NewFileIs0644UnderUmask022", "--items", Nothing, 0, "",
     [](const Place& p) { EXPECT_EQ(ModeOf(p.target) & 07777, 0644u); }},
    {"DirectoryIsRefused", "--labels", Directory, kOutputStatus, "is a directory", StillDirectory},
    {"SynthCaptureIntoCharacterDevice", "-o", MakeNullDevice, 0, "", StillNullDevice},
    {"SynthCaptureThroughLinkToAFile", "-o", LinkToVictim, kOutputStatus, "symbolic link", VictimUntouched},
    {"SynthCaptureKeepsMode0640", "-o", [](const Place& p) { return FileWithMode(p, 0640); }, 0, "",
     [](const Place& p) { ReplacedKeepingMode(p, 0640); }},
    {"SynthFramesIntoCharacterDevice", "--frames-pcap", MakeNullDevice, 0, "", StillNullDevice},
    {"SynthFramesThroughLinkToAFile", "--frames-pcap", LinkToVictim, kOutputStatus, "symbolic link", VictimUntouched},
};

// The command line of a case: a decode of the bundled example, or a synth
// of the demo whose other output is "capture.vcd".
QStringList CommandOf(const TargetCase& c, const QString& directory) {
  const QString flag = c.flag;
  if (flag == "-o") return {"synth", "--demo", "--format", "vcd", "-o", "out"};
  if (flag == "--frames-pcap") return {"synth", "--demo", "-o", "capture.vcd", flag, "out"};
  return {"decode", "--no-progress", "--work-dir", directory, flag, "out"};
}

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class OutputTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTarget, LeavesTheNameAsItShould) {
  const TargetCase& c = GetParam();
  QTemporaryDir directory;
  const std::string dir = directory.path().toStdString();
  const Place place{dir, dir + "/out", dir + "/victim"};
  if (!c.make(place)) GTEST_SKIP() << "cannot make the target here (mknod needs root)";
  const mode_t oldMask = ::umask(022);
  const auto run = Lxhost(CommandOf(c, directory.path()), directory.path());
  ::umask(oldMask);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (*c.message) {
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  c.check(place);
  for (const std::string& name : Names(dir))
    EXPECT_TRUE(name == "out" || name == "victim" || name == "null" || name == "capture.vcd") << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputTarget, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO gets the whole output while it stays a FIFO. The test holds the
// FIFO open for reading and writing, so that nothing blocks whatever
// lxhost does with the name, and reads until lxhost has finished and the
// FIFO is drained.
TEST(OutputStream, FifoIsWrittenDirectly) {
  QTemporaryDir directory;
  const std::string fifo = directory.path().toStdString() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::atomic<bool> finished{false};
  std::future<std::string> reader = std::async(std::launch::async, [&] {
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 200) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
      } else if (finished) {
        return text;
      }
    }
  });
  const auto run = Lxhost({"decode", "--no-progress", "--no-report", "--work-dir", directory.path(), "--items", "pipe"},
                          directory.path());
  finished = true;
  const std::string text = reader.get();
  ::close(fd);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(text.rfind("position\ttime_s\tcode", 0), 0u) << text.substr(0, 80);
  EXPECT_GT(text.size(), 70'000u);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST(OutputStream, DevStdoutIsStandardOutput) {
  QTemporaryDir directory;
  const auto run = Lxhost({"decode", "--no-progress", "--no-report", "--work-dir", directory.path(), "--items",
                           "/dev/stdout"},
                          directory.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("position\ttime_s\tcode", 0), 0u) << run.out.substr(0, 80);
}

// A sigrok session is a zip archive that its library writes whole under a
// name of its own: only a regular file can take it.
TEST(OutputStream, SessionIntoADeviceIsRefused) {
  QTemporaryDir directory;
  const std::string node = directory.path().toStdString() + "/out";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(kMemoryMajor, kNullMinor)) != 0)
    GTEST_SKIP() << "mknod needs root";
  const auto run = Lxhost({"synth", "--demo", "--format", "sr", "-o", "out"}, directory.path());
  EXPECT_EQ(run.exitCode, kOutputStatus) << run.err;
  EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
  EXPECT_TRUE(S_ISCHR(ModeOf(node))) << "the device node was replaced";
}

// Writes to a device that fails them are errors, not a success.
TEST(OutputStream, FullDeviceIsAnError) {
  QTemporaryDir directory;
  const QString full = QString::fromStdString(DeviceNode(directory.path().toStdString(), "full", kFullMinor));
  for (const char* flag : {"--report", "--items", "--labels"}) {
    const auto run = Lxhost({"decode", "--no-progress", "--work-dir", directory.path(), flag, full}, QString());
    EXPECT_EQ(run.exitCode, kOutputStatus) << flag << ": " << run.err;
    EXPECT_NE(run.err.find(full.toStdString() + ": No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(S_ISCHR(ModeOf(full.toStdString()))) << "the device node was replaced";
  }
}

// --- Outputs that overlap the input or each other ------------------------------------

struct OverlapCase {
  const char* name;
  QStringList arguments;  // run in the test's directory, which holds in.vcd and in.pcap
  int exitCode;
  const char* message;
};

const OverlapCase kOverlapCases[] = {
    {"ReportOverTheCapture", {"decode", "in.vcd", "--report", "in.vcd"}, 2,
     "--report in.vcd: is the input (the capture in.vcd)"},
    {"ItemsOverTheCaptureByAnotherPath", {"decode", "in.vcd", "--items", "./sub/../in.vcd"}, 2, "is the input"},
    {"LabelsOverAHardLinkOfTheCapture", {"decode", "in.vcd", "--labels", "hard.vcd"}, 2, "is the input"},
    {"SvgOverTheCaptureThroughALink", {"decode", "alias.vcd", "--svg", "in.vcd"}, 2, "is the input"},
    {"TwoOutputsOneName", {"decode", "in.vcd", "--items", "x.txt", "--labels", "x.txt"}, 2,
     "--labels x.txt: is also the output of --items x.txt"},
    {"TwoOutputsOneFileTwoNames", {"decode", "in.vcd", "--report", "sub/../x.txt", "--svg", "x.txt"}, 2,
     "is also the output of --report"},
    {"SynthCaptureAndFramesOneName", {"synth", "--demo", "-o", "x.vcd", "--frames-pcap", "x.vcd"}, 2,
     "--frames-pcap x.vcd: is also the output of --output x.vcd"},
    {"SynthFramesOverItsInput", {"synth", "--pcap", "in.pcap", "-o", "y.vcd", "--frames-pcap", "in.pcap"}, 2,
     "--frames-pcap in.pcap: is the input"},
    {"SynthCaptureOverItsInput", {"synth", "--pcap", "in.pcap", "--format", "vcd", "-o", "in.pcap"}, 2,
     "--output in.pcap: is the input"},
    {"PlcaJsonOverTheCapture", {"plca", "in.vcd", "--json", "in.vcd"}, 2,
     "--json in.vcd: is the input (the capture in.vcd)"},
    {"PlcaSvgOverAHardLinkOfTheCapture", {"plca", "in.vcd", "--svg", "hard.vcd"}, 2, "is the input"},
    {"PlcaCsvFileThatJsonNamesToo", {"plca", "in.vcd", "--csv", "sub", "--json", "sub/../sub/nodes.csv"}, 2,
     "--csv sub/nodes.csv: is also the output of --json sub/../sub/nodes.csv"},
    {"PlcaJsonAndSvgOnStandardOutputIsFine", {"plca", "in.vcd", "--json", "-", "--svg", "-"}, 0, ""},
    {"SignalFileOverTheCapture", {"decode", "in.vcd", "--signal-file", "in.vcd"}, 2,
     "--signal-file in.vcd: is the input (the capture in.vcd)"},
    {"SignalFileThatItemsNamesToo", {"decode", "in.vcd", "--items", "x.txt", "--signal-file", "x.txt"}, 2,
     "--signal-file x.txt: is also the output of --items x.txt"},
    {"SynthAnalogLineOverItsInput", {"synth", "--pcap", "in.pcap", "--analog", "csv", "-o", "in.pcap"}, 2,
     "--output in.pcap: is the input"},
    {"SynthTruthOverItsScenario", {"synth", "--plca", "in.vcd", "-o", "y.vcd", "--truth", "in.vcd"}, 2,
     "--truth in.vcd: is the input (--plca in.vcd)"},
    {"StandardOutputTwiceIsFine", {"decode", "in.vcd", "--items", "-", "--labels", "-", "--no-report"}, 0, ""},
    {"DeviceTwiceIsFine", {"decode", "in.vcd", "--items", "null", "--svg", "null"}, 0, ""},
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class OutputOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OutputOverlap, IsRefusedBeforeAnyWork) {
  const OverlapCase& c = GetParam();
  QTemporaryDir directory;
  const std::string dir = directory.path().toStdString();
  ASSERT_EQ(Lxhost({"synth", "--demo", "-o", "in.vcd", "--frames-pcap", "in.pcap"}, directory.path()).exitCode, 0);
  fs::create_directory(dir + "/sub");
  fs::create_hard_link(dir + "/in.vcd", dir + "/hard.vcd");
  fs::create_symlink("in.vcd", dir + "/alias.vcd");
  const std::string null = DeviceNode(dir, "null", kNullMinor);
  if (null != dir + "/null") fs::create_symlink(null, dir + "/null");
  const std::string capture = ReadAll(dir + "/in.vcd");
  const std::string frames = ReadAll(dir + "/in.pcap");
  const std::vector<std::string> before = Names(dir);

  QStringList arguments = c.arguments;
  if (arguments[0] != "synth") arguments << "--work-dir" << directory.path();
  const auto run = Lxhost(arguments, directory.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_EQ(ReadAll(dir + "/in.vcd"), capture) << "the capture was overwritten";
  EXPECT_EQ(ReadAll(dir + "/in.pcap"), frames) << "the frames were overwritten";
  if (c.exitCode == 0) return;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
  EXPECT_EQ(Names(dir), before) << "something was written before the refusal";
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputOverlap, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
