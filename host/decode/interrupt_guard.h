// Ctrl-C during a decode: the first SIGINT sets the host's abort flag, so
// the plug-in stops and what it decoded so far is still written out; a
// second one ends the program as usual. The handler is in place only while
// the guard lives.
#pragma once

#include <csignal>
#include <cstdint>

namespace lxhost {

class InterruptGuard {
 public:
  explicit InterruptGuard(int32_t* abortFlag);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  bool Interrupted() const;

 private:
  struct sigaction previous_ {};
};

}  // namespace lxhost
