// The host's result-store interface over two streams that spill to a file
// beyond a bound (SpillingStream): stream 0 holds sample positions (8
// bytes), stream 1 item codes (4 bytes). It also answers the registration
// table that InitProc calls.
#pragma once

#include <cstdint>
#include <algorithm>
#include <functional>
#include <vector>

#include "frame/host_records.h"
#include "host/plugin/spilling_stream.h"

namespace lxhost {

// A stream's elements as one block, valid until the stream changes.
template <typename T>
class ElementView {
 public:
  using value_type = T;
  using iterator = const T*;
  using const_iterator = const T*;

  ElementView(const T* data, size_t size) : data_(data), size_(data ? size : 0) {}
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t index) const { return data_[index]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  friend bool operator==(const ElementView& view, const std::vector<T>& elements) {
    return std::equal(view.begin(), view.end(), elements.begin(), elements.end());
  }

 private:
  const T* data_;
  size_t size_;
};

class HostResultStore {
 public:
  // `memoryElements`: how many elements of each stream stay in memory
  // before the stream spills to its file.
  explicit HostResultStore(size_t memoryElements = SpillingStream<int64_t>::kMemoryElements);
  HostResultStore(const HostResultStore&) = delete;
  HostResultStore& operator=(const HostResultStore&) = delete;

  lx::ResultStore* Interface() { return &table_; }
  lx::RegistrationTable* Registration() { return &registration_; }

  // Replaces both streams with copies of `count` items.
  void Assign(const uint32_t* codes, const int64_t* positions, size_t count);

  // Each stream as one block (SpillingStream::Data); empty when the block
  // cannot be made.
  ElementView<int64_t> Positions() { return {positions_.Data(), positions_.Size()}; }
  ElementView<uint32_t> Codes() { return {codes_.Data(), codes_.Size()}; }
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
  SpillingStream<int64_t> positions_;
  SpillingStream<uint32_t> codes_;
  size_t refused_[2] = {0, 0};
  std::function<void()> readHook_;
  int32_t elementSizes_[2] = {0, 0};
  bool registered_[2] = {false, false};
};

}  // namespace lxhost
