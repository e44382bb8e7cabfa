// Frames of every common shape go through lxhost synth and lxhost decode
// --pcap and come back byte for byte; tshark reads the plug-in's file
// without a complaint and sees the same frames as in the input.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "host/synth/frame.h"
#include "host/synth/pcap_file_writer.h"
#include "host/synth/pcap_reader.h"
#include "tests/process_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

using lxtest::ProcessResult;

ProcessResult RunProgram(const QString& program, const QStringList& arguments) {
  return lxtest::RunProcess(program, arguments);
}

Bytes Ethernet(uint16_t type, const Bytes& payload) {
  Bytes frame = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02,
                 static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes Ipv4(uint8_t protocol, size_t payloadLength) {
  const size_t total = 20 + payloadLength;
  Bytes packet = {0x45, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 1, 0, 0, 64, protocol,
                  0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
  uint32_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum += (packet[i] << 8) | packet[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  packet[10] = static_cast<uint8_t>(~sum >> 8);
  packet[11] = static_cast<uint8_t>(~sum);
  for (size_t i = 0; i < payloadLength; ++i) packet.push_back(static_cast<uint8_t>(i * 7));
  return packet;
}

Bytes Udp(size_t dataLength) {
  const size_t length = 8 + dataLength;
  Bytes datagram = {0x30, 0x39, 0x30, 0x3A, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0, 0};
  for (size_t i = 0; i < dataLength; ++i) datagram.push_back(static_cast<uint8_t>(i));
  return datagram;
}

std::vector<lxhost::synth::Frame> FramesOfEveryShape() {
  std::vector<Bytes> frames;
  Bytes arp = {0, 1, 8, 0, 6, 4, 0, 1, 2, 0, 0, 0, 0, 1, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 10, 0, 0, 2};
  arp.resize(46, 0);  // padded to the 60-byte minimum
  frames.push_back(Ethernet(0x0806, arp));
  Bytes udp = Ipv4(17, 8 + 1472);
  const Bytes datagram = Udp(1472);
  std::copy(datagram.begin(), datagram.end(), udp.begin() + 20);
  frames.push_back(Ethernet(0x0800, udp));  // 1514 bytes
  Bytes vlan = {0x00, 0x05, 0x08, 0x00};    // VLAN 5, then IPv4 with TCP
  const Bytes tcp = Ipv4(6, 40);
  vlan.insert(vlan.end(), tcp.begin(), tcp.end());
  frames.push_back(Ethernet(0x8100, vlan));
  Bytes ipv6 = {0x60, 0, 0, 0, 0, 16, 17, 64};
  for (int i = 0; i < 32; ++i) ipv6.push_back(static_cast<uint8_t>(i == 15 || i == 31 ? 1 : (i < 2 || (i >= 16 && i < 18) ? 0xFE : 0)));
  const Bytes small = Udp(8);
  ipv6.insert(ipv6.end(), small.begin(), small.end());
  frames.push_back(Ethernet(0x86DD, ipv6));
  std::vector<lxhost::synth::Frame> out;
  for (Bytes& bytes : frames) {
    lxhost::synth::Frame frame;
    frame.bytes = std::move(bytes);
    out.push_back(std::move(frame));
  }
  return out;
}

std::string TsharkFields(const std::string& file, std::string* warnings) {
  const ProcessResult run = RunProgram("tshark", {"-r", QString::fromStdString(file), "-T", "fields", "-e",
                                                  "frame.len", "-e", "eth.type", "-e", "vlan.id", "-e",
                                                  "ip.proto", "-e", "ipv6.nxt", "-e", "_ws.expert.severity"});
  size_t start = 0;
  for (size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.err.substr(start, end - start);
    if (line.find("Running as user") == std::string::npos) *warnings += line + "\n";  // root's notice
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

TEST(PcapRoundTrip, FramesOfEveryShapeComeBackByteForByte) {
  if (RunProgram("tshark", {"--version"}).exitCode != 0) GTEST_SKIP() << "tshark is not installed";
  QTemporaryDir directory;
  const std::string in = directory.filePath("in.pcap").toStdString();
  const std::vector<lxhost::synth::Frame> frames = FramesOfEveryShape();
  lxhost::synth::WritePcapFile(in, frames, 0);

  const QString capture = directory.filePath("line.vcd");
  ProcessResult run = RunProgram(LX_HOST_PATH, {"synth", "--pcap", QString::fromStdString(in), "-o", capture});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  QDir(directory.path()).mkdir("out");
  run = RunProgram(LX_HOST_PATH, {"decode", capture, "--no-progress", "--no-report", "--pcap", directory.filePath("out")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QStringList written = QDir(directory.filePath("out")).entryList({"10BaseT1S_*.pcap"});
  ASSERT_EQ(written.size(), 1);
  const std::string out = directory.filePath("out/" + written[0]).toStdString();

  const std::vector<lxhost::synth::PcapPacket> packets = lxhost::synth::ReadPcapFile(out);
  ASSERT_EQ(packets.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(packets[i].bytes, frames[i].bytes) << "frame " << i;

  std::string warnings;
  const std::string expected = TsharkFields(in, &warnings);
  EXPECT_EQ(TsharkFields(out, &warnings), expected);
  EXPECT_NE(expected.find("1514\t0x0800"), std::string::npos) << expected;
  EXPECT_NE(expected.find("0x8100"), std::string::npos) << expected;
  EXPECT_EQ(warnings, "");
}

}  // namespace
