// The host's result-store interface over in-memory streams: stream 0 holds
// sample positions (8 bytes), stream 1 item codes (4 bytes). It also answers
// the registration table that InitProc calls.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/host_records.h"

namespace lxhost {

class HostResultStore {
 public:
  HostResultStore();
  HostResultStore(const HostResultStore&) = delete;
  HostResultStore& operator=(const HostResultStore&) = delete;

  lx::ResultStore* Interface() { return &table_; }
  lx::RegistrationTable* Registration() { return &registration_; }

  // Replaces both streams with copies of `count` items.
  void Assign(const uint32_t* codes, const int64_t* positions, size_t count);

  const std::vector<int64_t>& Positions() const { return positions_; }
  const std::vector<uint32_t>& Codes() const { return codes_; }
  int32_t RegisteredElementSize(int32_t stream) const;
  bool IsRegistered(int32_t stream) const;

 private:
  static void Clear(void* context, int32_t stream);
  static int32_t Count(void* context, int32_t stream);
  static int32_t AfterAppend(void* context, int32_t stream);
  static void Append(void* context, int32_t stream, const void* element);
  static const void* Element(void* context, int32_t stream, int64_t index);
  static void RegisterElementSize(void* context, int32_t stream, int32_t size);
  static void RegisterStream(void* context, int32_t stream);

  lx::ResultStore table_{};
  lx::RegistrationTable registration_{};
  std::vector<int64_t> positions_;
  std::vector<uint32_t> codes_;
  int32_t elementSizes_[2] = {0, 0};
  bool registered_[2] = {false, false};
};

}  // namespace lxhost
