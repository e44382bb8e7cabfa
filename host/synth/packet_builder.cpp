#include "host/synth/packet_builder.h"

#include "host/synth/wire_writer.h"

namespace lxhost::synth {

namespace {

constexpr uint8_t kProtocolUdp = 17;
constexpr uint8_t kNextHeaderIcmpv6 = 58;

// The one's-complement sum of the Internet checksum, folded to 16 bits.
uint32_t Sum16(const std::vector<uint8_t>& bytes, uint32_t sum = 0) {
  for (size_t i = 0; i < bytes.size(); i += 2)
    sum += static_cast<uint32_t>(bytes[i] << 8) | (i + 1 < bytes.size() ? bytes[i + 1] : 0u);
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  return sum;
}

uint16_t Checksum(const std::vector<uint8_t>& bytes, uint32_t sum = 0) {
  return static_cast<uint16_t>(~Sum16(bytes, sum) & 0xFFFFu);
}

template <size_t N>
void Put(WireWriter& w, const std::array<uint8_t, N>& a) {
  for (uint8_t b : a) w.U8(b);
}

}  // namespace

MacAddress MulticastMac(const Ipv4Address& group) {
  return {0x01, 0x00, 0x5E, static_cast<uint8_t>(group[1] & 0x7Fu), group[2], group[3]};
}

std::vector<uint8_t> EthernetFrame(const MacAddress& destination, const MacAddress& source,
                                   uint16_t etherType, const std::vector<uint8_t>& payload) {
  WireWriter w;
  Put(w, destination);
  Put(w, source);
  w.U16(etherType);
  w.Bytes(payload);
  while (w.Size() < kMinFrameSize) w.U8(0);
  return w.Take();
}

//  0 hardware type 1 | 2 protocol 0x0800 | 4 sizes 6, 4 | 6 operation 1 (request)
//  8 sender MAC | 14 sender IP | 18 target MAC (zero) | 24 target IP
std::vector<uint8_t> ArpRequest(const MacAddress& senderMac, const Ipv4Address& senderIp,
                                const Ipv4Address& targetIp) {
  WireWriter w;
  w.U16(1), w.U16(kEtherTypeIpv4), w.U8(6), w.U8(4), w.U16(1);
  Put(w, senderMac);
  Put(w, senderIp);
  Put(w, MacAddress{});
  Put(w, targetIp);
  const MacAddress broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return EthernetFrame(broadcast, senderMac, kEtherTypeArp, w.Data());
}

// IPv4 header (20 bytes, no options), then UDP:
//  0 version 4, IHL 5 | 1 TOS | 2 total length | 4 identification | 6 flags DF
//  8 TTL | 9 protocol | 10 header checksum | 12 source | 16 destination
// UDP: 0 source port | 2 destination port | 4 length | 6 checksum (with the
// pseudo header: source, destination, zero, protocol, UDP length)
std::vector<uint8_t> UdpFrame(const UdpEndpoint& from, const UdpEndpoint& to,
                              const std::vector<uint8_t>& payload, uint16_t ipId) {
  const bool multicast = (to.ip[0] & 0xF0u) == 0xE0u;
  const auto udpLength = static_cast<uint16_t>(8 + payload.size());
  WireWriter udp;
  udp.U16(from.port), udp.U16(to.port), udp.U16(udpLength), udp.U16(0);
  udp.Bytes(payload);
  WireWriter pseudo;
  Put(pseudo, from.ip);
  Put(pseudo, to.ip);
  pseudo.U8(0), pseudo.U8(kProtocolUdp), pseudo.U16(udpLength);
  uint16_t udpSum = Checksum(udp.Data(), Sum16(pseudo.Data()));
  if (udpSum == 0) udpSum = 0xFFFF;
  udp.Patch16(6, udpSum);

  WireWriter ip;
  ip.U8(0x45), ip.U8(0), ip.U16(20u + udpLength), ip.U16(ipId), ip.U16(0x4000);
  ip.U8(multicast ? 1 : 64), ip.U8(kProtocolUdp), ip.U16(0);
  Put(ip, from.ip);
  Put(ip, to.ip);
  ip.Patch16(10, Checksum(ip.Data()));
  ip.Bytes(udp.Data());
  return EthernetFrame(multicast ? MulticastMac(to.ip) : to.mac, from.mac, kEtherTypeIpv4, ip.Data());
}

// IPv6 header (40 bytes): version 6 | payload length | next header 58 |
// hop limit | source | destination; ICMPv6 echo request: type 128, code 0,
// checksum (with the pseudo header), identifier, sequence, data.
std::vector<uint8_t> Icmpv6EchoRequest(const MacAddress& sourceMac, const Ipv6Address& source,
                                       const MacAddress& destinationMac, const Ipv6Address& destination,
                                       uint16_t identifier, uint16_t sequence) {
  WireWriter icmp;
  icmp.U8(128), icmp.U8(0), icmp.U16(0), icmp.U16(identifier), icmp.U16(sequence);
  for (uint8_t b = 0; b < 16; ++b) icmp.U8('a' + b);
  WireWriter pseudo;
  Put(pseudo, source);
  Put(pseudo, destination);
  pseudo.U32(static_cast<uint32_t>(icmp.Size())), pseudo.U24(0), pseudo.U8(kNextHeaderIcmpv6);
  icmp.Patch16(2, Checksum(icmp.Data(), Sum16(pseudo.Data())));

  WireWriter ip;
  ip.U32(0x60000000u), ip.U16(static_cast<uint32_t>(icmp.Size())), ip.U8(kNextHeaderIcmpv6), ip.U8(64);
  Put(ip, source);
  Put(ip, destination);
  ip.Bytes(icmp.Data());
  return EthernetFrame(destinationMac, sourceMac, kEtherTypeIpv6, ip.Data());
}

}  // namespace lxhost::synth
