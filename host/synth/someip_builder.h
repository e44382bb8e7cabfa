// Builders of SOME/IP messages and SOME/IP-SD messages in their wire format
// (all fields big-endian).
//
// SOME/IP header, 16 bytes:
//   0 Service ID | 2 Method/Event ID | 4 Length (bytes from offset 8 to the end)
//   8 Client ID | 10 Session ID | 12 protocol version 1 | 13 interface version
//  14 message type | 15 return code
//
// SOME/IP-SD (Service 0xFFFF, Method 0x8100, NOTIFICATION), after the header:
//   0 flags | 1 reserved (3) | 4 entries array length | entries (16 bytes each)
//   options array length | options
//
// Service entry (FindService 0x00, OfferService 0x01):
//   0 type | 1 index 1st options | 2 index 2nd options | 3 counts (4 | 4 bits)
//   4 Service ID | 6 Instance ID | 8 major version | 9 TTL (3) | 12 minor version (4)
// Eventgroup entry (SubscribeEventgroup 0x06, SubscribeEventgroupAck 0x07):
//   as above to the TTL | 12 reserved, flags and counter (2) | 14 Eventgroup ID (2)
//
// IPv4 endpoint option (type 0x04):
//   0 length 9 (the bytes after the type byte) | 2 type | 3 reserved
//   4 IPv4 address | 8 reserved | 9 L4 protocol (0x11 UDP) | 10 port
#pragma once

#include <cstdint>
#include <vector>

#include "host/synth/packet_builder.h"

namespace lxhost::synth {

constexpr uint16_t kSdPort = 30490;

enum class SomeIpMessageType : uint8_t {
  Request = 0x00,
  Notification = 0x02,
  Response = 0x80,
};

struct SomeIpHeader {
  uint16_t service;
  uint16_t method;
  uint16_t client;
  uint16_t session;
  uint8_t interfaceVersion;
  SomeIpMessageType type;
  uint8_t returnCode = 0;
};

std::vector<uint8_t> SomeIpMessage(const SomeIpHeader& header, const std::vector<uint8_t>& payload);

enum class SdEntryType : uint8_t {
  FindService = 0x00,
  OfferService = 0x01,
  SubscribeEventgroup = 0x06,
  SubscribeEventgroupAck = 0x07,
};

struct SdEntry {
  SdEntryType type;
  uint16_t service;
  uint16_t instance;
  uint8_t major;
  uint32_t ttl;           // seconds, 24 bits
  uint32_t minor = 0;     // service entries
  uint16_t eventgroup = 0;  // eventgroup entries
  int option = -1;        // index of its one option, or none
};

struct SdEndpointOption {
  Ipv4Address address;
  uint16_t port;
};

// A SOME/IP-SD message with the reboot and unicast flags set.
std::vector<uint8_t> SdMessage(uint16_t session, const std::vector<SdEntry>& entries,
                               const std::vector<SdEndpointOption>& options);

}  // namespace lxhost::synth
