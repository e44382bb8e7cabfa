// Signals that end a run early: Ctrl-C (SIGINT), SIGTERM, SIGHUP and
// SIGXFSZ (a write past the file size limit). The first one sets the host's
// abort flag, so the plug-in stops and what it decoded so far is still
// written out, and the plug-in's spill files and mappings go away as usual.
// A second SIGINT, SIGTERM or SIGHUP ends the program as it would without
// the guard; SIGXFSZ stays caught, so every later write past the limit
// fails with an error that the writer reports instead of ending the
// program with files half written. The handlers are in place only while
// the guard lives. Guards nest: an inner one points the handler at its own
// abort flag while it lives, and a signal seen by either counts for both.
#pragma once

#include <csignal>
#include <cstdint>
#include <stdexcept>

namespace lxhost {

class InterruptGuard {
 public:
  // The signals that the guard catches.
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
  static constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

  // `abortFlag` may be null when there is no plug-in run to stop (an outer
  // guard's flag, if any, then stays in use).
  explicit InterruptGuard(int32_t* abortFlag);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  bool Interrupted() const { return Signal() != 0; }
  // The first signal that came, or 0.
  int Signal() const;

 private:
  struct sigaction previous_[kSignalCount] {};
  int32_t* outerFlag_;
  bool nested_;
};

// Thrown by work that polls the guard and stops; whoever catches it ends
// with the signal's exit status once the partial outputs are cleaned up.
class RunInterrupted : public std::runtime_error {
 public:
  explicit RunInterrupted(int signal);
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// "SIGTERM", "SIGINT (Ctrl-C)", ...
const char* SignalName(int signal);

}  // namespace lxhost
