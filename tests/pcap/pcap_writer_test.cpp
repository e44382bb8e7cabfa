// The capture-file writer: header and record bytes, snap length, refusals,
// and failures to open or to write the header.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pcap/pcap_writer.h"
#include "tests/file_size_limit.h"
#include "tests/pcap/pcap_file_reader.h"

namespace {

using lx::PcapWriter;
using lxtest::Bytes;
using lxtest::ReadBytes;
using lxtest::U32At;

void WriteFile(const QString& path, const char* text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

class PcapWriterTest : public ::testing::Test {
 protected:
  QString Path(const char* name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(PcapWriterTest, EmptyFileIsTheGlobalHeaderAlone) {
  PcapWriter writer;
  ASSERT_TRUE(writer.open(Path("empty.pcap"), 0));
  EXPECT_TRUE(writer.isOpen());
  EXPECT_TRUE(writer.close());
  EXPECT_FALSE(writer.isOpen());

  const Bytes file = ReadBytes(Path("empty.pcap"));
  const Bytes expected = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0,
                          0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(file, expected);
}

TEST_F(PcapWriterTest, SixtyByteFrameAddsA76ByteRecord) {
  Bytes frame(60);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
  {
    PcapWriter writer;  // the destructor closes the file
    ASSERT_TRUE(writer.open(Path("one.pcap"), 65535));
    EXPECT_TRUE(writer.writePacket(frame.data(), 60, 1700000003, 999999));
  }
  const Bytes file = ReadBytes(Path("one.pcap"));
  ASSERT_EQ(file.size(), 24u + 76u);
  EXPECT_EQ(U32At(file, 24), 1700000003u);
  EXPECT_EQ(U32At(file, 28), 999999u);
  EXPECT_EQ(U32At(file, 32), 60u);  // stored
  EXPECT_EQ(U32At(file, 36), 60u);  // original
  EXPECT_EQ(Bytes(file.begin() + 40, file.end()), frame);
}

TEST_F(PcapWriterTest, SnapLengthCutsStoredBytesButKeepsOriginalLength) {
  const Bytes frame(100, 0xAB);
  PcapWriter writer;
  ASSERT_TRUE(writer.open(Path("snap.pcap"), 32));
  ASSERT_TRUE(writer.writePacket(frame.data(), 100, 1, 2));
  ASSERT_TRUE(writer.writePacket(frame.data(), 20, 3, 4));  // shorter than the snap length
  writer.close();

  const Bytes file = ReadBytes(Path("snap.pcap"));
  EXPECT_EQ(U32At(file, 16), 32u);
  ASSERT_EQ(file.size(), 24u + 16 + 32 + 16 + 20);
  EXPECT_EQ(U32At(file, 32), 32u);
  EXPECT_EQ(U32At(file, 36), 100u);
  EXPECT_EQ(U32At(file, 72 + 8), 20u);
  EXPECT_EQ(U32At(file, 72 + 12), 20u);
}

TEST_F(PcapWriterTest, RefusesClosedFileNullDataAndZeroLength) {
  const uint8_t byte = 0x42;
  PcapWriter writer;
  EXPECT_FALSE(writer.writePacket(&byte, 1, 0, 0));
  ASSERT_TRUE(writer.open(Path("refuse.pcap"), 0));
  EXPECT_FALSE(writer.writePacket(nullptr, 1, 0, 0));
  EXPECT_FALSE(writer.writePacket(&byte, 0, 0, 0));
  writer.close();
  EXPECT_FALSE(writer.writePacket(&byte, 1, 0, 0));
  EXPECT_EQ(ReadBytes(Path("refuse.pcap")).size(), 24u);
}

// A name that is taken is never opened, whatever it leads to: what was
// there stays as it was, and nothing is created where a link points.
struct TakenName {
  const char* name;
  std::function<void(const QString& path, const QString& victim)> take;
};

const TakenName kTakenNames[] = {
    {"ByAFile", [](const QString& path, const QString&) { WriteFile(path, "earlier run"); }},
    {"ByALinkToAFile",
     [](const QString& path, const QString& victim) {
       WriteFile(victim, "earlier run");
       QFile::link(victim, path);
     }},
    {"ByADanglingLink", [](const QString& path, const QString& victim) { QFile::link(victim, path); }},
};

class PcapWriterTakenName : public ::testing::TestWithParam<TakenName> {};

TEST_P(PcapWriterTakenName, IsNotOpened) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.pcap");
  const QString victim = dir.filePath("victim");
  GetParam().take(path, victim);
  const Bytes before = ReadBytes(victim);
  PcapWriter writer;
  EXPECT_FALSE(writer.open(path, 0));
  EXPECT_EQ(writer.openError(), EEXIST);
  EXPECT_FALSE(writer.isOpen());
  EXPECT_EQ(ReadBytes(victim), before);
  EXPECT_EQ(QFileInfo(victim).exists(), !before.empty()) << "created through the link";
}

INSTANTIATE_TEST_SUITE_P(Names, PcapWriterTakenName, ::testing::ValuesIn(kTakenNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes that fail after the header (the file may not grow past `limit`
// bytes): the file keeps the records that reached it whole, never half a
// record, and nothing is written after the first failure.
struct WriteFailure {
  const char* name;
  uint32_t limit;
  int packets;
  uint32_t packetLength;
};

const WriteFailure kWriteFailures[] = {
    {"InTheFirstRecordHeader", 24 + 5, 3, 60},
    {"InTheSecondRecordsBytes", 24 + 76 + 30, 3, 60},
    {"AtARecordBoundary", 24 + 2 * 76, 3, 60},
    {"WhileTheBufferFillsAgain", 100'000, 2000, 60},
    {"InALargeRecord", 24 + 1500, 2, 4096},
};

class PcapWriterFailure : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(PcapWriterFailure, LeavesWholeRecordsAndStops) {
  const WriteFailure& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("full.pcap");
  const Bytes packet(c.packetLength, 0x5A);
  const uint32_t recordSize = 16 + c.packetLength;
  int accepted = 0;
  bool refusedAfterFailure = true;
  {
    lxtest::FileSizeLimit limit(c.limit);
    ASSERT_TRUE(limit.Active());
    PcapWriter writer;
    ASSERT_TRUE(writer.open(path, 0));
    for (int k = 0; k < c.packets; ++k) {
      const bool ok = writer.writePacket(packet.data(), c.packetLength, k, 0);
      if (ok && writer.failed()) refusedAfterFailure = false;
      accepted += ok;
    }
    EXPECT_TRUE(writer.close());
    EXPECT_TRUE(writer.failed());
  }
  EXPECT_TRUE(refusedAfterFailure) << "a record was taken after a failed write";
  const Bytes file = ReadBytes(path);
  const uint32_t whole = (c.limit - 24) / recordSize;
  EXPECT_EQ(file.size(), 24u + whole * recordSize) << "half a record at the end";
  for (uint32_t k = 0; k < whole; ++k) EXPECT_EQ(U32At(file, 24 + k * recordSize), k);
  EXPECT_GE(accepted, static_cast<int>(whole));
}

INSTANTIATE_TEST_SUITE_P(Limits, PcapWriterFailure, ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcapWriterTest, MissingDirectoryFailsToOpen) {
  PcapWriter writer;
  EXPECT_FALSE(writer.open(Path("no/such/dir/x.pcap"), 0));
  EXPECT_FALSE(writer.isOpen());
  EXPECT_TRUE(writer.close());
}

// A file that may not grow past 10 bytes cannot take the header: the
// writer reports failure and stays closed.
TEST_F(PcapWriterTest, HeaderWriteFailureLeavesTheWriterClosed) {
  PcapWriter writer;
  {
    lxtest::FileSizeLimit limit(10);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(writer.open(Path("header.pcap"), 0));
  }
  EXPECT_FALSE(writer.isOpen());
  EXPECT_TRUE(writer.failed());
  const uint8_t byte = 0;
  EXPECT_FALSE(writer.writePacket(&byte, 1, 0, 0));
}

}  // namespace
