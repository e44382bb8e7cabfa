#include "decoder/paged_array.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/temp_files.h"
#include "platform/file_stream.h"
#include "platform/sleep.h"

namespace lx {

namespace {

// Spill files are created empty, or emptied when a finalised array starts a
// new run.
constexpr char kSpillMode[] = "w+b";
// A new spill file is created exclusively: the name only says that no file of
// that name existed a moment ago, and another process that announced the same
// directory may pick the same millisecond and counter. Sharing the file would
// mix both processes' items.
constexpr char kNewSpillMode[] = "w+bx";

}  // namespace

template <typename T>
PagedArray<T>::~PagedArray() {
  if (store_) return;
  ReleaseMemory();
  Unmap();
  CloseSpillFile();
  if (path_[0]) RemoveFileUtf8(path_);
  path_[0] = '\0';
}

// --- bound array: every operation goes to the host's slot ---------------------

template <typename T>
int64_t PagedArray<T>::AppendBound(T value) {
  if (store_->append) store_->append(store_->context, stream_, &value);
  return store_->afterAppend ? store_->afterAppend(store_->context, stream_) : -1;
}

template <typename T>
int32_t PagedArray<T>::CountBound() const {
  return store_->count ? store_->count(store_->context, stream_) : 0;
}

template <typename T>
T PagedArray<T>::AtBound(int64_t index) const {
  const void* element = store_->element ? store_->element(store_->context, stream_, index) : nullptr;
  if (!element) return T{};
  T value;
  std::memcpy(&value, element, sizeof value);
  return value;
}

// --- Reset -----------------------------------------------------------------------

// Counters go to 0 and buffers stay allocated. Memory kept for a run that
// could not spill is given back. An array that could not create a spill file
// tries again only when its last run needed one, so that the scratch streams,
// reset once per frame, do not retry on every frame.
template <typename T>
void PagedArray<T>::Reset() {
  if (store_) {
    if (store_->clear) store_->clear(store_->context, stream_);
    return;
  }
  const bool lastRunNeededFile = !kept_.empty() || refused_ > 0;
  fill_[0] = fill_[1] = 0;
  active_ = 0;
  cursor_ = buffers_[0];
  end_ = buffers_[0] ? buffers_[0] + kBufferElements : nullptr;
  spilled_ = 0;
  count_ = 0;
  kept_.clear();
  refused_ = 0;
  spillFailed_ = false;
  pageBase_ = 0;
  pageCount_ = 0;
  RewindSpillFile();
  Unmap();
  OpenSpillFile(lastRunNeededFile);
}

// Back to offset 0 with one zero byte there, so that the file is never empty
// when it is mapped; its old contents stay behind and are overwritten by
// later spills. Skipped when nothing was written since the last rewind.
template <typename T>
void PagedArray<T>::RewindSpillFile() {
  if (!file_ || fileAtStart_) return;
  const char zero = 0;
  fileAtStart_ = platform::SeekStream(file_, 0, SEEK_SET) &&
                 std::fwrite(&zero, 1, 1, file_) == 1 &&
                 platform::SeekStream(file_, 0, SEEK_SET);
}

template <typename T>
void PagedArray<T>::Unmap() {
  mapping_.reset();
  gathered_.reset();
  view_ = nullptr;
  viewElements_ = 0;
}

// A file whose name no longer leads to it (a Finalize could not map it: it
// vanished or was replaced) is given up for a new name. After a Finalize the
// same file is opened again, emptied; when that fails (its folder went
// away) the array takes a new name, perhaps in the host's new directory, and
// without one keeps its elements in memory.
template <typename T>
void PagedArray<T>::OpenSpillFile(bool lastRunNeededOne) {
  if (mapFailed_) {
    mapFailed_ = false;
    CloseSpillFile();
    if (path_[0]) RemoveFileUtf8(path_);
    path_[0] = '\0';
    CreateSpillFile();
    return;
  }
  if (file_) return;
  if (path_[0]) {
    if (OpenStdioFileUtf8(&file_, path_, kSpillMode) == 0) {
      PrepareSpillFile();
      return;
    }
    path_[0] = '\0';
    CreateSpillFile();
    return;
  }
  if (!creationFailed_ || lastRunNeededOne) CreateSpillFile();
}

// A freshly opened file is unbuffered, so that a failed write shows at once
// and not at some later flush, and gets its zero byte at once, so that even
// an empty run can be mapped.
template <typename T>
void PagedArray<T>::PrepareSpillFile() {
  platform::DisableStreamBuffering(file_);
  fileAtStart_ = false;
  RewindSpillFile();
}

// Each attempt takes a new name.
template <typename T>
void PagedArray<T>::CreateSpillFile() {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    if (!MakeTempFileName(path_, sizeof path_)) break;
    if (OpenStdioFileUtf8(&file_, path_, kNewSpillMode) == 0) {
      PrepareSpillFile();
      creationFailed_ = false;
      return;
    }
  }
  path_[0] = '\0';  // no file of ours behind that name
  creationFailed_ = true;
}

template <typename T>
void PagedArray<T>::CloseSpillFile() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

// --- Append ------------------------------------------------------------------------

// Once an element was refused every later one is too, until the next
// Reset: the array stays a prefix of what was appended, never a prefix with
// a hole in it.
template <typename T>
int64_t PagedArray<T>::AppendSlow(T value) {
  if (refused_ > 0 || !MakeRoom()) {
    ++refused_;
    return -1;
  }
  *cursor_++ = value;
  return count_++;
}

// The active buffer is full, or there are no buffers yet. Switching waits
// for the append that needs the room, so 2,097,152 elements stay in memory
// and the next one spills the older buffer.
template <typename T>
bool PagedArray<T>::MakeRoom() {
  if (view_) return false;  // finalised: the run is over
  if (!block_) return AllocateBuffers();
  const int older = 1 - active_;
  if (fill_[older] == kBufferElements && !MoveOutOlderBuffer(older)) return false;
  fill_[active_] = kBufferElements;
  active_ = older;
  cursor_ = buffers_[active_];
  end_ = cursor_ + kBufferElements;
  return true;
}

template <typename T>
bool PagedArray<T>::AllocateBuffers() {
  block_.reset(static_cast<T*>(platform::AllocateLargeBlock(2 * kBufferElements * sizeof(T))));
  if (!block_) return false;
  buffers_[0] = block_.get();
  buffers_[1] = block_.get() + kBufferElements;
  fill_[0] = fill_[1] = 0;
  active_ = 0;
  cursor_ = buffers_[0];
  end_ = cursor_ + kBufferElements;
  return true;
}

// Spills the full older buffer; once a spill has failed in this run (or
// there is no file), it and every later one stay in memory instead, so that
// the file never has a hole.
template <typename T>
bool PagedArray<T>::MoveOutOlderBuffer(int older) {
  if (file_ && !spillFailed_ && kept_.empty()) {
    if (WriteElements(buffers_[older], kBufferElements, spilled_)) {
      spilled_ += kBufferElements;
      fill_[older] = 0;
      return true;
    }
    spillFailed_ = true;
  }
  return KeepInMemory(older);
}

template <typename T>
bool PagedArray<T>::KeepInMemory(int older) {
  std::unique_ptr<T[]> copy(new (std::nothrow) T[kBufferElements]);
  if (!copy) return false;
  std::memcpy(copy.get(), buffers_[older], kBufferElements * sizeof(T));
  try {
    kept_.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return false;
  }
  fill_[older] = 0;
  return true;
}

// Writes n elements as elements firstIndex.. of the file; true when all of
// them went out.
template <typename T>
bool PagedArray<T>::WriteElements(const T* elements, int64_t n, int64_t firstIndex) {
  fileAtStart_ = false;
  if (!platform::SeekStream(file_, firstIndex * static_cast<int64_t>(sizeof(T)), SEEK_SET))
    return false;
  return std::fwrite(elements, sizeof(T), static_cast<size_t>(n), file_) ==
         static_cast<size_t>(n);
}

// --- At ----------------------------------------------------------------------------

template <typename T>
T PagedArray<T>::FirstSlot() const {
  if (view_) return viewElements_ > 0 ? view_[0] : T{};
  return buffers_[0] ? buffers_[0][0] : T{};
}

template <typename T>
T PagedArray<T>::AtSpilled(int64_t index) {
  if (!LoadPage(index)) return T{};
  const int64_t offset = index - pageBase_;
  return offset < pageCount_ ? page_[offset] : T{};
}

// Elements after the spilled ones: the kept buffers, then the older buffer,
// then the active one.
template <typename T>
T PagedArray<T>::AtInMemory(int64_t index) const {
  const int64_t inKept = index - spilled_;
  const int64_t keptElements = static_cast<int64_t>(kept_.size()) * kBufferElements;
  if (inKept < keptElements) return kept_[inKept / kBufferElements][inKept % kBufferElements];
  const int64_t back = count_ - index;  // 1 for the newest element
  const int64_t activeFill = ActiveFill();
  if (back <= activeFill) return buffers_[active_][activeFill - back];
  const int older = 1 - active_;
  return buffers_[older][fill_[older] + activeFill - back];
}

// Reads the page of `index` from the file. The page is marked empty before
// the read, so that a failed read never leaves a page that claims elements
// it does not hold.
template <typename T>
bool PagedArray<T>::LoadPage(int64_t index) {
  if (!file_) return false;
  if (!page_) {
    page_.reset(new (std::nothrow) T[kPageElements]);
    if (!page_) return false;
  }
  pageBase_ = 0;
  pageCount_ = 0;
  const int64_t base = index / kPageElements * kPageElements;
  const int64_t available = spilled_ - base;
  if (available <= 0) return false;
  if (!platform::SeekStream(file_, base * static_cast<int64_t>(sizeof(T)), SEEK_SET)) return false;
  const size_t wanted = static_cast<size_t>(std::min(available, kPageElements));
  const size_t read = std::fread(page_.get(), sizeof(T), wanted, file_);
  if (read == 0) return false;
  pageBase_ = base;
  pageCount_ = static_cast<int64_t>(read);
  return true;
}

// --- Finalize ------------------------------------------------------------------------

template <typename T>
void PagedArray<T>::Finalize() {
  if (store_ || view_) return;
  if (file_ && MapSpilledElements()) return;
  GatherInMemory();
}

// Writes the rest to the spill file and maps it; false when the file cannot
// take every element or cannot be mapped.
template <typename T>
bool PagedArray<T>::MapSpilledElements() {
  if (!WriteUnspilled()) return false;
  if (!platform::SeekStream(file_, 0, SEEK_END)) return false;
  const int64_t size = platform::TellStream(file_);
  if (size < count_ * static_cast<int64_t>(sizeof(T))) return false;
  // The file behind the name must be the one written: one that vanished,
  // or was replaced by a smaller one, would hand out a view that is short
  // of the count.
  std::unique_ptr<platform::MappedFile> mapping = MapSpillFile();
  if (!mapping || mapping->Size() < static_cast<size_t>(size)) {
    mapFailed_ = true;
    return false;
  }
  CloseSpillFile();
  mapping_ = std::move(mapping);
  view_ = reinterpret_cast<T*>(mapping_->View());
  viewElements_ = static_cast<int64_t>(mapping_->Size() / sizeof(T));
  ReleaseMemory();
  return true;
}

// Without a spill file that holds every element (none could be made, its
// folder is not usable, a write failed on a full disk, the file vanished),
// the elements are gathered into one block in memory instead, so that the
// array is still handed over whole. Without memory for that, the array
// stays as it was and Data returns null.
template <typename T>
void PagedArray<T>::GatherInMemory() {
  const int64_t slots = std::max<int64_t>(count_, 1);
  std::unique_ptr<T[], FreeBlock> block(
      static_cast<T*>(platform::AllocateLargeBlock(static_cast<size_t>(slots) * sizeof(T))));
  if (!block) return;
  block[0] = T{};
  if (spilled_ > 0 && !ReadSpilled(block.get())) return;
  T* out = block.get() + spilled_;
  for (const std::unique_ptr<T[]>& kept : kept_) {
    std::memcpy(out, kept.get(), kBufferElements * sizeof(T));
    out += kBufferElements;
  }
  if (block_) {
    const int older = 1 - active_;
    std::memcpy(out, buffers_[older], static_cast<size_t>(fill_[older]) * sizeof(T));
    out += fill_[older];
    std::memcpy(out, buffers_[active_], static_cast<size_t>(ActiveFill()) * sizeof(T));
  }
  gathered_ = std::move(block);
  view_ = gathered_.get();
  viewElements_ = count_;
  ReleaseMemory();
}

template <typename T>
bool PagedArray<T>::ReadSpilled(T* out) {
  if (!file_ || !platform::SeekStream(file_, 0, SEEK_SET)) return false;
  return std::fread(out, sizeof(T), static_cast<size_t>(spilled_), file_) == static_cast<size_t>(spilled_);
}

// Everything after the spilled elements, in append order: the kept buffers,
// the older buffer (full or empty) and the active one. The counters keep
// their values, so a failed write leaves the array readable as before.
template <typename T>
bool PagedArray<T>::WriteUnspilled() {
  int64_t next = spilled_;
  for (const std::unique_ptr<T[]>& kept : kept_) {
    if (!WriteElements(kept.get(), kBufferElements, next)) return false;
    next += kBufferElements;
  }
  if (!block_) return next == count_;
  const int older = 1 - active_;
  if (fill_[older] > 0) {
    if (!WriteElements(buffers_[older], fill_[older], next)) return false;
    next += fill_[older];
  }
  if (ActiveFill() > 0 && !WriteElements(buffers_[active_], ActiveFill(), next)) return false;
  return true;
}

template <typename T>
std::unique_ptr<platform::MappedFile> PagedArray<T>::MapSpillFile() {
  for (int attempt = 0; attempt < kMapAttempts; ++attempt) {
    if (attempt > 0) platform::SleepMilliseconds(kMapRetryMilliseconds);
    platform::FileHandle file = CreateFileUtf8(path_, platform::FileAccess::ReadWrite,
                                               platform::FileDisposition::OpenExisting);
    if (file.IsOpen()) return platform::MappedFile::Map(std::move(file));
  }
  return nullptr;
}

template <typename T>
void PagedArray<T>::ReleaseMemory() {
  block_.reset();
  buffers_[0] = buffers_[1] = nullptr;
  cursor_ = end_ = nullptr;
  kept_.clear();
  page_.reset();
  pageBase_ = 0;
  pageCount_ = 0;
}

template <typename T>
const T* PagedArray<T>::Data() {
  if (store_) return nullptr;
  Finalize();
  return view_;
}

template class PagedArray<uint32_t>;
template class PagedArray<int64_t>;

}  // namespace lx
