#include "frame/module_state.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "frame/vm_xbase_t1s.h"

namespace lx {

namespace {

constexpr int kWidthTableSlots = 32;

// Widths of the report columns after "Clock", in column order.
constexpr std::array<int32_t, 11> kFullReportWidths = {100, 130, 130, 80, 80, 80,
                                                       100, 100, 180, 80, 200};
constexpr std::array<int32_t, 3> kPhyOnlyWidths = {100, 180, 200};

struct HostInfoStore {
  char directory[message::kDirectoryCapacity] = {};
  CaptureTimeRecord captureTime{};
};

std::unique_ptr<VmXBase_T1S>& GlobalDecoderSlot() {
  static std::unique_ptr<VmXBase_T1S> instance;
  return instance;
}

HostInfoStore& Store() {
  static HostInfoStore store;
  return store;
}

// A directory of more than 259 characters does not fit the store and is not
// kept in part: a cut path would name another directory. The store is
// emptied instead, so spill and PCAP files go to the default places.
void StoreDirectory(const char* text) {
  HostInfoStore& store = Store();
  if (!text) return;
  const size_t length = strnlen(text, message::kDirectoryCapacity);
  if (length >= static_cast<size_t>(message::kDirectoryCapacity)) {
    store.directory[0] = '\0';
    return;
  }
  std::memcpy(store.directory, text, length + 1);
}

void StoreCaptureTime(const void* data) {
  if (!data) return;
  HostInfoStore& store = Store();
  int32_t length = 0;
  std::memcpy(&length, data, sizeof length);
  uint32_t n = static_cast<uint32_t>(length);
  if (n == 0 || n > kCaptureTimeRecordSize) n = kCaptureTimeRecordSize;
  std::memset(&store.captureTime, 0, sizeof store.captureTime);
  std::memcpy(&store.captureTime, data, n);
  store.captureTime.size = static_cast<int32_t>(kCaptureTimeRecordSize);
}

}  // namespace

VmXBase_T1S* GlobalDecoder() { return GlobalDecoderSlot().get(); }

VmXBase_T1S& CreateGlobalDecoder() {
  auto& slot = GlobalDecoderSlot();
  if (!slot) slot = std::make_unique<VmXBase_T1S>();
  return *slot;
}

void DestroyGlobalDecoder() { GlobalDecoderSlot().reset(); }

std::array<int32_t, kColumnWidthSlots>& ColumnWidths() {
  static std::array<int32_t, kColumnWidthSlots> widths{};
  return widths;
}

void SelectColumnWidths(bool fullReport) {
  auto& widths = ColumnWidths();
  std::fill(widths.begin(), widths.begin() + kWidthTableSlots, 0);
  if (fullReport)
    std::copy(kFullReportWidths.begin(), kFullReportWidths.end(), widths.begin());
  else
    std::copy(kPhyOnlyWidths.begin(), kPhyOnlyWidths.end(), widths.begin());
}

void StoreHostMessage(uint32_t type, const void* data) {
  switch (type & 0xFFFF) {
    case message::kDirectory:
      StoreDirectory(static_cast<const char*>(data));
      break;
    case message::kCaptureTime:
      StoreCaptureTime(data);
      break;
    default:
      break;  // 2, 5, 6, 7, 8, 10, 11 are accepted; nothing depends on them
  }
}

bool GetHostInfo(uint32_t type, void* buffer) {
  if (!buffer) return false;
  const HostInfoStore& store = Store();
  if (type == message::kDirectory) {
    std::memcpy(buffer, store.directory, sizeof store.directory);
    return true;
  }
  if (type == message::kCaptureTime) {
    int32_t asked = 0;
    std::memcpy(&asked, buffer, sizeof asked);
    uint32_t n = static_cast<uint32_t>(asked);
    if (n == 0 || n > kCaptureTimeRecordSize) n = kCaptureTimeRecordSize;
    std::memcpy(buffer, &store.captureTime, n);
    if (n >= sizeof(int32_t)) {
      const int32_t size = static_cast<int32_t>(kCaptureTimeRecordSize);
      std::memcpy(buffer, &size, sizeof size);
    }
    return true;
  }
  return false;
}

void ResetHostInfo() { Store() = HostInfoStore{}; }

}  // namespace lx
