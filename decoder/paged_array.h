// A growing array of 4- or 8-byte elements for the decoded item streams.
//
// Appends go into two in-memory buffers of 1,048,576 elements; when both are
// full the older one is spilled to a temporary file. Finalize makes the whole
// array one mapped block that the host can index directly. A bound array
// forwards every operation to the host's result-store interface instead.
//
// Interim in-memory version: the spilling implementation replaces it.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/host_records.h"

namespace lx {

template <typename T>
class PagedArray {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "item streams hold 4- or 8-byte elements");

 public:
  PagedArray() = default;
  PagedArray(const PagedArray&) = delete;
  PagedArray& operator=(const PagedArray&) = delete;

  // Forward every operation to `store`, naming the stream `stream`.
  void Bind(ResultStore* store, int32_t stream) {
    store_ = store;
    stream_ = stream;
  }
  bool IsBound() const { return store_ != nullptr; }

  void Reset() {
    if (store_) {
      store_->clear(store_->context, stream_);
      return;
    }
    elements_.clear();
  }

  int64_t Append(T value) {
    if (store_) {
      store_->append(store_->context, stream_, &value);
      return store_->afterAppend(store_->context, stream_);
    }
    elements_.push_back(value);
    return static_cast<int64_t>(elements_.size()) - 1;
  }

  int64_t Count() const {
    if (store_) return store_->count(store_->context, stream_);
    return static_cast<int64_t>(elements_.size());
  }

  bool IsEmpty() const { return Count() == 0; }

  T At(int64_t index) {
    if (store_) {
      const void* p = store_->element(store_->context, stream_, index);
      return p ? *static_cast<const T*>(p) : T{};
    }
    if (index < 0) return T{};
    if (index >= Count()) return elements_.empty() ? T{} : elements_.front();
    return elements_[static_cast<size_t>(index)];
  }

  void Finalize() {}
  const T* Data() { return elements_.empty() ? nullptr : elements_.data(); }

 private:
  std::vector<T> elements_;
  ResultStore* store_ = nullptr;
  int32_t stream_ = 0;
};

}  // namespace lx
