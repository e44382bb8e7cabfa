// CPayloadDissector reads a UDP payload as a SOME/IP message, and a
// SOME/IP-SD message with its entries and options, and builds the
// multi-line text that the report shows in its Information column.
//
// There is no port filter: the report tries every UDP payload. A payload
// that does not parse leaves no trace (ParsePayload false, empty text).
#pragma once

#include <cstdint>
#include <vector>

#include "report/fixed_text.h"

namespace lx {

struct SomeIpHeader {
  uint16_t serviceId = 0;
  uint16_t methodId = 0;
  uint32_t length = 0;
  uint16_t clientId = 0;
  uint16_t sessionId = 0;
  uint8_t protocolVersion = 0;
  uint8_t interfaceVersion = 0;
  uint8_t messageType = 0;
  uint8_t returnCode = 0;
};

struct SdEntry {
  uint8_t type = 0;
  uint16_t serviceId = 0;
  uint16_t instanceId = 0;
  uint8_t majorVersion = 0;
  uint32_t ttl = 0;  // 24 bits
  uint32_t minorVersion = 0;
  uint16_t eventgroupId = 0;
  bool eventgroupForm = false;  // types 6, 7, 8
};

struct SdOption {
  uint16_t length = 0;  // the length field: bytes after the type byte
  uint8_t type = 0;
  FixedText<512> configuration;
  uint32_t address = 0;  // first wire byte in the top byte
  uint8_t l4Protocol = 0;
  uint16_t port = 0;
  std::vector<uint8_t> body;  // the `length` bytes after the type byte
};

// Where a message came from, as the report knows it.
struct DissectionContext {
  FixedText<64> link;
  FixedText<48> network;
  uint8_t protocol = 0;
  FixedText<48> ipSource;
  FixedText<48> ipDestination;
  FixedText<48> binding;
  FixedText<256> sdConfiguration;
};

// The bus named in a configuration text, or null.
const char* FindBusName(const char* text);

class CPayloadDissector {
 public:
  static constexpr uint16_t kSdServiceId = 0xFFFF;
  static constexpr uint16_t kSdMethodId = 0x8100;

  CPayloadDissector() = default;
  CPayloadDissector(const CPayloadDissector&) = delete;
  CPayloadDissector& operator=(const CPayloadDissector&) = delete;

  void SetLink(const char* name);
  // Stores the number, and the name, or the short name of the number when
  // the name is empty.
  void SetNetwork(uint8_t protocol, const char* name);
  void SetAddresses(const char* source, const char* destination);

  // Skips `headerLength` bytes (the UDP header, or IPv4 and UDP headers;
  // the UDP header is always the last 8 of them) and reads the datagram's
  // payload as SOME/IP, in place: at most UDP Length - 8 bytes, so that a
  // short frame's padding is not read. False for a header length below 8
  // and a UDP Length below 8 or beyond the bytes given.
  bool ParsePayload(const std::vector<uint8_t>& payload, int32_t headerLength);
  // Same, over bytes that start at the SOME/IP header.
  bool ParseMessage(const uint8_t* data, size_t size);

  const char* ResultText() const { return result_.c_str(); }
  bool ResultValid() const { return resultValid_; }
  bool IsSdMessage() const { return sdMessage_; }
  const SomeIpHeader& Header() const { return header_; }
  const std::vector<SdEntry>& Entries() const { return entries_; }
  const std::vector<SdOption>& Options() const { return options_; }
  const DissectionContext& Context() const { return context_; }

 private:
  void ClearParse();
  bool ParseParts(const uint8_t* data, size_t size);
  bool ParseSdPart(const uint8_t* data, size_t size);
  void CompleteContext();
  void BuildResultText();

  bool resultValid_ = false;
  bool sdMessage_ = false;
  SomeIpHeader header_;
  uint8_t sdFlags_ = 0;
  uint32_t entriesLength_ = 0;
  uint32_t optionsLength_ = 0;
  std::vector<SdEntry> entries_;
  std::vector<SdOption> options_;
  DissectionContext context_;
  FixedText<4096> result_;
};

}  // namespace lx
