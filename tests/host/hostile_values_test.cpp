// lxhost run with values that it used to accept and then do wrong with, and
// with captures whose names and sizes are hostile: each run ends with one
// clear line and the status of its error kind, or with the right result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "host/error.h"
#include "tests/address_limit.h"
#include "tests/process_run.h"

#if defined(__has_feature)
#define LX_HAS_ADDRESS_SANITIZER __has_feature(address_sanitizer)
#else
#define LX_HAS_ADDRESS_SANITIZER 0
#endif

namespace {

using lxhost::ErrorKind;
using lxtest::ProcessResult;

ProcessResult Lxhost(const QStringList& arguments) { return lxtest::RunProcess(LX_HOST_PATH, arguments); }

// A VCD whose two channels carry the names given, the first with edges.
std::string TwoChannelVcd(const std::string& first, const std::string& second) {
  return "$timescale 10 ns $end\n$var wire 1 ! " + first + " $end\n$var wire 1 \" " + second +
         " $end\n$enddefinitions $end\n#0 0! 0\"\n#5 1!\n#9 0!\n#20\n";
}

class HostileRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    demo_ = directory_->path() + "/demo.vcd";
    ASSERT_EQ(Lxhost({"synth", "--demo", "-o", demo_}).exitCode, 0);
    Write("markers.ini", "[decoder]\nchannel=0\noption1=0xF0040000\noption2=0x09651CDA\noption3=0\n");
    Write("rows.ini", "[decoder]\nchannel=0\noption1=0x00041800\noption2=0x09651CDA\noption3=0\n");
    std::string noise(256, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 167 + 13) & 0xFF);
    Write("noise.ini", noise);
    mkfifo((directory_->path() + "/frames.pcap").toLocal8Bit().constData(), 0600);
  }
  static void TearDownTestSuite() { delete directory_; }

  static QString Write(const QString& name, const std::string& content) {
    const QString path = directory_->path() + "/" + name;
    std::ofstream(path.toStdString(), std::ios::binary) << content;
    return path;
  }

  static QTemporaryDir* directory_;
  static QString demo_;
};

QTemporaryDir* HostileRuns::directory_ = nullptr;
QString HostileRuns::demo_;

struct ValueCase {
  const char* name;
  QStringList arguments;  // "DEMO" stands for the demo capture
  ErrorKind kind;
  std::string message;  // a part of standard error
};

const ValueCase kValues[] = {
    {"RateOfAHalfPicosecondPeriod", {"decode", "DEMO", "--rate", "400000000000"}, ErrorKind::Capture,
     "sample rate 400000000000 Hz: the decoder counts time in whole picoseconds per sample, and 2.5 ps becomes 2 ps"},
    {"RateOfATwoThirdsPicosecondPeriod", {"decode", "DEMO", "--rate", "600000000000"}, ErrorKind::Capture,
     "1.67 ps becomes 1 ps, 40% short"},
    {"RateAboveATeraSample", {"decode", "DEMO", "--rate", "10000000000000"}, ErrorKind::Capture,
     "sample rate 10000000000000 Hz: above 10^12 samples per second"},
    {"RateBeyondSixtyFourBits", {"decode", "DEMO", "--rate", "99999999999999999999"}, ErrorKind::Usage,
     "--rate 99999999999999999999: expected a whole number from 1 to 9223372036854775807"},
    {"NoBytesPerRow", {"decode", "DEMO", "--bytes-per-row", "0"}, ErrorKind::Usage,
     "--bytes-per-row 0: expected 8, 16 or 32"},
    {"NegativeDataLimit", {"decode", "DEMO", "--data-limit", "-1"}, ErrorKind::Usage,
     "--data-limit -1: expected 0..2047 bytes"},
    {"StartTimeBefore1970", {"decode", "DEMO", "--start-time", "1969-12-31T23:59:59Z"}, ErrorKind::Usage,
     "--start-time 1969-12-31T23:59:59Z: PCAP time stamps hold 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z"},
    {"StartTimeIn1900", {"decode", "DEMO", "--start-time", "1900-01-01T00:00:00Z"}, ErrorKind::Usage,
     "--start-time 1900-01-01T00:00:00Z: PCAP time stamps hold"},
    {"StartTimePast32BitSeconds", {"decode", "DEMO", "--start-time", "2106-02-07T06:28:16Z"}, ErrorKind::Usage,
     "--start-time 2106-02-07T06:28:16Z: PCAP time stamps hold"},
    {"SettingsWithAStartMarkerBeyondTheMarkers", {"decode", "DEMO", "--settings", "DIR/markers.ini"},
     ErrorKind::FileFormat, "markers.ini: option1=0xF0040000: start marker 15 is not 0..6 (head, trigger, a..e)"},
    {"SettingsWithABytesPerRowCodeBeyondTheChoices", {"decode", "DEMO", "--settings", "DIR/rows.ini"},
     ErrorKind::FileFormat, "rows.ini: option1=0x00041800: bytes-per-row code 3 is not 0..2"},
    {"SettingsOfRandomBytes", {"decode", "DEMO", "--settings", "DIR/noise.ini"}, ErrorKind::FileFormat,
     "noise.ini is not an INI text file"},
    {"PlcaRateBeyondSixtyFourBits", {"plca", "DEMO", "--rate", "99999999999999999999"}, ErrorKind::Usage,
     "--rate 99999999999999999999: expected a whole number from 1 to 9223372036854775807"},
    {"PlcaRateOfAHalfPicosecondPeriod", {"plca", "DEMO", "--rate", "400000000000"}, ErrorKind::Capture,
     "2.5 ps becomes 2 ps"},
    {"PlcaNoBytesPerRow", {"plca", "DEMO", "--bytes-per-row", "0"}, ErrorKind::Usage,
     "--bytes-per-row 0: expected 8, 16 or 32"},
    {"PlcaNegativeDataLimit", {"plca", "DEMO", "--data-limit", "-1"}, ErrorKind::Usage,
     "--data-limit -1: expected 0..2047 bytes"},
    {"PlcaStartTimeBefore1970", {"plca", "DEMO", "--start-time", "1969-12-31T23:59:59Z"}, ErrorKind::Usage,
     "--start-time 1969-12-31T23:59:59Z: PCAP time stamps hold"},
    {"PlcaSettingsWithAStartMarkerBeyondTheMarkers", {"plca", "DEMO", "--settings", "DIR/markers.ini"},
     ErrorKind::FileFormat, "markers.ini: option1=0xF0040000: start marker 15 is not 0..6"},
    {"PlcaSettingsOfRandomBytes", {"plca", "DEMO", "--settings", "DIR/noise.ini"}, ErrorKind::FileFormat,
     "noise.ini is not an INI text file"},
    {"SynthFromAFifo", {"synth", "--pcap", "DIR/frames.pcap", "-o", "OUT"}, ErrorKind::FileOpen,
     "frames.pcap: a FIFO, not a regular file: lxhost reads a PCAP file only from a regular file"},
    {"SynthRateBeyondSixtyThreeBits", {"synth", "--demo", "-o", "OUT", "--rate", "99999999999G"}, ErrorKind::Usage,
     "--rate 99999999999G: expected a sample rate below 2^63 Hz"},
};

class RefusedValues : public HostileRuns, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RefusedValues, WithOneLineAndTheStatusOfTheirKind) {
  const ValueCase& c = GetParam();
  QStringList arguments = c.arguments;
  arguments.replaceInStrings("DEMO", demo_);
  arguments.replaceInStrings("OUT", directory_->path() + "/out.vcd");
  arguments.replaceInStrings("DIR", directory_->path());
  if (arguments[0] == "decode") arguments << "--no-report";
  if (arguments[0] != "synth") arguments << "--no-progress";
  const ProcessResult run = Lxhost(arguments);
  EXPECT_EQ(run.exitCode, lxhost::ExitStatus(c.kind)) << run.err;
  EXPECT_EQ(run.err.substr(0, 8), "lxhost: ") << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedValues, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate whose period is a few percent from whole picoseconds (80 GS/s:
// 12.5 ps timed as 12) still decodes every frame of the demo bus.
TEST_F(HostileRuns, RateTimedAFewPercentShortStillDecodes) {
  const QString fast = directory_->path() + "/demo80g.vcd";
  ASSERT_EQ(Lxhost({"synth", "--demo", "--rate", "80G", "-o", fast}).exitCode, 0);
  const ProcessResult run = Lxhost({"decode", fast, "--rate", "80000000000", "--no-report", "--no-progress"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("lxhost: 10 frames (9 FCS good, 1 bad)"), std::string::npos) << run.err;
  QFile::remove(fast);
}

// A VCD of 24 million "#1" lines (72 MB): the times repeat, so the capture
// has one run, yet the reader used to reserve a run for each (576 MB) and
// failed under a limit that the file and its runs fit in. Streamed (also
// with the SVG, which re-reads its window) the decode fits under a limit
// too small for the whole read; read whole (a comment after the last time
// makes the reader take the file whole) it fits under a larger one, and
// under the small one the line names the sample position reached.
TEST_F(HostileRuns, RepeatedTimesDoNotReserveARunEach) {
#if defined(__SANITIZE_ADDRESS__) || LX_HAS_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
  std::string text = "$timescale 10 ns $end\n$var wire 1 ! T1S $end\n$enddefinitions $end\n#0 1!\n";
  const std::string repeated = "#1\n";
  text.reserve(text.size() + 24'000'000 * repeated.size());
  for (int i = 0; i < 24'000'000; ++i) text += repeated;
  const QString vcd = Write("repeated.vcd", text);
  text = std::string();
  const auto underLimit = [&](int kib, QStringList flags) {
    return lxtest::RunLxhostUnderAddressLimit(kib, QStringList{"decode", vcd, "--no-report", "--no-progress"} + flags);
  };
  // The streamed decode takes about 210 MB of address space, 255 MB with the
  // SVG, the whole read about 550 MB: each limit is far from them.
  const ProcessResult streamed = underLimit(350'000, {});
  EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
  const ProcessResult streamedSvg = underLimit(350'000, {"--svg", directory_->path() + "/wave.svg"});
  EXPECT_EQ(streamedSvg.exitCode, 0) << streamedSvg.err;

  QFile file(vcd);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("$comment read whole $end\n");
  file.close();
  const ProcessResult fits = underLimit(700'000, {});
  EXPECT_EQ(fits.exitCode, 0) << fits.err;
  const ProcessResult tight = underLimit(350'000, {});
  EXPECT_EQ(tight.exitCode, lxhost::ExitStatus(ErrorKind::Capture)) << tight.err;
  EXPECT_NE(tight.err.find("repeated.vcd: out of memory after reading up to sample position "), std::string::npos)
      << tight.err;
  QFile::remove(vcd);
}

// Names of bytes that are not UTF-8 would reach Qt and the plug-in as
// other names (U+FFFD for each such byte): they are refused before any work,
// and nothing is left behind. The shell passes the bytes as they are.
TEST_F(HostileRuns, NamesThatAreNotUtf8AreRefusedBeforeAnyWork) {
  const std::pair<const char*, const char*> runs[] = {
      {"decode", "--report"}, {"decode", "--items"},    {"decode", "--svg"},      {"decode", "--pcap"},
      {"decode", "--pcapng"}, {"decode", "--work-dir"}, {"decode", "--settings"}, {"decode", "--signal-file"},
      {"plca", "--json"},     {"plca", "--svg"},        {"plca", "--csv"},        {"plca", "--work-dir"},
      {"plca", "--settings"},
  };
  for (const auto& [command, flag] : runs) {
    SCOPED_TRACE(std::string(command) + " " + flag);
    const QString inside = directory_->path() + "/utf8";
    ASSERT_TRUE(QDir().mkpath(inside));
    const ProcessResult run = lxtest::RunProcess(
        "/bin/sh", {"-c", "name=\"$3/$(printf 'r\\376')\"; mkdir -p \"$3/$(printf 'd\\377')\"; "
                          "[ \"$2\" = --pcap ] || [ \"$2\" = --work-dir ] && name=\"$3/$(printf 'd\\377')\"; "
                          "exec \"$0\" \"$4\" \"$1\" --no-progress \"$2\" \"$name\"",
                    LX_HOST_PATH, demo_, flag, inside, command});
    EXPECT_EQ(run.exitCode, lxhost::ExitStatus(ErrorKind::Usage)) << run.err;
    EXPECT_NE(run.err.find(std::string("lxhost: ") + flag + " "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": the name is not UTF-8"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Only the folder the shell made: no output, no Temp inside it.
    const std::filesystem::path folder = inside.toStdString();
    const auto entries = std::distance(std::filesystem::recursive_directory_iterator(folder),
                                       std::filesystem::recursive_directory_iterator());
    EXPECT_EQ(entries, 1);
    std::filesystem::remove_all(folder);
  }
}

// Writes to a full file system (a 16 KiB tmpfs, mounted in a user and mount
// namespace of its own) name the system's reason; QSaveFile alone said
// "Unknown error" for a commit that failed.
TEST_F(HostileRuns, AFullFileSystemIsNamedAsSuch) {
  const QString full = directory_->path() + "/full";
  ASSERT_TRUE(QDir().mkpath(full));
  const auto inFullFolder = [&](const QString& command) {
    return lxtest::RunProcess("unshare", {"-rm", "sh", "-c",
                                          "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99; cd \"$1\"; " + command,
                                          "sh", full});
  };
  if (inFullFolder("true").exitCode != 0) GTEST_SKIP() << "no user namespace with a tmpfs mount here";
  const QString lxhost = QString("\"%1\" ").arg(LX_HOST_PATH);
  const struct {
    const char* name;
    QString command;
    std::string message;
  } cases[] = {
      {"ItemListing", lxhost + "decode \"" + demo_ + "\" --no-report --no-progress --items items.txt",
       "lxhost: cannot write the item listing items.txt: No space left on device"},
      {"SynthVcd", lxhost + "synth --demo -o out.vcd", "lxhost: cannot write the VCD file out.vcd: No space left on device"},
      {"SynthSession", lxhost + "synth --demo -o out.sr",
       "lxhost: cannot write the samples of the session file out.sr: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = inFullFolder(c.command);
    EXPECT_EQ(run.exitCode, lxhost::ExitStatus(ErrorKind::FileWrite)) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Unknown error"), std::string::npos) << run.err;
  }
}

// Whether `path` holds well-formed XML, and the parser's complaint if not.
std::string XmlProblem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "cannot open " + path.toStdString();
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) xml.readNext();
  return xml.hasError() ? xml.errorString().toStdString() : "";
}

struct NameCase {
  const char* name;
  std::string channel;  // the first channel's name in the VCD
  std::string shown;    // how a message shows it
};

const NameCase kNames[] = {
    {"EscapeSequence", "\x1b[2Jred", "\\x1b[2Jred"},
    {"ControlCharacter", "a\x01" "b", "a\\x01b"},
    {"NulByte", std::string("a\0b", 3), "a\\x00b"},
    {"NotUtf8", "caf\xe9", "caf\\xe9"},
    {"C1Control", "x\xc2\x9b" "1m", "x\\xc2\\x9b1m"},
    {"MarkupCharacters", "<a&b>", "<a&b>"},
    {"Utf8", "K\xc3\xa4" "fer", "K\xc3\xa4" "fer"},
};

class HostileNames : public HostileRuns, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HostileNames, ArePrintedEscapedAndKeepTheSvgValid) {
  const NameCase& c = GetParam();
  const QString vcd = Write("names.vcd", TwoChannelVcd(c.channel, "other"));
  // Without --channel the message lists the channels, in full.
  const ProcessResult listed = Lxhost({"decode", vcd, "--no-report", "--no-progress"});
  EXPECT_EQ(listed.exitCode, lxhost::ExitStatus(ErrorKind::Usage)) << listed.err;
  EXPECT_NE(listed.err.find("0 (" + c.shown + "), 1 (other): choose"), std::string::npos) << listed.err;
  for (const char byte : listed.err) EXPECT_FALSE(byte == '\x1b' || byte == '\0' || byte == '\x01');

  const QString svg = directory_->path() + "/names.svg";
  const ProcessResult drawn = Lxhost({"decode", vcd, "-c", "0", "--no-report", "--no-progress", "--svg", svg});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  EXPECT_EQ(XmlProblem(svg), "");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

// A window one sample wide, far from time 0: the axis ticks used to be
// added up in steps smaller than the times' precision, for ever.
TEST_F(HostileRuns, SvgOfATinyWindowFarFromTheStartEnds) {
  for (const char* window : {"1000000000000000:1000000000000001", "9223372036854775000:9223372036854775806"}) {
    SCOPED_TRACE(window);
    const QString svg = directory_->path() + "/far.svg";
    const ProcessResult run =
        Lxhost({"decode", demo_, "--no-report", "--no-progress", "--svg", svg, "--window", window});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_LT(QFile(svg).size(), 64 * 1024);
  }
}

// A session of alternating samples: few bytes in the archive, a run per
// sample in memory. Under an address-space limit the read fails with a line
// that says how far it came and what to raise, not with "std::bad_alloc".
TEST_F(HostileRuns, OutOfMemorySaysHowFarTheReadCameAndWhatToRaise) {
#if defined(__SANITIZE_ADDRESS__) || LX_HAS_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
  const std::string metadata =
      "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=1\n"
      "samplerate=100000000\ntotal analog=0\nprobe1=T1S\nunitsize=1\n";
  std::string samples(std::size_t{64} << 20, '\0');
  for (std::size_t i = 1; i < samples.size(); i += 2) samples[i] = '\1';
  const QString session = directory_->path() + "/alternating.sr";
  int error = 0;
  zip_t* archive = zip_open(session.toStdString().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_file_add(archive, "version", zip_source_buffer(archive, "2", 1, 0), 0);
  zip_file_add(archive, "metadata", zip_source_buffer(archive, metadata.data(), metadata.size(), 0), 0);
  zip_file_add(archive, "logic-1-1", zip_source_buffer(archive, samples.data(), samples.size(), 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
  samples = std::string();

  // Streamed, the 64 Mi runs pass through a bounded window and decode.
  const ProcessResult streamed =
      lxtest::RunLxhostUnderAddressLimit(1'000'000, {"decode", session, "--no-report", "--no-progress"});
  EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
  // The SVG's window, without a frame, is the whole capture, which it reads
  // again from the file: 64 Mi runs need 1.5 GB, and the limit leaves room
  // for the program itself.
  const ProcessResult run = lxtest::RunLxhostUnderAddressLimit(
      1'000'000, {"decode", session, "--no-report", "--no-progress", "--svg", session + ".svg"});
  EXPECT_EQ(run.exitCode, lxhost::ExitStatus(ErrorKind::Capture)) << run.err;
  EXPECT_NE(run.err.find("lxhost: " + session.toStdString() + ": out of memory after "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("runs of constant samples held"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("raise the memory limit (ulimit -v)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
}

}  // namespace
