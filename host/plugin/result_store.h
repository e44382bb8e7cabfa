// The host's result-store interface over in-memory streams: stream 0 holds
// sample positions (8 bytes), stream 1 item codes (4 bytes). It also answers
// the registration table that InitProc calls.
#pragma once

#include <cstdint>
#include <functional>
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
  // Elements that could not be stored for want of memory since the last
  // clear of their stream; the stream then ends before them.
  size_t Refused() const { return refused_[0] + refused_[1]; }
  // Called before the plug-in's count and element reads are answered,
  // until it is cleared; it must not throw.
  void SetReadHook(std::function<void()> hook) { readHook_ = std::move(hook); }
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
  size_t refused_[2] = {0, 0};
  std::function<void()> readHook_;
  int32_t elementSizes_[2] = {0, 0};
  bool registered_[2] = {false, false};
};

}  // namespace lxhost
