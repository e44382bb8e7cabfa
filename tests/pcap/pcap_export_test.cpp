// Starting an export as the decode driver does: the file in the host's
// directory, the time base from the host's capture-time record or the wall
// clock, and what happens when the file cannot be opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "frame/vm_xbase_t1s.h"
#include "tests/frame/decoder_test_access.h"
#include "pcap/pcap_file_name.h"
#include "pcap/wall_clock.h"
#include "tests/pcap/pcap_file_reader.h"

namespace {

using lxtest::Bytes;
using lxtest::ReadBytes;
using lxtest::U32At;

constexpr int64_t kFixedNow = 1706745599;  // 2024-01-31 23:59:59 UTC
int64_t FixedClock() { return kFixedNow; }

class PcapExport : public ::testing::Test {
 protected:
  void SetUp() override {
    lx::ResetHostInfo();
    lx::SetWallClock(FixedClock);
    ASSERT_TRUE(dir_.isValid());
    directory_ = dir_.path().toStdString();
    lx::StoreHostMessage(lx::message::kDirectory, directory_.c_str());
    settings_.sampleRate = 100000000;
    lx::DecoderTestAccess::SetSettings(decoder_, &settings_);
  }
  void TearDown() override {
    lx::SetWallClock(nullptr);
    lx::ResetHostInfo();
  }
  QString ExpectedPath() const {
    return QString::fromStdString(lx::PcapFilePath(directory_, lx::PcapFileName(kFixedNow)));
  }
  void AnnounceCaptureTime(uint64_t periodPs, uint64_t startMs, uint64_t startUs, int64_t reference) {
    lx::CaptureTimeRecord record{};
    record.size = 88;
    record.samplePeriodPs = periodPs;
    record.startTimeMs = startMs;
    record.startTimeUs = startUs;
    record.referencePosition = reference;
    lx::StoreHostMessage(lx::message::kCaptureTime, &record);
  }

  QTemporaryDir dir_;
  std::string directory_;
  lx::SettingsRecord settings_{};
  lx::VmXBase_T1S decoder_;
};

TEST_F(PcapExport, FlagClearCreatesNoFileAndKeepsTheTimeBase) {
  EXPECT_FALSE(decoder_.startPcapExport());
  EXPECT_FALSE(lx::DecoderTestAccess::Pcap(decoder_).isOpen());
  EXPECT_EQ(lx::DecoderTestAccess::TimeBase(decoder_).baseSeconds, 0u);
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(PcapExport, OpensTheDatedFileInTheHostDirectory) {
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  EXPECT_TRUE(lx::DecoderTestAccess::Pcap(decoder_).isOpen());
  EXPECT_TRUE(lx::DecoderTestAccess::PcapExportEnabled(decoder_));
  EXPECT_EQ(lx::DecoderTestAccess::TimeBase(decoder_).baseSeconds, static_cast<uint32_t>(kFixedNow));
  EXPECT_FALSE(lx::DecoderTestAccess::TimeBase(decoder_).hostTime);
  lx::DecoderTestAccess::Pcap(decoder_).close();
  EXPECT_EQ(ReadBytes(ExpectedPath()).size(), 24u);
}

TEST_F(PcapExport, UnopenableDirectoryClearsTheExportFlag) {
  lx::StoreHostMessage(lx::message::kDirectory, (directory_ + "/missing/").c_str());
  decoder_.SetPcapExport(true);
  EXPECT_FALSE(decoder_.startPcapExport());
  EXPECT_FALSE(lx::DecoderTestAccess::PcapExportEnabled(decoder_));
  EXPECT_FALSE(lx::DecoderTestAccess::Pcap(decoder_).isOpen());
}

TEST_F(PcapExport, StartClosesAFileLeftOpen) {
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  decoder_.SetPcapExport(false);
  EXPECT_FALSE(decoder_.startPcapExport());
  EXPECT_FALSE(lx::DecoderTestAccess::Pcap(decoder_).isOpen());
}

// The name has one-second resolution. A run that finds its name taken
// takes the next free "_2", "_3" … and never opens what is there: an
// earlier run's file, or a link someone planted to a file of the user's.
struct NameCollision {
  const char* name;
  // Takes names in `directory` before the run; `victim` is outside it.
  std::function<void(const QString& directory, const QString& firstName, const QString& victim)> take;
  const char* expectedName;  // of the file the run writes
};

void PlantFile(const QString& path, const char* text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

const NameCollision kNameCollisions[] = {
    {"FreeName", [](const QString&, const QString&, const QString&) {}, "10BaseT1S_20240131_235959.pcap"},
    {"TakenByAnEarlierFile",
     [](const QString& d, const QString& first, const QString&) { PlantFile(d + "/" + first, "earlier"); },
     "10BaseT1S_20240131_235959_2.pcap"},
    {"TakenByALinkToTheUsersFile",
     [](const QString& d, const QString& first, const QString& victim) {
       PlantFile(victim, "the user's own file");
       QFile::link(victim, d + "/" + first);
     },
     "10BaseT1S_20240131_235959_2.pcap"},
    {"TakenByADanglingLink",
     [](const QString& d, const QString& first, const QString& victim) { QFile::link(victim, d + "/" + first); },
     "10BaseT1S_20240131_235959_2.pcap"},
    {"FirstTwoTaken",
     [](const QString& d, const QString& first, const QString& victim) {
       PlantFile(d + "/" + first, "earlier");
       QFile::link(victim, d + "/10BaseT1S_20240131_235959_2.pcap");
     },
     "10BaseT1S_20240131_235959_3.pcap"},
};

class PcapNameCollision : public PcapExport, public ::testing::WithParamInterface<NameCollision> {};

TEST_P(PcapNameCollision, TakesTheNextFreeNameAndLeavesTheOthers) {
  QTemporaryDir outside;
  const QString victim = outside.filePath("victim");
  const QString directory = dir_.path();
  const QString first = QString::fromStdString(lx::PcapFileName(kFixedNow));
  GetParam().take(directory, first, victim);
  const QStringList before = QDir(directory).entryList(QDir::Files | QDir::System);
  std::vector<Bytes> contents;
  for (const QString& name : before) contents.push_back(ReadBytes(directory + "/" + name));
  const Bytes victimBefore = ReadBytes(victim);

  const Bytes frame(60, 0x01);
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  ASSERT_TRUE(lx::DecoderTestAccess::Pcap(decoder_).writePacket(frame.data(), 60, 1, 0));
  lx::DecoderTestAccess::Pcap(decoder_).close();

  const QString written = directory + "/" + GetParam().expectedName;
  EXPECT_TRUE(QFileInfo(written).isFile() && !QFileInfo(written).isSymLink());
  EXPECT_EQ(ReadBytes(written).size(), 24u + 76u);
  for (size_t k = 0; k < static_cast<size_t>(before.size()); ++k)
    EXPECT_EQ(ReadBytes(directory + "/" + before[static_cast<int>(k)]), contents[k]) << before[static_cast<int>(k)].toStdString();
  EXPECT_EQ(ReadBytes(victim), victimBefore) << "written through a planted link";
  EXPECT_EQ(QFileInfo::exists(victim), !victimBefore.empty()) << "created through a planted link";
  EXPECT_EQ(QDir(directory).entryList(QDir::Files | QDir::System).size(), before.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Names, PcapNameCollision, ::testing::ValuesIn(kNameCollisions),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs in one second each keep their own frames.
TEST_F(PcapExport, RunsInOneSecondKeepTheirOwnFrames) {
  const std::vector<uint8_t> marks = {0x01, 0x02, 0x03};
  decoder_.SetPcapExport(true);
  for (uint8_t mark : marks) {
    const Bytes frame(60, mark);
    ASSERT_TRUE(decoder_.startPcapExport());
    ASSERT_TRUE(lx::DecoderTestAccess::Pcap(decoder_).writePacket(frame.data(), 60, mark, 0));
    lx::DecoderTestAccess::Pcap(decoder_).close();
  }
  for (size_t k = 0; k < marks.size(); ++k) {
    const QString name = QString::fromStdString(lx::PcapFileNameChoice(lx::PcapFileName(kFixedNow), static_cast<int>(k + 1)));
    const Bytes file = ReadBytes(dir_.filePath(name));
    ASSERT_EQ(file.size(), 24u + 76u) << name.toStdString();
    EXPECT_EQ(file[40], marks[k]);
  }
}

TEST_F(PcapExport, DestroyingTheDecoderClosesTheFile) {
  const Bytes frame(60, 0x33);
  {
    lx::VmXBase_T1S decoder;
    decoder.SetPcapExport(true);
    ASSERT_TRUE(decoder.startPcapExport());
    ASSERT_TRUE(lx::DecoderTestAccess::Pcap(decoder).writePacket(frame.data(), 60, 0, 0));
  }
  EXPECT_EQ(ReadBytes(ExpectedPath()).size(), 24u + 76u);
}

struct HostTimeCase {
  const char* name;
  uint64_t periodPs, startMs, startUs;
  int64_t reference;
  bool hostTime;
  uint64_t expectedStartUs;
};

class PcapExportHostTime : public PcapExport, public ::testing::WithParamInterface<HostTimeCase> {};

TEST_P(PcapExportHostTime, ChoosesTheStartTime) {
  const HostTimeCase& c = GetParam();
  AnnounceCaptureTime(c.periodPs, c.startMs, c.startUs, c.reference);
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  const lx::PcapTimeBase& base = lx::DecoderTestAccess::TimeBase(decoder_);
  EXPECT_EQ(base.hostTime, c.hostTime);
  EXPECT_EQ(base.hostStartUs, c.expectedStartUs);
  EXPECT_EQ(base.hostSamplePeriodPs, c.hostTime ? c.periodPs : 0);
  EXPECT_EQ(base.hostReferencePosition, c.hostTime ? c.reference : 0);
  EXPECT_EQ(base.baseSeconds, static_cast<uint32_t>(kFixedNow));
  EXPECT_EQ(base.baseMicroseconds, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Records, PcapExportHostTime,
    ::testing::Values(
        HostTimeCase{"microseconds_preferred", 10000, 5, 1700000000000000, 7, true, 1700000000000000},
        HostTimeCase{"milliseconds_when_no_microseconds", 10000, 1700000000123, 0, -3, true,
                     1700000000123000},
        HostTimeCase{"zero_period_means_wall_clock", 0, 1700000000123, 1700000000000000, 7, false, 0},
        HostTimeCase{"zero_start_times_mean_wall_clock", 10000, 0, 0, 7, false, 0}),
    [](const ::testing::TestParamInfo<HostTimeCase>& info) { return info.param.name; });

TEST_F(PcapExport, HostTimeWinsOverAnEarlierRunsWallClockAndBack) {
  AnnounceCaptureTime(10000, 0, 1700000000000000, 0);
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  uint32_t s = 1, us = 1;
  decoder_.pcapTimestamp(300000000, &s, &us);
  EXPECT_EQ(s, 1700000003u);
  EXPECT_EQ(us, 0u);

  lx::ResetHostInfo();  // the host withdraws its time: the next run is on the wall clock
  lx::StoreHostMessage(lx::message::kDirectory, directory_.c_str());
  ASSERT_TRUE(decoder_.startPcapExport());
  decoder_.pcapTimestamp(250000000, &s, &us);
  EXPECT_EQ(s, static_cast<uint32_t>(kFixedNow) + 2);
  EXPECT_EQ(us, 500000u);
}

TEST_F(PcapExport, NoSettingsOrNoRateGivesZeroEvenWithHostTime) {
  AnnounceCaptureTime(10000, 0, 1700000000000000, 0);
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  uint32_t s = 1, us = 1;
  settings_.sampleRate = 0;
  decoder_.pcapTimestamp(300000000, &s, &us);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(us, 0u);
  lx::VmXBase_T1S unbound;
  s = us = 1;
  unbound.pcapTimestamp(300000000, &s, &us);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(us, 0u);
}

// A file as the export writes it opens in tshark without a warning and
// shows the frames that went in.
TEST_F(PcapExport, TsharkReadsTheFileWithoutWarnings) {
  const QString tshark = QStandardPaths::findExecutable("tshark");
  if (tshark.isEmpty()) GTEST_SKIP() << "tshark is not installed";
  // Broadcast ARP request, padded to the 60-byte minimum.
  Bytes arp = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01,
               0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01, 0x02, 0x00,
               0x00, 0x00, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0xC0, 0xA8, 0x00, 0x02};
  arp.resize(60, 0);
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  uint32_t s = 0, us = 0;
  decoder_.pcapTimestamp(150000000, &s, &us);
  ASSERT_TRUE(lx::DecoderTestAccess::Pcap(decoder_).writePacket(arp.data(), 60, s, us));
  decoder_.pcapTimestamp(250000000, &s, &us);
  ASSERT_TRUE(lx::DecoderTestAccess::Pcap(decoder_).writePacket(arp.data(), 60, s, us));
  lx::DecoderTestAccess::Pcap(decoder_).close();

  QProcess process;
  process.start(tshark, {"-r", ExpectedPath(), "-T", "fields", "-e", "frame.len", "-e",
                         "eth.type", "-e", "arp.dst.proto_ipv4", "-e", "frame.time_epoch"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  // tshark warns about running as root; that line is about the user, not the file.
  QStringList warnings;
  for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split('\n'))
    if (!line.trimmed().isEmpty() && !line.startsWith("Running as user")) warnings << line;
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  const QStringList rows = out.trimmed().split('\n');
  ASSERT_EQ(rows.size(), 2) << out.toStdString();
  EXPECT_EQ(rows[0].split('\t').mid(0, 3), (QStringList{"60", "0x0806", "192.168.0.2"}));
  EXPECT_TRUE(rows[0].split('\t').value(3).startsWith("1706745600.5")) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].split('\t').value(3).startsWith("1706745601.5")) << rows[1].toStdString();
}

}  // namespace
