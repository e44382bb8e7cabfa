// One stream of the host's result store: its elements in memory up to a
// bound, and beyond it in a temporary file of the stream's own, so that a
// long capture's items (12 bytes each, about 15 MB per second of a loaded
// bus) do not have to fit in memory. The file is created unlinked (never
// visible under a name) and owner-only, in the system's temporary folder
// (TMPDIR), and goes away with the stream. Without a file, or when it takes
// no more (a full disk), the rest stays in memory, as much as fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lxhost {

template <typename T>
class SpillingStream {
 public:
  static constexpr size_t kMemoryElements = size_t{1} << 20;

  explicit SpillingStream(size_t memoryElements = kMemoryElements);
  ~SpillingStream();
  SpillingStream(const SpillingStream&) = delete;
  SpillingStream& operator=(const SpillingStream&) = delete;

  void Clear();
  // False when the element could not be kept for want of memory: the
  // stream then ends before it.
  bool Append(T value);
  size_t Size() const { return spilled_ + memory_.size(); }
  // Element `index` (below Size), valid until the next call.
  const T* At(size_t index);
  // Every element in one block: the spilled ones mapped from the file
  // (shared and read-only, so that a walk can give its pages back) with the
  // rest written after them (or, when the file takes no more, everything
  // gathered in memory). Valid until the next Append or Clear; null when
  // the block cannot be made.
  const T* Data();

 private:
  bool Spill();
  bool Map(size_t elements);
  void Unmap();
  const T* Gather();

  size_t memoryElements_;
  int fd_ = -1;
  bool inMemoryOnly_ = false;  // the file failed: the rest of the run stays in memory
  size_t spilled_ = 0;       // elements in the file, before those in memory
  std::vector<T> memory_;
  std::vector<T> gathered_;  // Data's block when the file could not take the rest
  void* mapping_ = nullptr;
  size_t mappedElements_ = 0;
};

extern template class SpillingStream<int64_t>;
extern template class SpillingStream<uint32_t>;

}  // namespace lxhost
