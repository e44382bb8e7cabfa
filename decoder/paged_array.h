// A growing array of 4- or 8-byte elements for the decoded item streams.
//
// Appends go into two in-memory buffers of 1,048,576 elements, made in one
// allocation at the first append. When the active buffer is full the array
// switches to the other one; when that one is full as well, its elements are
// first written to the array's spill file. Spilled elements are read back in
// pages of 65,536 elements, so a sequential reader loads each page once.
// Finalize writes the rest to the file and maps the whole file, after which
// the array is one contiguous block the host can index directly.
//
// A local array creates its spill file at its first Reset (constructing one
// costs nothing else) and removes it at destruction. A bound array forwards
// every operation to the host's result-store interface and stores nothing.
//
// When something goes wrong, no element is lost silently and no read returns
// anything but what was appended:
// - No spill file (none could be created in kCreateAttempts names) or a
//   spill write that failed (a full disk): the older buffer is kept in memory
//   instead, and so is every later one of the run. Memory then grows with the
//   run; it is given back at the next Reset. An array that could not create
//   its file tries again at a later Reset only if its run needed the file,
//   so the scratch streams, reset once per frame, do not retry every frame.
// - Memory for that, or for the buffers themselves, cannot be had: the
//   element is refused (Append returns -1), and so is every later one until
//   the next Reset; Count stays at what can be read, and IsTruncated tells.
// - Finalize without a spill file, or one that cannot take everything, be
//   opened or be mapped, gathers the elements into one block in memory
//   instead, so that Data still hands over the whole array. Only when that
//   memory cannot be had does the array stay as it was: At still reads
//   every element and Data returns null. A file that vanished or was
//   replaced under its name (the mapping is smaller than what was written)
//   is given up at the next Reset for a new one, so later runs map again.
//
// Only the two widths the streams use are built: PagedArray<uint32_t> (item
// codes) and PagedArray<int64_t> (positions).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "frame/host_records.h"
#include "platform/file_paths.h"
#include "platform/large_block.h"
#include "platform/mapped_file.h"

namespace lx {

template <typename T>
class PagedArray {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "item streams hold 4- or 8-byte elements");

 public:
  static constexpr int64_t kBufferElements = 1 << 20;
  static constexpr int64_t kPageElements = 1 << 16;
  // Names tried per Reset before the array goes on without a spill file.
  static constexpr int kCreateAttempts = 8;
  // Attempts to open the finished file for mapping, and the wait between.
  static constexpr int kMapAttempts = 4;
  static constexpr uint32_t kMapRetryMilliseconds = 120;

  PagedArray() = default;
  ~PagedArray();
  PagedArray(const PagedArray&) = delete;
  PagedArray& operator=(const PagedArray&) = delete;

  // Forward every operation to `store`, naming the stream `stream`. Comes
  // right after construction, before any other operation.
  void Bind(ResultStore* store, int32_t stream) {
    store_ = store;
    stream_ = stream;
  }
  bool IsBound() const { return store_ != nullptr; }

  // Empties the array for a new run; a local array makes sure that its spill
  // file is open.
  void Reset();

  // Adds one element at the end; its index, or -1 when it was refused.
  int64_t Append(T value) {
    if (store_) return AppendBound(value);
    if (cursor_ == end_) return AppendSlow(value);
    *cursor_++ = value;
    return count_++;
  }

  int64_t Count() const { return store_ ? CountBound() : count_; }
  bool IsEmpty() const { return Count() == 0; }

  // Element `index`. An index at or beyond Count gives the array's first
  // slot (0 when there is none); a negative index gives 0.
  T At(int64_t index) {
    if (store_) return AtBound(index);
    if (index < 0) return T{};
    if (index >= count_) return FirstSlot();
    if (view_) return view_[index];
    if (index < spilled_) {
      const uint64_t offset = static_cast<uint64_t>(index - pageBase_);
      if (offset < static_cast<uint64_t>(pageCount_)) return page_[offset];
      return AtSpilled(index);
    }
    return AtInMemory(index);
  }

  // Local arrays: writes every element to the spill file and maps the whole
  // file, so that Data is one block; without a usable file, gathers them
  // into one block in memory.
  void Finalize();
  // Finalizes and returns the block; null when it could not be made.
  const T* Data();

  // Whether an element was refused since the last Reset.
  bool IsTruncated() const { return refused_ > 0; }

 private:
  int64_t AppendBound(T value);
  int32_t CountBound() const;
  T AtBound(int64_t index) const;

  int64_t AppendSlow(T value);
  bool MakeRoom();
  bool AllocateBuffers();
  bool MoveOutOlderBuffer(int older);
  bool KeepInMemory(int older);
  int64_t ActiveFill() const { return cursor_ - buffers_[active_]; }

  T FirstSlot() const;
  T AtSpilled(int64_t index);
  T AtInMemory(int64_t index) const;
  bool LoadPage(int64_t index);

  void RewindSpillFile();
  void Unmap();
  void OpenSpillFile(bool lastRunNeededOne);
  void CreateSpillFile();
  void PrepareSpillFile();
  void CloseSpillFile();
  bool WriteElements(const T* elements, int64_t n, int64_t firstIndex);
  bool WriteUnspilled();
  bool MapSpilledElements();
  void GatherInMemory();
  bool ReadSpilled(T* out);
  std::unique_ptr<platform::MappedFile> MapSpillFile();
  void ReleaseMemory();

  // Buffers: both point into block_; null before the first append and after
  // Finalize. The active buffer's fill is cursor_ - buffers_[active_].
  struct FreeBlock {
    void operator()(T* block) const { platform::FreeLargeBlock(block); }
  };
  std::unique_ptr<T[], FreeBlock> block_;
  T* buffers_[2] = {nullptr, nullptr};
  int64_t fill_[2] = {0, 0};
  int active_ = 0;
  T* cursor_ = nullptr;
  T* end_ = nullptr;
  int64_t spilled_ = 0;
  int64_t count_ = 0;
  // Full buffers that could not be spilled, oldest first; they follow the
  // spilled elements.
  std::vector<std::unique_ptr<T[]>> kept_;
  int64_t refused_ = 0;

  std::unique_ptr<T[]> page_;
  int64_t pageBase_ = 0;
  int64_t pageCount_ = 0;

  char path_[platform::kMaxPathLength] = {};
  std::FILE* file_ = nullptr;
  // No more spill writes in this run: one failed.
  bool spillFailed_ = false;
  // Nothing was written since the file was rewound to its start.
  bool fileAtStart_ = false;
  // The last attempt to create a spill file failed.
  bool creationFailed_ = false;
  // The last Finalize could not map the file by its name.
  bool mapFailed_ = false;

  std::unique_ptr<platform::MappedFile> mapping_;
  // The elements gathered in memory when the spill file could not take
  // them; view_ then points here.
  std::unique_ptr<T[], FreeBlock> gathered_;
  T* view_ = nullptr;
  int64_t viewElements_ = 0;

  ResultStore* store_ = nullptr;
  int32_t stream_ = 0;
};

extern template class PagedArray<uint32_t>;
extern template class PagedArray<int64_t>;

}  // namespace lx
