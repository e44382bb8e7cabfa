// The capture-file writer: header and record bytes, snap length, refusals,
// and failures to open or to write the header.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "pcap/pcap_writer.h"
#include "tests/pcap/pcap_file_reader.h"

namespace {

using lx::PcapWriter;
using lxtest::Bytes;
using lxtest::ReadBytes;
using lxtest::U32At;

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

TEST_F(PcapWriterTest, ReopeningTruncatesTheEarlierContent) {
  const Bytes frame(60, 0x11);
  PcapWriter writer;
  ASSERT_TRUE(writer.open(Path("again.pcap"), 0));
  ASSERT_TRUE(writer.writePacket(frame.data(), 60, 0, 0));
  ASSERT_TRUE(writer.open(Path("again.pcap"), 0));  // closes, then truncates
  writer.close();
  EXPECT_EQ(ReadBytes(Path("again.pcap")).size(), 24u);
}

TEST_F(PcapWriterTest, MissingDirectoryFailsToOpen) {
  PcapWriter writer;
  EXPECT_FALSE(writer.open(Path("no/such/dir/x.pcap"), 0));
  EXPECT_FALSE(writer.isOpen());
  EXPECT_TRUE(writer.close());
}

// /dev/full opens for writing but every write fails (ENOSPC): the header
// cannot reach the file, so the writer reports failure and stays closed.
TEST_F(PcapWriterTest, HeaderWriteFailureLeavesTheWriterClosed) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  PcapWriter writer;
  EXPECT_FALSE(writer.open("/dev/full", 0));
  EXPECT_FALSE(writer.isOpen());
  const uint8_t byte = 0;
  EXPECT_FALSE(writer.writePacket(&byte, 1, 0, 0));
}

}  // namespace
