// Prints the complete SOME/IP dissection of every IPv4/UDP frame of a PCAP
// file, one line per frame with " | " between the dissection's lines, as
// the packet report would build it for the frame (UDP header skipped). The
// report's cell shows only the first 255 characters of it; the tshark check
// compares the whole text.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/ipv4_header_length.h"
#include "report/network_names.h"
#include "report/someip_dissector.h"

namespace {

constexpr size_t kPcapHeader = 24, kRecordHeader = 16, kEthernetHeader = 14;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::string Dotted(const uint8_t* a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

void DissectFrame(const uint8_t* frame, size_t size) {
  if (size < kEthernetHeader + 20 || frame[12] != 0x08 || frame[13] != 0x00) return;
  const uint8_t* ip = frame + kEthernetHeader;
  if (ip[9] != 17) return;
  char protocol[256];
  lx::ProtocolText(ip[9], protocol, sizeof protocol);
  // As the report collects it: the payload after the IPv4 header.
  const std::vector<uint8_t> udp(ip + lx::Ipv4HeaderLength(ip[0], size - kEthernetHeader), frame + size);
  lx::CPayloadDissector dissector;
  dissector.SetLink("10BASE-T1S Ethernet");
  dissector.SetNetwork(ip[9], protocol);
  dissector.SetAddresses(Dotted(ip + 12).c_str(), Dotted(ip + 16).c_str());
  std::string text = dissector.ParsePayload(udp, 8) ? dissector.ResultText() : "";
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " | ");
  std::printf("%s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.pcap\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kPcapHeader || Le32(bytes, 0) != 0xA1B2C3D4) {
    std::fprintf(stderr, "%s: not a little-endian classic PCAP file\n", argv[1]);
    return 1;
  }
  for (size_t at = kPcapHeader; at + kRecordHeader <= bytes.size();) {
    const size_t length = Le32(bytes, at + 8);
    at += kRecordHeader;
    if (at + length > bytes.size()) {
      std::fprintf(stderr, "%s: record at byte %zu runs past the end\n", argv[1], at);
      return 1;
    }
    DissectFrame(bytes.data() + at, length);
    at += length;
  }
  return 0;
}
