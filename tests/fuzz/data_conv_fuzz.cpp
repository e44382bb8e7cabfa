// libFuzzer target: DataConv with arbitrary item groups and text buffers.
//
//   byte 0    bit 0 group mode, bit 1 short labels
//   byte 1    bit 0 "Show MAC Data"
//   2..5      option word 2 (colour indices)
//   6..7      text buffer size, signed 16 bits
//   8..11     the group's count, signed 32 bits (a count above the items
//             given is cut to them: the host never promises more)
//   12..      item codes, 4 bytes each (the first one alone without group
//             mode)
//
// The group and the text buffer are heap blocks of exactly their size, so
// the sanitizer sees any read or write past them. A label must end in a
// zero inside the buffer; a refusal must leave the buffer untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/entry_points.h"
#include "frame/host_records.h"

namespace {

constexpr size_t kHeaderSize = 12;
constexpr uint8_t kUntouched = 0xA5;

void Require(bool condition) {
  if (!condition) std::abort();
}

uint32_t Word(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return 0;
  lx::SettingsRecord settings;
  std::memset(&settings, 0, sizeof settings);
  const bool groupMode = data[0] & 1;
  if (groupMode) settings.deviceFlags |= lx::device_flag::kGroupMode;
  if (data[0] & 2) settings.deviceFlags |= lx::device_flag::kShortLabels;
  if (data[1] & 1) settings.option1 |= lx::option1::kShowMacData;
  settings.option2 = Word(data + 2);
  const int textSize = static_cast<int16_t>(data[6] | data[7] << 8);
  const size_t available = (size - kHeaderSize) / 4;
  int32_t count = static_cast<int32_t>(Word(data + 8));
  if (count > 0 && static_cast<size_t>(count) > available) count = static_cast<int32_t>(available);

  std::vector<uint32_t> group(1 + available);
  std::memcpy(group.data(), &count, sizeof count);
  for (size_t i = 0; i < available; ++i) group[1 + i] = Word(data + kHeaderSize + 4 * i);
  if (!groupMode && available == 0) return 0;
  const intptr_t item = groupMode ? reinterpret_cast<intptr_t>(group.data())
                                  : static_cast<intptr_t>(group[1]);

  const size_t allocated = textSize > 0 ? static_cast<size_t>(textSize) : 1;
  std::unique_ptr<char[]> text(new char[allocated]);
  std::memset(text.get(), kUntouched, allocated);
  const int result = lx::ConvertLabel(&settings, item, text.get(), textSize);
  if (result == 1) {
    Require(textSize > 0);
    Require(std::memchr(text.get(), '\0', allocated) != nullptr);
    Require(settings.labelValue == 24);
  } else {
    Require(result == 0);
    for (size_t i = 0; i < allocated; ++i) Require(static_cast<uint8_t>(text[i]) == kUntouched);
    Require(settings.labelValue == 0);
  }
  return 0;
}
