#include "host/capture/run_window.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lxhost {

namespace {

// How often a fetch that waits for the reader looks at the abort flag.
constexpr auto kAbortPollInterval = std::chrono::milliseconds(5);
constexpr size_t kMinChunks = 3;  // one being written, two held by the fetch

RunWindow* current = nullptr;

// The window's runs are written past the writer's caches: the fetch side
// reads them on another core, and a chunk it gave back still sits in that
// core's cache, so that an ordinary store would first have to fetch each
// line back. FinishStreamingStores makes them visible before a chunk is
// handed over (NextWriteChunk, Finish, Fail), so that a run appended alone
// costs no fence.
#if defined(__x86_64__)
inline void StreamRun(Run* out, int64_t start, const SampleWords& words) {
  auto* const words64 = reinterpret_cast<long long*>(out);
  _mm_stream_si64(words64, start);
  _mm_stream_si64(words64 + 1, static_cast<long long>(words.low));
  _mm_stream_si64(words64 + 2, static_cast<long long>(words.high));
}
inline void FinishStreamingStores() { _mm_sfence(); }
#else
inline void StreamRun(Run* out, int64_t start, const SampleWords& words) {
  out->start = start;
  StoreWords(out->sample, words);
}
inline void FinishStreamingStores() {}
#endif

}  // namespace

RunWindow::RunWindow(size_t chunkRuns, size_t chunkCount)
    : chunkRuns_(std::max<size_t>(chunkRuns, 1)), pool_(std::max(chunkCount, kMinChunks)) {
  for (Chunk& chunk : pool_) {
    chunk.runs.reset(new Run[chunkRuns_]);
    free_.push_back(&chunk);
  }
}

void RunWindow::CountEdges(int channel, int64_t from, int64_t to) {
  countChannel_ = channel >= 0 && channel < lx::kMaxChannels ? channel : -1;
  countFrom_ = from;
  countTo_ = to;
  edges_ = 0;
}

void RunWindow::FailNotRising(int64_t start) const {
  throw std::invalid_argument("RunWindow::AppendRun: run at " + std::to_string(start) +
                              " not after the last run at " + std::to_string(lastStart_));
}

void RunWindow::NextWriteChunk() {
  FinishStreamingStores();
  std::unique_lock<std::mutex> lock(mutex_);
  if (writing_) {
    filled_.push_back(writing_);
    writing_ = nullptr;
    if (filled_.size() >= Refill()) changed_.notify_all();
  }
  // Once out of room, the reader waits for Room() free chunks.
  if (free_.empty()) changed_.wait(lock, [this] { return closed_ || free_.size() >= Room(); });
  if (closed_) throw Closed{};
  writing_ = free_.front();
  free_.pop_front();
  writing_->size = 0;
}

void RunWindow::AppendRuns(const Run* runs, size_t count) {
  const Run* const end = runs + count;
  const int channel = countChannel_;
  const int64_t countFrom = countFrom_;
  const int64_t countTo = countTo_;
  while (runs != end) {
    if (!writing_ || writing_->size == chunkRuns_) NextWriteChunk();
    // The state in registers while a chunk fills, back in the members
    // before the next chunk is waited for (which may end the reader).
    SampleWords last = lastWords_;
    int64_t lastStart = lastStart_;
    bool haveLast = haveLast_;
    bool lastLevel = lastLevel_;
    int64_t edges = edges_;
    Run* const first = writing_->runs.get();
    Run* out = first + writing_->size;
    Run* const outEnd = first + chunkRuns_;
    bool notRising = false;
    for (; runs != end && out != outEnd; ++runs) {
      const SampleWords words = LoadWords(runs->sample);
      if (haveLast && words == last) continue;
      const int64_t start = runs->start;
      if (__builtin_expect(haveLast && start <= lastStart, 0)) {
        notRising = true;
        break;
      }
      StreamRun(out++, start, words);
      if (channel >= 0) {
        const bool level = Level(words, channel);
        edges += start >= countFrom && start < countTo && haveLast && level != lastLevel;
        lastLevel = level;
      }
      last = words;
      lastStart = start;
      haveLast = true;
    }
    writing_->size = static_cast<size_t>(out - first);
    lastWords_ = last;
    lastStart_ = lastStart;
    haveLast_ = haveLast;
    lastLevel_ = lastLevel;
    edges_ = edges;
    if (notRising) FailNotRising(runs->start);
  }
}

void RunWindow::Finish() {
  FinishStreamingStores();
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) throw Closed{};
  if (writing_ && !writing_->empty()) filled_.push_back(writing_);
  writing_ = nullptr;
  finished_ = true;
  changed_.notify_all();
}

void RunWindow::Fail(std::exception_ptr error) {
  FinishStreamingStores();
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  if (writing_ && !writing_->empty()) filled_.push_back(writing_);
  writing_ = nullptr;
  error_ = error;
  finished_ = true;
  changed_.notify_all();
}

void RunWindow::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  while (!filled_.empty()) {
    free_.push_back(filled_.front());
    filled_.pop_front();
  }
  changed_.notify_all();
}

std::exception_ptr RunWindow::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

bool RunWindow::TakeChunk() {
  if (dataEnded_) return false;
  Chunk* taken = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (filled_.empty()) {
      const auto waitStart = std::chrono::steady_clock::now();
      const bool more = WaitForChunk(lock);
      waitSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
      if (!more) {
        dataEnded_ = true;
        return false;
      }
    }
    taken = filled_.front();
    filled_.pop_front();
    if (older_) {
      free_.push_back(older_);
      droppedAny_ = true;
      if (free_.size() >= Room()) changed_.notify_all();
    }
  }
  older_ = newer_;
  newer_ = taken;
  return true;
}

bool RunWindow::WaitForChunk(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (filled_.size() >= Refill()) return true;
    if (finished_) return !filled_.empty();
    if (closed_ || (abortFlag_ && __atomic_load_n(abortFlag_, __ATOMIC_RELAXED) != 0)) return false;
    changed_.wait_for(lock, kAbortPollInterval);
  }
}

const Run* RunWindow::Find(const Chunk& chunk, int64_t position) {
  const auto it = std::upper_bound(chunk.begin(), chunk.end(), position,
                                   [](int64_t p, const Run& r) { return p < r.start; });
  return &*(it - 1);  // the caller makes sure that the chunk's first run is at or before position
}

int64_t RunWindow::Answer(const Chunk& chunk, const Run* run, uint8_t* sample) {
  std::memcpy(sample, run->sample.data(), lx::kSampleVectorSize);
  next_ = run + 1;
  nextEnd_ = chunk.end();
  return next_ != nextEnd_ ? next_->start : StartAfterChunk();
}

int64_t RunWindow::StartAfterChunk() {
  const bool inOlder = older_ && nextEnd_ == older_->end();
  if (!inOlder && !TakeChunk()) return -1;
  next_ = newer_->begin();
  nextEnd_ = newer_->end();
  return next_->start;
}

int64_t RunWindow::FetchAnywhere(int64_t position, uint8_t* sample) {
  if (!newer_ && !TakeChunk()) {  // an empty capture
    std::memset(sample, 0, lx::kSampleVectorSize);
    return -1;
  }
  // A position at or past the newest run held may lie in a chunk still to
  // come: chunks are taken in until one starts past it.
  while (position >= newer_->back().start && TakeChunk())
    if (position < newer_->front().start) return Answer(*older_, &older_->back(), sample);
  if (position >= newer_->front().start) return Answer(*newer_, Find(*newer_, position), sample);
  if (older_ && position >= older_->front().start) return Answer(*older_, Find(*older_, position), sample);
  const Chunk& first = older_ ? *older_ : *newer_;
  if (!droppedAny_) {  // before the capture's first run
    std::memset(sample, 0, lx::kSampleVectorSize);
    next_ = first.begin();
    nextEnd_ = first.end();
    return next_->start;
  }
  ++behind_;
  return Answer(first, first.begin(), sample);
}

int64_t RunWindow::FetchCallback(int64_t position, uint8_t* sample) {
  if (!current) {
    std::memset(sample, 0, lx::kSampleVectorSize);
    return -1;
  }
  return current->Fetch(position, sample);
}

int64_t RunWindow::ContextFetchCallback(void* context, int64_t position, uint8_t* sample) {
  if (!context) {
    std::memset(sample, 0, lx::kSampleVectorSize);
    return -1;
  }
  return static_cast<RunWindow*>(context)->Fetch(position, sample);
}

void RunWindow::SetCurrent(RunWindow* window) { current = window; }

}  // namespace lxhost
