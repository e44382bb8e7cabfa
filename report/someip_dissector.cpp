#include "report/someip_dissector.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "decoder/big_endian_reader.h"
#include "report/named_value.h"
#include "report/network_names.h"

namespace lx {

namespace {

constexpr NamedValue kMessageTypeNames[] = {
    {0x00, "REQUEST"}, {0x01, "REQUEST_NO_RETURN"}, {0x02, "NOTIFICATION"},
    {0x80, "RESPONSE"}, {0x81, "ERROR"},
};

constexpr NamedValue kReturnCodeNames[] = {
    {0, "E_OK"},
    {1, "E_NOT_OK"},
    {2, "E_UNKNOWN_SERVICE"},
    {3, "E_UNKNOWN_METHOD"},
    {4, "E_NOT_READY"},
    {5, "E_NOT_REACHABLE"},
    {6, "E_TIMEOUT"},
    {7, "E_WRONG_PROTOCOL_VERSION"},
    {8, "E_WRONG_INTERFACE_VERSION"},
    {9, "E_MALFORMED_MESSAGE"},
    {10, "E_WRONG_MESSAGE_TYPE"},
};

// An entry's name depends on its TTL: a TTL of 0 stops an offer or a
// subscription, and answers a subscription with a Nack.
struct EntryTypeName {
  uint32_t value;  // the entry type
  const char* name;
  const char* nameWithTtl0;
};
constexpr EntryTypeName kEntryTypeNames[] = {
    {0x00, "FindService", "FindService"},
    {0x01, "OfferService", "StopOfferService"},
    {0x06, "SubscribeEventgroup", "StopSubscribeEventgroup"},
    {0x07, "SubscribeEventgroupAck", "SubscribeEventgroupNack"},
    {0x08, "SubscribeEventgroupNack", "SubscribeEventgroupNack"},
};
constexpr char kUnknownEntry[] = "UnknownEntry";

enum OptionType : uint32_t {
  kConfiguration = 0x01,
  kLoadBalancing = 0x02,
  kIpv4Endpoint = 0x04,
  kIpv6Endpoint = 0x06,
  kIpv4Multicast = 0x14,
  kIpv6Multicast = 0x16,
  kIpv4SdEndpoint = 0x24,
  kIpv6SdEndpoint = 0x26,
};
constexpr NamedValue kOptionTypeNames[] = {
    {kConfiguration, "Configuration"}, {kLoadBalancing, "LoadBalancing"},
    {kIpv4Endpoint, "IPv4Endpoint"},   {kIpv6Endpoint, "IPv6Endpoint"},
    {kIpv4Multicast, "IPv4Multicast"}, {kIpv6Multicast, "IPv6Multicast"},
    {kIpv4SdEndpoint, "IPv4SdEndpoint"}, {kIpv6SdEndpoint, "IPv6SdEndpoint"},
};

constexpr NamedValue kL4ProtocolNames[] = {{6, "TCP"}, {17, "UDP"}};

// Searched in this order; the first substring found anywhere decides.
constexpr struct {
  const char* substring;
  const char* bus;
} kBusNames[] = {
    {"I2C", "I2C"},         {"i2c", "I2C"},         {"SPI", "SPI"},
    {"spi", "SPI"},         {"CAN", "CAN"},         {"can", "CAN"},
    {"FlexRay", "FlexRay"}, {"flexray", "FlexRay"}, {"FLEXRAY", "FlexRay"},
    {"LIN", "LIN"},         {"lin", "LIN"},         {"PCIe", "PCIe"},
    {"pcie", "PCIe"},       {"Ethernet", "Ethernet"}, {"ethernet", "Ethernet"},
    {"ETH", "Ethernet"},
};

constexpr size_t kUdpHeaderSize = 8;
constexpr size_t kUdpLengthOffset = 4;
constexpr size_t kSomeIpHeaderSize = 16;
constexpr size_t kSdHeaderSize = 8;    // flags, reserved, entries length
constexpr size_t kEntrySize = 16;
constexpr size_t kOptionHeaderSize = 3;  // length, type
constexpr size_t kAddressBodySize = 9;
constexpr size_t kMaxConfigurationText = 511;
constexpr uint32_t kEntryTypeFirstEventgroup = 0x06;
constexpr uint32_t kEntryTypeLastEventgroup = 0x08;

using ResultText = FixedText<4096>;

bool IsEventgroupType(uint8_t type) {
  return type >= kEntryTypeFirstEventgroup && type <= kEntryTypeLastEventgroup;
}

bool IsIpv4AddressOption(uint8_t type) {
  return type == kIpv4Endpoint || type == kIpv4Multicast || type == kIpv4SdEndpoint;
}

const char* EntryName(const SdEntry& entry) {
  const EntryTypeName* row = FindRow(kEntryTypeNames, entry.type);
  if (!row) return kUnknownEntry;
  return entry.ttl == 0 ? row->nameWithTtl0 : row->name;
}

char Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' '; }

void AppendPrintable(FixedText<512>& text, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) text.Append(Printable(bytes[i]));
}

// SOME/IP header, 16 bytes, big-endian:
//
//   0               1               2               3
//  +---------------+---------------+---------------+---------------+
//  |          Service ID           |        Method/Event ID        |  0
//  +---------------+---------------+---------------+---------------+
//  |                 Length (bytes from offset 8 on)               |  4
//  +---------------+---------------+---------------+---------------+
//  |           Client ID           |          Session ID           |  8
//  +---------------+---------------+---------------+---------------+
//  | Protocol Ver  | Interface Ver | Message Type  |  Return Code  | 12
//  +---------------+---------------+---------------+---------------+
bool ReadHeader(BigEndianReader& in, SomeIpHeader* h) {
  return in.ReadU16(&h->serviceId) && in.ReadU16(&h->methodId) && in.ReadU32(&h->length) &&
         in.ReadU16(&h->clientId) && in.ReadU16(&h->sessionId) &&
         in.ReadU8(&h->protocolVersion) && in.ReadU8(&h->interfaceVersion) &&
         in.ReadU8(&h->messageType) && in.ReadU8(&h->returnCode);
}

// SOME/IP-SD entry, 16 bytes:
//
//  +---------------+---------------+---------------+-------+-------+
//  |     Type      | Index 1st opt | Index 2nd opt | #opt1 | #opt2 |  0
//  +---------------+---------------+---------------+-------+-------+
//  |          Service ID           |          Instance ID          |  4
//  +---------------+---------------+---------------+---------------+
//  | Major Version |                      TTL                      |  8
//  +---------------+---------------+---------------+---------------+
//  |                Minor Version (service entries)                | 12
//  +---------------+-----------+-+-+-------+-------+---------------+
//  |    Reserved   | Reserved  |I|  Counter|     Eventgroup ID     | 12
//  +---------------+-----------+-+---------+-----------------------+
//    (eventgroup entries, types 6..8: I the initial-event flag, the
//     counter the low 4 bits of byte 13; neither is shown)
bool ReadEntry(BigEndianReader& in, SdEntry* entry) {
  uint32_t optionRuns = 0;
  if (!in.ReadU8(&entry->type) || !in.ReadU24(&optionRuns) || !in.ReadU16(&entry->serviceId) ||
      !in.ReadU16(&entry->instanceId) || !in.ReadU8(&entry->majorVersion) ||
      !in.ReadU24(&entry->ttl))
    return false;
  entry->eventgroupForm = IsEventgroupType(entry->type);
  if (!entry->eventgroupForm) return in.ReadU32(&entry->minorVersion);
  uint16_t flagsAndCounter = 0;
  return in.ReadU16(&flagsAndCounter) && in.ReadU16(&entry->eventgroupId);
}

// Configuration items: a length byte and that many characters ("key=value"),
// ended by a zero length or by the end of the body. False when an item runs
// past the body.
bool ReadConfigurationItems(BigEndianReader in, FixedText<512>* text) {
  text->clear();
  uint8_t length = 0;
  bool first = true;
  while (in.ReadU8(&length) && length != 0) {
    const uint8_t* item = in.Here();
    if (!in.Skip(length)) return false;
    if (!first) text->Append(' ');
    AppendPrintable(*text, item, length);
    first = false;
  }
  return true;
}

// Body of a Configuration option (after the type byte): a reserved byte,
// then the items. A malformed item sequence shows the bytes after the
// reserved byte as one text instead.
void ReadConfiguration(SdOption* option) {
  if (option->body.size() <= 1) return;
  const uint8_t* items = option->body.data() + 1;
  const size_t size = option->body.size() - 1;
  if (ReadConfigurationItems(BigEndianReader(items, size), &option->configuration)) return;
  option->configuration.clear();
  AppendPrintable(option->configuration, items,
                  size < kMaxConfigurationText ? size : kMaxConfigurationText);
}

// Body of an IPv4 endpoint, multicast or SD-endpoint option, length 9:
//
//  +---------------+---------------+---------------+---------------+
//  |   Reserved    |          IPv4 address (4 bytes) ...           |
//  +---------------+---------------+---------------+---------------+
//  |  ... address  |   Reserved    |  L4 Protocol  |  Port (high)  |
//  +---------------+---------------+---------------+---------------+
//  |  Port (low)   |
//  +---------------+
// A shorter body leaves address, protocol and port at 0.
void ReadIpv4Address(SdOption* option) {
  if (option->body.size() < kAddressBodySize) return;
  BigEndianReader in(option->body.data(), option->body.size());
  in.Skip(1);
  in.ReadU32(&option->address);
  in.Skip(1);
  in.ReadU8(&option->l4Protocol);
  in.ReadU16(&option->port);
}

// SOME/IP-SD option:
//
//  +---------------+---------------+---------------+---------------+
//  |            Length L           |     Type      | body, L bytes |
//  +---------------+---------------+---------------+---------------+
//    L counts the bytes after the type byte (a reserved or flag byte
//    first), so the option occupies L + 3 bytes.
bool ReadOption(BigEndianReader& in, SdOption* option) {
  if (in.Remaining() < kOptionHeaderSize) return false;
  in.ReadU16(&option->length);
  in.ReadU8(&option->type);
  const uint8_t* body = in.Here();
  if (!in.Skip(option->length)) return false;
  option->body.assign(body, body + option->length);
  if (option->type == kConfiguration) ReadConfiguration(option);
  if (IsIpv4AddressOption(option->type)) ReadIpv4Address(option);
  return true;
}

// Formats one line (at most 511 characters) and appends it, with CR LF
// before every line but the first.
__attribute__((format(printf, 2, 3))) void AddLine(ResultText& result, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (!result.empty()) result.Append("\r\n");
  result.Append(line);
}

void AddOptionLine(ResultText& result, unsigned index, const SdOption& option) {
  const char* name = LookupName(kOptionTypeNames, option.type, "UnknownOption");
  if (IsIpv4AddressOption(option.type)) {
    char l4[24];
    if (const char* known = LookupName(kL4ProtocolNames, option.l4Protocol))
      std::snprintf(l4, sizeof l4, "%s", known);
    else
      std::snprintf(l4, sizeof l4, "Other (0x%02X)", option.l4Protocol);
    const uint32_t a = option.address;
    AddLine(result, "Opt[%u]: %s, %u.%u.%u.%u, L4 %s, Port %u", index, name, a >> 24,
            (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF, l4, option.port);
  } else if (option.type == kConfiguration && !option.configuration.empty()) {
    AddLine(result, "Opt[%u]: %s, %s", index, name, option.configuration.c_str());
  } else {
    AddLine(result, "Opt[%u]: %s, Len %u", index, name, option.length);
  }
}

}  // namespace

const char* FindBusName(const char* text) {
  if (!text || !*text) return nullptr;
  for (const auto& row : kBusNames)
    if (std::strstr(text, row.substring)) return row.bus;
  return nullptr;
}

void CPayloadDissector::SetLink(const char* name) { context_.link.Assign(name); }

void CPayloadDissector::SetNetwork(uint8_t protocol, const char* name) {
  context_.protocol = protocol;
  context_.network.Assign(name && *name ? name : ShortProtocolName(protocol));
}

void CPayloadDissector::SetAddresses(const char* source, const char* destination) {
  if (source) context_.ipSource.Assign(source);
  if (destination) context_.ipDestination.Assign(destination);
}

void CPayloadDissector::ClearParse() {
  resultValid_ = false;
  sdMessage_ = false;
  header_ = SomeIpHeader{};
  sdFlags_ = 0;
  entriesLength_ = 0;
  optionsLength_ = 0;
  entries_.clear();
  options_.clear();
  result_.clear();
}

// UDP header, the last 8 bytes of the skipped header:
//
//  +---------------+---------------+---------------+---------------+
//  |          Source port          |       Destination port        |  0
//  +---------------+---------------+---------------+---------------+
//  |     Length (header included)  |           Checksum            |  4
//  +---------------+---------------+---------------+---------------+
// The datagram ends where its Length says: the bytes after it are the
// Ethernet padding of a short frame (or another layer's), never part of the
// message. A Length below 8 or beyond the bytes given is no datagram.
bool CPayloadDissector::ParsePayload(const std::vector<uint8_t>& payload, int32_t headerLength) {
  ClearParse();
  if (headerLength < static_cast<int32_t>(kUdpHeaderSize) || static_cast<size_t>(headerLength) >= payload.size())
    return false;
  const size_t udpStart = static_cast<size_t>(headerLength) - kUdpHeaderSize;
  BigEndianReader udp(payload.data() + udpStart, payload.size() - udpStart);
  uint16_t udpLength = 0;
  if (!udp.Skip(kUdpLengthOffset) || !udp.ReadU16(&udpLength)) return false;
  if (udpLength < kUdpHeaderSize || udpLength > payload.size() - udpStart) return false;
  return ParseMessage(payload.data() + headerLength, udpLength - kUdpHeaderSize);
}

bool CPayloadDissector::ParseMessage(const uint8_t* data, size_t size) {
  ClearParse();
  if (!ParseParts(data, size)) {
    ClearParse();
    return false;
  }
  resultValid_ = true;
  CompleteContext();
  BuildResultText();
  return true;
}

bool CPayloadDissector::ParseParts(const uint8_t* data, size_t size) {
  if (size < kSomeIpHeaderSize) return false;
  BigEndianReader in(data, size);
  ReadHeader(in, &header_);
  sdMessage_ = header_.serviceId == kSdServiceId && header_.methodId == kSdMethodId;
  // Length counts from offset 8; compared in 64 bits so that no Length wraps.
  if (static_cast<uint64_t>(size) < static_cast<uint64_t>(header_.length) + 8) return false;
  return !sdMessage_ || ParseSdPart(in.Here(), in.Remaining());
}

// SOME/IP-SD part, after the SOME/IP header:
//
//  +---------------+---------------+---------------+---------------+
//  |     Flags     |                   Reserved                    |  0
//  +---------------+---------------+---------------+---------------+
//  |              Length of the entries array, n bytes             |  4
//  +---------------+---------------+---------------+---------------+
//  |                 entries, 16 bytes each (n bytes)              |  8
//  +---------------+---------------+---------------+---------------+
//  |              Length of the options array, m bytes             |  8 + n
//  +---------------+---------------+---------------+---------------+
//  |                      options (m bytes)                        | 12 + n
//  +---------------+---------------+---------------+---------------+
// Bounded by the bytes received, not by the SOME/IP Length.
bool CPayloadDissector::ParseSdPart(const uint8_t* data, size_t size) {
  BigEndianReader in(data, size);
  if (size < kSdHeaderSize) return false;
  in.ReadU8(&sdFlags_);
  in.Skip(3);
  in.ReadU32(&entriesLength_);
  if (entriesLength_ > in.Remaining() || entriesLength_ % kEntrySize != 0) return false;
  for (uint32_t i = 0; i < entriesLength_ / kEntrySize; ++i) {
    SdEntry entry;
    if (!ReadEntry(in, &entry)) return false;
    entries_.push_back(entry);
  }
  if (!in.ReadU32(&optionsLength_)) return false;
  BigEndianReader options(nullptr, 0);
  if (!in.Sub(optionsLength_, &options)) return false;
  while (options.Remaining() > 0) {
    SdOption option;
    if (!ReadOption(options, &option)) return false;
    options_.push_back(std::move(option));
  }
  return true;
}

void CPayloadDissector::CompleteContext() {
  FixedText<512> joined;
  const char* bus = nullptr;
  for (const SdOption& option : options_) {
    if (option.configuration.empty()) continue;
    if (!joined.empty()) joined.Append("; ");
    joined.Append(option.configuration.c_str());
    if (const char* found = FindBusName(option.configuration.c_str())) bus = found;
  }
  if (!joined.empty()) context_.sdConfiguration.Assign(joined.c_str());
  if (bus) {
    context_.binding.Assign(bus);
  } else if (context_.protocol == 17) {
    context_.binding.Assign("UDP/Ethernet");
  } else if (context_.protocol == 6) {
    context_.binding.Assign("TCP/Ethernet");
  } else if (context_.binding.empty()) {
    context_.binding.Assign("IP/Ethernet");
  }
}

void CPayloadDissector::BuildResultText() {
  const DissectionContext& c = context_;
  if (!c.link.empty()) AddLine(result_, "Link: %s", c.link.c_str());
  if (!c.network.empty())
    AddLine(result_, "Network: %s (0x%02X)", c.network.c_str(), c.protocol);
  else if (c.protocol != 0)
    AddLine(result_, "Network: %s (0x%02X)", ShortProtocolName(c.protocol), c.protocol);
  if (!c.ipSource.empty() || !c.ipDestination.empty())
    AddLine(result_, "IP: %s -> %s", c.ipSource.empty() ? "-" : c.ipSource.c_str(),
            c.ipDestination.empty() ? "-" : c.ipDestination.c_str());
  if (!c.binding.empty()) AddLine(result_, "Binding: %s", c.binding.c_str());
  if (!c.sdConfiguration.empty()) AddLine(result_, "SD Config: %s", c.sdConfiguration.c_str());

  const SomeIpHeader& h = header_;
  AddLine(result_,
          "SOME/IP %s: Service 0x%04X, Method/Event 0x%04X, Client 0x%04X, Session 0x%04X, %s, %s",
          sdMessage_ ? "SD" : "Message", h.serviceId, h.methodId, h.clientId, h.sessionId,
          LookupName(kMessageTypeNames, h.messageType, "UNKNOWN"),
          LookupName(kReturnCodeNames, h.returnCode, "UNKNOWN"));
  AddLine(result_, "Length %u, ProtocolVer 0x%02X, InterfaceVer 0x%02X", h.length,
          h.protocolVersion, h.interfaceVersion);
  if (!sdMessage_) return;

  AddLine(result_, "SD Flags 0x%02X, Entries %u, Options %u", sdFlags_, entriesLength_,
          optionsLength_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const SdEntry& e = entries_[i];
    const auto index = static_cast<unsigned>(i);
    if (e.eventgroupForm)
      AddLine(result_, "Entry[%u]: %s, Svc 0x%04X, Inst 0x%04X, Maj %u, TTL %u, EG 0x%04X", index,
              EntryName(e), e.serviceId, e.instanceId, e.majorVersion, e.ttl, e.eventgroupId);
    else
      AddLine(result_, "Entry[%u]: %s, Svc 0x%04X, Inst 0x%04X, Maj %u, TTL %u, Min %u", index,
              EntryName(e), e.serviceId, e.instanceId, e.majorVersion, e.ttl, e.minorVersion);
  }
  for (size_t i = 0; i < options_.size(); ++i) AddOptionLine(result_, static_cast<unsigned>(i), options_[i]);
}

}  // namespace lx
