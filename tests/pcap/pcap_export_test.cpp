// Starting an export as the decode driver does: the file in the host's
// directory, the time base from the host's capture-time record or the wall
// clock, and what happens when the file cannot be opened. Frames reach the
// file through decode runs of synthesized captures; the time base shows in
// the decoder's timestamps once a run has bound its settings record.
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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/module_state.h"
#include "frame/vm_xbase_t1s.h"
#include "host/synth/synthesizer.h"
#include "pcap/pcap_file_name.h"
#include "pcap/pcap_time_base.h"
#include "pcap/wall_clock.h"
#include "tests/decoder/decode_harness.h"
#include "tests/pcap/pcap_file_reader.h"
#include "tests/process_holds.h"

namespace {

using lxtest::Bytes;
using lxtest::ReadBytes;
using lxtest::U32At;

constexpr int64_t kFixedNow = 1706745599;  // 2024-01-31 23:59:59 UTC
int64_t FixedClock() { return kFixedNow; }

constexpr int64_t kRate = 100000000;
constexpr int64_t kPicosecondsPerSecond = 1'000'000'000'000;

// A frame of 60 bytes, each `mark`: its PCAP record is 76 bytes.
Bytes MarkedFrame(uint8_t mark) { return Bytes(60, mark); }

// The frames sent one by one without PLCA: the first after `leadInPs`, each
// next one `gapPs` after the end of the one before.
lxhost::Capture FramesCapture(const std::vector<Bytes>& bytes, int64_t leadInPs = 2'000'000,
                              int64_t gapPs = 1'000'000) {
  std::vector<lxhost::synth::Frame> frames(bytes.size());
  for (size_t k = 0; k < bytes.size(); ++k) frames[k].bytes = bytes[k];
  lxhost::synth::SynthOptions options;
  options.timing.sampleRate = kRate;
  options.plca.enabled = false;
  options.leadInPs = leadInPs;
  options.silencePs = gapPs;
  return lxhost::synth::SynthesizeCapture(frames, options);
}

using Stamp = std::pair<uint32_t, uint32_t>;  // seconds, microseconds

Stamp StampAt(const lx::VmXBase_T1S& decoder, int64_t position) {
  Stamp t{1, 1};
  decoder.pcapTimestamp(position, &t.first, &t.second);
  return t;
}

class PcapExport : public ::testing::Test {
 protected:
  void SetUp() override {
    lx::ResetHostInfo();
    lx::SetWallClock(FixedClock);
    ASSERT_TRUE(dir_.isValid());
    directory_ = dir_.path().toStdString();
    lx::StoreHostMessage(lx::message::kDirectory, directory_.c_str());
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
  // One decode run of `capture` on decoder_ through the decode driver, the
  // export flag as given; the run's settings record stays bound.
  void Decode(lxhost::Capture capture, bool exportPcap = true) {
    harness_.reset();
    harness_ = std::make_unique<lx::testing::DecodeHarness>(std::move(capture));
    harness_->Settings().option3 = exportPcap ? lx::option3::kExportPcap : 0;
    ASSERT_TRUE(decoder_.RunDecode(&harness_->Settings()));
  }
  // A run over a capture without frames: it binds the settings record and
  // starts the export.
  void DecodeNothing() { Decode(lx::testing::EdgeCapture({}, 1000)); }

  QTemporaryDir dir_;
  std::string directory_;
  std::unique_ptr<lx::testing::DecodeHarness> harness_;
  lx::VmXBase_T1S decoder_;
};

TEST_F(PcapExport, FlagClearCreatesNoFileAndKeepsTheTimeBase) {
  Decode(FramesCapture({MarkedFrame(1)}), false);
  EXPECT_FALSE(decoder_.startPcapExport());
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
  // The time base is still the unset one: one second into the range is 1 s.
  EXPECT_EQ(StampAt(decoder_, kRate), (Stamp{1, 0}));
}

TEST_F(PcapExport, OpensTheDatedFileInTheHostDirectory) {
  const Bytes frame = MarkedFrame(0x5A);
  Decode(FramesCapture({frame}));
  const Bytes file = ReadBytes(ExpectedPath());
  ASSERT_EQ(lxtest::PcapRecordCount(file), 1);
  EXPECT_EQ(Bytes(file.begin() + 40, file.end()), frame);
  // On the wall clock of the start: the frame lies in the range's first second.
  EXPECT_EQ(U32At(file, 24), static_cast<uint32_t>(kFixedNow));
  EXPECT_FALSE(lxtest::ProcessHolds(ExpectedPath().toStdString())) << "the run left its file open";
}

TEST_F(PcapExport, UnopenableDirectoryClearsTheExportFlag) {
  lx::StoreHostMessage(lx::message::kDirectory, (directory_ + "/missing/").c_str());
  decoder_.SetPcapExport(true);
  EXPECT_FALSE(decoder_.startPcapExport());
  // With the directory back, the cleared flag still keeps a start from opening a file.
  lx::StoreHostMessage(lx::message::kDirectory, directory_.c_str());
  EXPECT_FALSE(decoder_.startPcapExport());
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(PcapExport, StartClosesAFileLeftOpen) {
  decoder_.SetPcapExport(true);
  ASSERT_TRUE(decoder_.startPcapExport());
  ASSERT_TRUE(lxtest::ProcessHolds(ExpectedPath().toStdString()));
  decoder_.SetPcapExport(false);
  EXPECT_FALSE(decoder_.startPcapExport());
  EXPECT_FALSE(lxtest::ProcessHolds(ExpectedPath().toStdString()));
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

  Decode(FramesCapture({MarkedFrame(1)}));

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
  for (uint8_t mark : marks) Decode(FramesCapture({MarkedFrame(mark)}));
  for (size_t k = 0; k < marks.size(); ++k) {
    const QString name = QString::fromStdString(lx::PcapFileNameChoice(lx::PcapFileName(kFixedNow), static_cast<int>(k + 1)));
    const Bytes file = ReadBytes(dir_.filePath(name));
    ASSERT_EQ(file.size(), 24u + 76u) << name.toStdString();
    EXPECT_EQ(file[40], marks[k]);
  }
}

TEST_F(PcapExport, DestroyingTheDecoderClosesTheFile) {
  {
    lx::VmXBase_T1S decoder;
    decoder.SetPcapExport(true);
    ASSERT_TRUE(decoder.startPcapExport());
    ASSERT_TRUE(lxtest::ProcessHolds(ExpectedPath().toStdString()));
  }
  EXPECT_FALSE(lxtest::ProcessHolds(ExpectedPath().toStdString()));
  EXPECT_EQ(ReadBytes(ExpectedPath()).size(), 24u);
}

struct HostTimeCase {
  const char* name;
  uint64_t periodPs, startMs, startUs;
  int64_t reference;
  bool hostTime;
  uint64_t expectedStartUs;
};

class PcapExportHostTime : public PcapExport, public ::testing::WithParamInterface<HostTimeCase> {};

// The decoder's timestamps are those of the time base the row expects, at
// positions where the start, the reference and the period each show.
TEST_P(PcapExportHostTime, ChoosesTheStartTime) {
  const HostTimeCase& c = GetParam();
  AnnounceCaptureTime(c.periodPs, c.startMs, c.startUs, c.reference);
  DecodeNothing();
  lx::PcapTimeBase expected;
  expected.baseSeconds = static_cast<uint32_t>(kFixedNow);
  if (c.hostTime) {
    expected.hostTime = true;
    expected.hostStartUs = c.expectedStartUs;
    expected.hostSamplePeriodPs = c.periodPs;
    expected.hostReferencePosition = c.reference;
  }
  for (int64_t position : {int64_t{0}, int64_t{12'345}, kRate, 3 * kRate + 7}) {
    const lx::PcapTimestamp t = lx::TimestampAt(expected, kRate, 0, position);
    EXPECT_EQ(StampAt(decoder_, position), (Stamp{t.seconds, t.microseconds})) << "at " << position;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, PcapExportHostTime,
    ::testing::Values(
        // References of thousands of samples: tens of microseconds, which show in a timestamp.
        HostTimeCase{"microseconds_preferred", 10000, 5, 1700000000000000, 7'000, true, 1700000000000000},
        HostTimeCase{"milliseconds_when_no_microseconds", 10000, 1700000000123, 0, -3'000, true,
                     1700000000123000},
        HostTimeCase{"zero_period_means_wall_clock", 0, 1700000000123, 1700000000000000, 7'000, false, 0},
        HostTimeCase{"zero_start_times_mean_wall_clock", 10000, 0, 0, 7'000, false, 0}),
    [](const ::testing::TestParamInfo<HostTimeCase>& info) { return info.param.name; });

TEST_F(PcapExport, HostTimeWinsOverAnEarlierRunsWallClockAndBack) {
  AnnounceCaptureTime(10000, 0, 1700000000000000, 0);
  DecodeNothing();
  EXPECT_EQ(StampAt(decoder_, 300000000), (Stamp{1700000003u, 0}));

  lx::ResetHostInfo();  // the host withdraws its time: the next run is on the wall clock
  lx::StoreHostMessage(lx::message::kDirectory, directory_.c_str());
  DecodeNothing();
  EXPECT_EQ(StampAt(decoder_, 250000000), (Stamp{static_cast<uint32_t>(kFixedNow) + 2, 500000u}));
}

TEST_F(PcapExport, NoSettingsOrNoRateGivesZeroEvenWithHostTime) {
  AnnounceCaptureTime(10000, 0, 1700000000000000, 0);
  DecodeNothing();
  ASSERT_EQ(StampAt(decoder_, 300000000), (Stamp{1700000003u, 0}));
  harness_->Settings().sampleRate = 0;
  EXPECT_EQ(StampAt(decoder_, 300000000), (Stamp{0, 0}));
  lx::VmXBase_T1S unbound;
  unbound.SetPcapExport(true);
  ASSERT_TRUE(unbound.startPcapExport());
  EXPECT_EQ(StampAt(unbound, 300000000), (Stamp{0, 0}));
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
  // Sent 1.5 s into the capture, and again about a second later.
  Decode(FramesCapture({arp, arp}, kPicosecondsPerSecond * 3 / 2, kPicosecondsPerSecond));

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
