#include "host/plugin/spilling_stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/output/unnamed_file.h"

namespace lxhost {

namespace {

// An unlinked file of the owner's only, in the system's temporary folder.
int CreateUnlinkedFile() {
  std::error_code error;
  const std::string folder = std::filesystem::temp_directory_path(error).string();
  if (error) return -1;
  return CreateUnnamedFile(folder, "lxhost-store-");
}

// Calls `transfer` (pread or pwrite) until every byte has moved; false on
// an error or at the end of the file.
template <typename Byte, typename Transfer>
bool TransferAll(Transfer transfer, int fd, Byte* p, size_t bytes, off_t offset) {
  while (bytes > 0) {
    const ssize_t n = transfer(fd, p, bytes, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t bytes, off_t offset) {
  return TransferAll(::pwrite, fd, static_cast<const char*>(data), bytes, offset);
}

bool ReadAll(int fd, void* data, size_t bytes) { return TransferAll(::pread, fd, static_cast<char*>(data), bytes, 0); }

}  // namespace

template <typename T>
SpillingStream<T>::SpillingStream(size_t memoryElements) : memoryElements_(memoryElements > 0 ? memoryElements : 1) {}

template <typename T>
SpillingStream<T>::~SpillingStream() {
  Unmap();
  if (fd_ >= 0) ::close(fd_);
}

template <typename T>
void SpillingStream<T>::Clear() {
  Unmap();
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
    ::close(fd_);  // a file that cannot be emptied is not used again
    fd_ = -1;
  }
  spilled_ = 0;
  inMemoryOnly_ = false;
  memory_.clear();
  gathered_ = std::vector<T>();
}

template <typename T>
bool SpillingStream<T>::Append(T value) {
  // A file that cannot be made or takes no more: the rest stays in memory.
  if (memory_.size() >= memoryElements_ && !inMemoryOnly_ && !Spill()) inMemoryOnly_ = true;
  try {
    memory_.push_back(value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Moves the elements in memory to the end of the file. False when a write
// failed; the elements stay in memory then, and the file as it was.
template <typename T>
bool SpillingStream<T>::Spill() {
  if (fd_ < 0) fd_ = CreateUnlinkedFile();
  if (fd_ < 0) return false;
  if (memory_.empty()) return true;
  if (!WriteAll(fd_, memory_.data(), memory_.size() * sizeof(T), static_cast<off_t>(spilled_ * sizeof(T))))
    return false;
  spilled_ += memory_.size();
  memory_.clear();
  return true;
}

template <typename T>
const T* SpillingStream<T>::At(size_t index) {
  if (index >= Size()) return nullptr;
  if (index >= spilled_) return &memory_[index - spilled_];
  if (index >= mappedElements_ && !Map(spilled_)) return nullptr;
  return static_cast<const T*>(mapping_) + index;
}

template <typename T>
const T* SpillingStream<T>::Data() {
  if (spilled_ == 0) return memory_.data();
  if (inMemoryOnly_ || !Spill()) return Gather();
  if (mappedElements_ < spilled_ && !Map(spilled_)) return Gather();
  return static_cast<const T*>(mapping_);
}

template <typename T>
bool SpillingStream<T>::Map(size_t elements) {
  Unmap();
  void* view = ::mmap(nullptr, elements * sizeof(T), PROT_READ, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) return false;
  mapping_ = view;
  mappedElements_ = elements;
  return true;
}

template <typename T>
void SpillingStream<T>::Unmap() {
  if (mapping_) ::munmap(mapping_, mappedElements_ * sizeof(T));
  mapping_ = nullptr;
  mappedElements_ = 0;
}

// The file's elements read back into memory, the rest after them: for a
// file that cannot take the rest or be mapped.
template <typename T>
const T* SpillingStream<T>::Gather() {
  try {
    gathered_.resize(Size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!ReadAll(fd_, gathered_.data(), spilled_ * sizeof(T))) return nullptr;
  std::copy(memory_.begin(), memory_.end(), gathered_.begin() + static_cast<std::ptrdiff_t>(spilled_));
  return gathered_.data();
}

template class SpillingStream<int64_t>;
template class SpillingStream<uint32_t>;

}  // namespace lxhost
