// Builders of the Ethernet frames of the demo scenario: Ethernet II, ARP,
// IPv4 with UDP, IPv6 with ICMPv6, all with correct lengths and checksums.
// A frame is built from the destination address to the end of the payload;
// the FCS is added on the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lxhost::synth {

using MacAddress = std::array<uint8_t, 6>;
using Ipv4Address = std::array<uint8_t, 4>;
using Ipv6Address = std::array<uint8_t, 16>;

constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeArp = 0x0806;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr size_t kMinFrameSize = 60;  // without the FCS

struct UdpEndpoint {
  MacAddress mac;
  Ipv4Address ip;
  uint16_t port;
};

// The multicast MAC address of an IPv4 group address.
MacAddress MulticastMac(const Ipv4Address& group);

// Destination, source, EtherType, payload, padded with zeros to 60 bytes.
std::vector<uint8_t> EthernetFrame(const MacAddress& destination, const MacAddress& source,
                                   uint16_t etherType, const std::vector<uint8_t>& payload);

std::vector<uint8_t> ArpRequest(const MacAddress& senderMac, const Ipv4Address& senderIp,
                                const Ipv4Address& targetIp);

std::vector<uint8_t> UdpFrame(const UdpEndpoint& from, const UdpEndpoint& to,
                              const std::vector<uint8_t>& payload, uint16_t ipId);

std::vector<uint8_t> Icmpv6EchoRequest(const MacAddress& sourceMac, const Ipv6Address& source,
                                       const MacAddress& destinationMac, const Ipv6Address& destination,
                                       uint16_t identifier, uint16_t sequence);

}  // namespace lxhost::synth
