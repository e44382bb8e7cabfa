// Fuzzes the VCD reader: any input either reads into a well-formed capture
// or gives a HostError; nothing else may happen. Each input is read twice,
// at the timescale's rate and converted to a given rate.
#include <cstdint>
#include <string_view>

#include "host/capture/vcd_reader.h"
#include "host/error.h"
#include "tests/fuzz/capture_check.h"

namespace {

void ReadOnce(std::string_view text, int64_t rate) {
  try {
    lxfuzz::CheckCapture(lxhost::ReadVcd(text, "fuzz.vcd", lxhost::VcdOptions{rate}));
  } catch (const lxhost::HostError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadOnce(text, 0);
  ReadOnce(text, 100'000'000);
  return 0;
}
