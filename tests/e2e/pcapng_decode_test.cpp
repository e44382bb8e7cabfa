// lxhost decode --pcapng as a user runs it: tshark's view of every packet
// of the bundled example (flags, comments, FCS status, SOME/IP-SD entries
// and options, time stamps), the file named after the capture, time stamps
// from the file's time, and the errors: a full disk, an unwritable path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "tests/file_size_limit.h"
#include "tests/process_run.h"

namespace {

using lxtest::ProcessResult;

const QString kExample = LX_SOURCE_DIR "/examples/demo.vcd";

ProcessResult Lxhost(const QStringList& arguments) {
  return lxtest::RunProcess(LX_HOST_PATH, arguments, QString(), {"LXHOST_SETTINGS=/nonexistent/settings.ini"});
}

ProcessResult DecodeToPcapng(const QString& capture, const QString& target, const QStringList& more = {}) {
  return Lxhost(QStringList{"decode", capture, "--no-progress", "--no-report", "--pcapng", target} + more);
}

bool HaveTshark() { return lxtest::RunProcess("tshark", {"--version"}).exitCode == 0; }

// One line per packet, fields separated by '|'.
std::string TsharkFields(const QString& file, const QStringList& fields) {
  QStringList arguments = {"-r", file, "-o", "eth.check_fcs:TRUE", "-d", "udp.port==30490,someip",
                           "-T", "fields", "-E", "separator=|"};
  for (const QString& field : fields) arguments << "-e" << field;
  const ProcessResult run = lxtest::RunProcess("tshark", arguments);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

const QStringList kPacketFields = {"frame.time_epoch",
                                   "frame.len",
                                   "eth.fcs.status",
                                   "frame.packet_flags_crc_error",
                                   "frame.packet_flags_symbol_error",
                                   "frame.packet_flags_preamble_error",
                                   "frame.packet_flags_start_frame_delimiter_error",
                                   "frame.packet_flags_packet_too_short_error",
                                   "frame.comment",
                                   "someipsd.entry.type",
                                   "someipsd.entry.serviceid",
                                   "someipsd.entry.instanceid",
                                   "someipsd.entry.eventgroupid",
                                   "someipsd.option.type",
                                   "someipsd.option.ipv4address",
                                   "someipsd.option.port"};

// The bundled example from 2026-01-01T00:00:00Z: the frame with the wrong
// FCS, the one ended by ESDERR, the one ended by ESDBRS and the one cut by
// code group 0x19 carry flags and comments; the four SD messages show their
// entries and options.
constexpr char kFieldsBeforeEsdErr[] =
    "1767225600.000009800|64|1|0|0|0|0|0||||||||\n"
    "1767225600.000077800|102|1|0|0|0|0|0||0x01|0x1234|0x0001||4|10.0.0.1|30501\n"
    "1767225600.000170800|90|1|0|0|0|0|0||0x00|0x1234|0xffff||||\n"
    "1767225600.000262800|102|1|0|0|0|0|0||0x06|0x1234|0x0001|0x0001|4|10.0.0.3|30502\n"
    "1767225600.000358000|90|1|0|0|0|0|0||0x07|0x1234|0x0001|0x0001|||\n"
    "1767225600.000441400|66|1|0|0|0|0|0||||||||\n"
    "1767225600.000507800|66|1|0|0|0|0|0||||||||\n"
    "1767225600.000575200|82|1|0|0|0|0|0||||||||\n"
    "1767225600.000651200|64|0|1|0|0|0|0|FCS mismatch: received 0x556136FC, computed 0xAA9EC903|||||||\n";
// The frame ended by ESDERR: its bytes, listed plainly, are a packet.
constexpr char kEsdErrFields[] =
    "1767225600.000710600|64|1|0|1|0|0|0|ended by ESDERR: the sender flagged an error|||||||\n";
constexpr char kFieldsAfterEsdErr[] =
    "1767225600.000773200|64|1|0|0|0|0|1|ESDBRS after 64 bytes|||||||\n"
    "1767225600.000837600|18|0|1|1|0|0|1|code group 0x19 not in the table after byte 18,"
    "FCS mismatch: received 0x00080100, computed 0x37ECD88E|||||||\n"
    "1767225600.000868400|64|1|0|0|0|0|0||||||||\n";

TEST(PcapngDecode, TsharkShowsEveryPacketOfTheBundledExampleWithItsFlagsAndComments) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  QTemporaryDir directory;
  const ProcessResult run =
      DecodeToPcapng(kExample, directory.path(), {"--start-time", "2026-01-01T00:00:00Z"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QString file = directory.filePath("demo.pcapng");  // named after the capture
  // The ESDERR frame's bytes are a packet too: no frame ended before its
  // first byte.
  EXPECT_NE(run.err.find("pcapng file " + file.toStdString() + ": 13 packets, 4 with errors (flags and a comment on "
                         "each); 0 frame(s) ended before any byte was received"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Every SOME/IP-SD entry and option is there"), std::string::npos) << run.err;
  EXPECT_EQ(TsharkFields(file, kPacketFields), std::string(kFieldsBeforeEsdErr) + kEsdErrFields + kFieldsAfterEsdErr);
  const std::string interface = TsharkFields(file, {"frame.interface_name", "frame.interface_description"});
  EXPECT_EQ(interface.substr(0, interface.find('\n')),
            "demo.vcd|10BASE-T1S on channel 1 (T1S) of demo.vcd, sampled at 100 MS/s");
}

TEST(PcapngDecode, WithoutAStartTimePacketTimesCountFromTheCaptureFilesTime) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  QTemporaryDir directory;
  const QString capture = directory.filePath("line.vcd");
  ASSERT_TRUE(QFile::copy(kExample, capture));
  const utimbuf times{1'700'000'000, 1'700'000'000};
  ASSERT_EQ(utime(capture.toLocal8Bit().constData(), &times), 0);
  const QString file = directory.filePath("out.pcapng");
  const ProcessResult run = DecodeToPcapng(capture, file);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string times_ = TsharkFields(file, {"frame.time_epoch"});
  EXPECT_EQ(times_.substr(0, times_.find('\n')), "1700000000.000009800");
}

struct FullDiskCase {
  const char* name;
  const char* repeat;  // times the example
  rlim_t limit;        // bytes a file may have
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class PcapngFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(PcapngFullDisk, IsAClearErrorAndLeavesNoHalfFile) {
  const FullDiskCase& c = GetParam();
  QTemporaryDir directory;
  const QString capture = directory.filePath("demo.vcd");
  ASSERT_EQ(Lxhost({"synth", "--demo", "--repeat", c.repeat, "-o", capture}).exitCode, 0);
  const QString out = directory.filePath("out");
  ASSERT_TRUE(QDir().mkdir(out));
  const QString file = out + "/demo.pcapng";
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  ProcessResult run;
  {
    // The host store keeps the items in memory, so only the pcapng file
    // meets the limit.
    lxtest::FileSizeLimit limit(c.limit);
    ASSERT_TRUE(limit.Active());
    run = DecodeToPcapng(capture, out, {"--store", "host", "--work-dir", directory.path()});
  }
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("cannot write the pcapng file " + file.toStdString()), std::string::npos) << run.err;
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"demo.pcapng"});
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old") << "the file that was there stays as it was";
}

// The pcapng of 10 examples (16 kB) is smaller than a Qt file's write
// buffer, so the short write happens when the buffer is flushed; that of
// 40 (65 kB) is written past the buffer.
INSTANTIATE_TEST_SUITE_P(Sizes, PcapngFullDisk,
                         ::testing::Values(FullDiskCase{"flushed_from_the_write_buffer", "10", 8192},
                                           FullDiskCase{"written_past_the_write_buffer", "40", 32768}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PcapngDecode, ReplacingAFileKeepsItsMode) {
  QTemporaryDir directory;
  const QString file = directory.filePath("out.pcapng");
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  ASSERT_EQ(chmod(file.toLocal8Bit().constData(), 0640), 0);
  const ProcessResult run = DecodeToPcapng(kExample, file, {"--work-dir", directory.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(stat(file.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_GT(st.st_size, 1000);
}

TEST(PcapngDecode, ALinkToAFileIsNotWrittenThrough) {
  QTemporaryDir directory;
  const QString target = directory.filePath("elsewhere.txt");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep");
  }
  const QString link = directory.filePath("out.pcapng");
  ASSERT_TRUE(QFile::link(target, link));
  const ProcessResult run = DecodeToPcapng(kExample, link, {"--work-dir", directory.path()});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("pcapng file " + link.toStdString()), std::string::npos) << run.err;
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

struct UnwritableCase {
  const char* name;
  const char* target;  // {dir}: the test's directory
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class PcapngUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(PcapngUnwritable, IsAClearErrorNamingThePath) {
  QTemporaryDir directory;
  QFile plain(directory.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString target = QString(GetParam().target).replace("{dir}", directory.path());
  const ProcessResult run = DecodeToPcapng(kExample, target, {"--work-dir", directory.path()});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("cannot create the pcapng file " + target.toStdString()), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("frames ("), std::string::npos) << "refused before the decode: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Paths, PcapngUnwritable,
                         ::testing::Values(UnwritableCase{"missing_directory", "{dir}/missing/out.pcapng"},
                                           UnwritableCase{"parent_is_a_file", "{dir}/plain/out.pcapng"}),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
