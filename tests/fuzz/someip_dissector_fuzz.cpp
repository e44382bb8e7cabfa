// libFuzzer target: CPayloadDissector over arbitrary UDP payloads. The
// first byte picks the header length to skip; the rest is the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "report/someip_dissector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lx::CPayloadDissector direct;
  const bool parsed = direct.ParseMessage(data, size);
  if (parsed != (std::strlen(direct.ResultText()) > 0)) std::abort();
  if (std::strlen(direct.ResultText()) > 4095) std::abort();

  if (size == 0) return 0;
  const int32_t headerLength = static_cast<int8_t>(data[0]);
  const std::vector<uint8_t> list(data + 1, data + size);
  lx::CPayloadDissector report;
  report.SetLink("10BASE-T1S Ethernet");
  report.SetNetwork(17, "UDP(11h)");
  report.SetAddresses("10.0.0.1", "10.0.0.2");
  if (report.ParsePayload(list, headerLength) != (std::strlen(report.ResultText()) > 0)) std::abort();
  return 0;
}
