// A bounded window of runs between a capture reader thread and the plug-in's
// fetch callbacks: the capture is read while it is decoded, in a fixed
// amount of memory whatever its length.
//
// The reader appends runs through the writer side, in batches, into a
// chunk at a time; a fixed pool of chunks (kChunkCount of kChunkRuns runs)
// is all the memory the window has. The fetch side holds the last two
// chunks it reached and answers the forward scan from them in O(1),
// waiting for the reader when the scan is ahead of it. Chunks behind the
// scan go back to the reader. Either side that waits sleeps for many
// chunks at once (the fetch for a full window, a reader out of room for
// half of it): a wake costs the other side a system call.
//
// A fetch before the window's start (the plug-in's reader only moves
// forward; nothing but a host that steps back could ask for it) is answered
// as a fetch at the window's start, and counted. Before the capture's first
// run the levels read 0, as in Capture.
//
// The writer counts the level changes of one channel in a range on the way,
// for the decode summary.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "host/capture/capture.h"

namespace lxhost {

class RunWindow {
 public:
  static constexpr size_t kChunkRuns = size_t{1} << 14;  // 384 KiB
  static constexpr size_t kChunkCount = 16;              // 6 MiB in all
  static constexpr size_t kPrefetchRuns = 32;            // how far ahead the fetch asks for runs

  // Thrown inside the writer once the fetch side has closed the window:
  // the reader unwinds and stops.
  struct Closed {};

  // Chunks of `chunkRuns` runs, `chunkCount` of them (at least 3: one being
  // written, two held by the fetch side).
  explicit RunWindow(size_t chunkRuns = kChunkRuns, size_t chunkCount = kChunkCount);
  RunWindow(const RunWindow&) = delete;
  RunWindow& operator=(const RunWindow&) = delete;

  // --- writer side (the reader thread) ----------------------------------------

  // Level changes of `channel` at run starts in [from, to) are counted.
  void CountEdges(int channel, int64_t from, int64_t to);

  // Appends a run. Starts must rise strictly; a sample equal to the last
  // run's extends that run. Throws Closed once the window is closed.
  void AppendRun(int64_t start, const SampleVector& sample) {
    const Run run{start, sample};
    AppendRuns(&run, 1);
  }
  // Appends `count` runs at `runs`, as AppendRun one after the other
  // would, in one pass with the window's state in registers: the readers
  // hand over their runs in batches. Throws std::invalid_argument for a
  // start that does not rise, after the runs before it.
  void AppendRuns(const Run* runs, size_t count);
  // The reader's end: every run is in. Throws Closed once the window is
  // closed.
  void Finish();
  // The reader's failure: the fetch side sees the data end where it
  // stopped, and Error() gives it.
  void Fail(std::exception_ptr error);

  // --- fetch side (the plug-in's thread) ------------------------------------

  // While the fetch waits for the reader, a non-zero *abortFlag ends the
  // data there (the run is being stopped). May be null.
  void SetAbortFlag(const int32_t* abortFlag) { abortFlag_ = abortFlag; }

  // As Capture::Fetch.
  int64_t Fetch(int64_t position, uint8_t* sample) {
    // The cursor in locals: `sample` may alias the members, so that the
    // members would be read again after the copy, each read waiting for the
    // store before it.
    const Run* const run = next_;
    const Run* const end = nextEnd_;
    if (run != end && run->start == position) {
      // The runs ahead come from memory: asked for early, they arrive
      // before the scan needs them.
      __builtin_prefetch(run + kPrefetchRuns);
      const Run* const next = run + 1;
      next_ = next;
      std::memcpy(sample, run->sample.data(), lx::kSampleVectorSize);
      return next != end ? next->start : StartAfterChunk();
    }
    return FetchAnywhere(position, sample);
  }

  // Ends the stream from the fetch side: the writer throws Closed at its
  // next chunk, and what is still queued is dropped. Idempotent.
  void Close();

  // The edges counted; read once the reader thread has stopped.
  int64_t Edges() const { return edges_; }
  // Fetches answered from the window's start because they asked for a
  // position before it.
  int64_t FetchesBehindWindow() const { return behind_; }
  // How long fetches waited for the reader, in seconds: the part of the
  // decode's time that reading took.
  double WaitSeconds() const { return waitSeconds_; }
  // The reader's failure, or null.
  std::exception_ptr Error() const;

  static int64_t FetchCallback(int64_t position, uint8_t* sample);
  static int64_t ContextFetchCallback(void* context, int64_t position, uint8_t* sample);
  // The window that FetchCallback reads; null: none.
  static void SetCurrent(RunWindow* window);

 private:
  // A chunk's runs: room for chunkRuns_, the first `size` of them written.
  struct Chunk {
    std::unique_ptr<Run[]> runs;
    size_t size = 0;
    const Run* begin() const { return runs.get(); }
    const Run* end() const { return runs.get() + size; }
    const Run& front() const { return runs[0]; }
    const Run& back() const { return runs[size - 1]; }
    bool empty() const { return size == 0; }
  };

  [[noreturn]] void FailNotRising(int64_t start) const;
  void NextWriteChunk();
  static bool Level(const SampleWords& words, int channel) {
    return ((channel < 64 ? words.low >> channel : words.high >> (channel - 64)) & 1u) != 0;
  }

  int64_t FetchAnywhere(int64_t position, uint8_t* sample);
  // next_ reached the end of its chunk: the start of the newer chunk's
  // first run, taking in the reader's next chunk when next_ was in the
  // newer one; -1 at the end of the data.
  int64_t StartAfterChunk();
  // Takes in the reader's next chunk as the newer one, giving back the
  // older one; false at the end of the data (or when the run is stopped).
  bool TakeChunk();
  // Waits until the reader has filled every chunk it can (true), or the
  // data ended or the run is stopped (false). A fetch that waits thus
  // sleeps once for many chunks: each wake finds the decoder's own data
  // gone from the caches.
  bool WaitForChunk(std::unique_lock<std::mutex>& lock);
  // How many filled chunks a waiting fetch waits for: all that the reader
  // can fill while the fetch side holds two (the reader then waits for
  // room).
  size_t Refill() const { return pool_.size() - 2; }
  // How many free chunks a reader that waits for room waits for: half of
  // what it can fill, so that it too sleeps once for many chunks (a wake
  // costs the fetch side a system call).
  size_t Room() const { return std::max<size_t>(Refill() / 2, 1); }
  // Answers a fetch with `run` of `chunk`, which becomes the cursor.
  int64_t Answer(const Chunk& chunk, const Run* run, uint8_t* sample);
  static const Run* Find(const Chunk& chunk, int64_t position);

  const size_t chunkRuns_;
  std::vector<Chunk> pool_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk*> free_;    // for the writer
  std::deque<Chunk*> filled_;  // for the fetch side, in order
  bool finished_ = false;
  bool closed_ = false;
  std::exception_ptr error_;

  // The writer's state and the fetch side's lie on cache lines of their
  // own: the reader writes its fields at every run and the fetch reads its
  // own at every call, and on one line each would wait for the other.
  static constexpr size_t kCacheLine = 64;

  // Writer state.
  alignas(kCacheLine) Chunk* writing_ = nullptr;
  int64_t lastStart_ = 0;
  SampleWords lastWords_{0, 0};
  bool haveLast_ = false;
  int countChannel_ = -1;
  int64_t countFrom_ = 0;
  int64_t countTo_ = 0;
  bool lastLevel_ = false;
  int64_t edges_ = 0;

  // Fetch state: the held chunks (the newer one is the reader's latest
  // that the fetch took in) and the cursor.
  alignas(kCacheLine) Chunk* older_ = nullptr;
  Chunk* newer_ = nullptr;
  const Run* next_ = nullptr;     // the run after the last one found
  const Run* nextEnd_ = nullptr;  // the end of the chunk that next_ is in
  bool droppedAny_ = false;       // a chunk went back: the window starts past the first run
  bool dataEnded_ = false;
  const int32_t* abortFlag_ = nullptr;
  int64_t behind_ = 0;
  double waitSeconds_ = 0;
};

}  // namespace lxhost
