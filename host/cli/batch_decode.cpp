#include "host/cli/batch_decode.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/decode/interrupt_guard.h"
#include "host/error.h"

extern char** environ;

namespace lxhost {

namespace {

constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string BaseName(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

bool Ignored(int signal) {
  struct sigaction action {};
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// SIGCHLD and the forwarded signals, blocked in the parent and waited for
// with sigwaitinfo, so that none is lost between two waits. A signal the
// command was started to ignore (nohup's SIGHUP) is not one of them: it
// stays ignored, by the children too.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  for (int s : kForwardedSignals)
    if (!Ignored(s)) sigaddset(&set, s);
  return set;
}

// A child with the default actions of the watched signals, nothing
// blocked, and in a process group of its own: a terminal's Ctrl-C reaches
// the parent only, which passes it on once (a second one would end the
// child at once).
pid_t SpawnMember(const std::string& program, const std::vector<std::string>& arguments, size_t index,
                  const sigset_t& watched) {
  // The index goes before a "--" that ends the options, where it is still
  // read as an option and not as two more captures.
  std::vector<std::string> words = arguments;
  const auto optionsEnd = std::find(words.begin() + 1, words.end(), "--");
  words.insert(optionsEnd, {"--batch-member", std::to_string(index)});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &watched);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "lxhost: cannot start %s: %s\n", program.c_str(), std::strerror(error));
    return -1;
  }
  return pid;
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return SignalExitStatus(WTERMSIG(waitStatus));
  return ExitStatus(Exit::InputError);
}

}  // namespace

void CheckBatchOutputs(const std::vector<std::string>& captures, const std::vector<NamedFile>& outputs) {
  for (const NamedFile& output : outputs) {
    if (output.path.empty()) continue;
    if (!QFileInfo(QString::fromStdString(output.path)).isDir())
      throw HostError(ErrorKind::Usage, output.option + " " + output.path +
                                            ": with several captures, name a directory (each capture's "
                                            "file is named after it)");
  }
  std::map<std::string, std::string> byName;
  for (const std::string& capture : captures) {
    const auto [seen, added] = byName.emplace(BaseName(capture), capture);
    if (!added)
      throw HostError(ErrorKind::Usage, capture + " and " + seen->second + " have the same base name " +
                                            seen->first + ": their outputs would collide");
  }
}

std::string BatchOutputPath(const std::string& directory, const std::string& capturePath, const char* suffix) {
  if (directory.empty()) return directory;
  return QDir(QString::fromStdString(directory)).filePath(QString::fromStdString(BaseName(capturePath) + suffix))
      .toStdString();
}

int RunBatch(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& captures, int jobs) {
  const sigset_t watched = WatchedSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &watched, &previous);
  // An ignored SIGCHLD (inherited from the starting process) would reap
  // the children unseen and never arrive: the wait would last forever.
  struct sigaction childDefault {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  struct sigaction previousChild {};
  sigaction(SIGCHLD, &childDefault, &previousChild);
  std::map<pid_t, size_t> running;
  std::vector<int> statuses(captures.size(), 0);
  size_t next = 0;
  int stopSignal = 0;
  for (;;) {
    while (stopSignal == 0 && next < captures.size() && running.size() < static_cast<size_t>(std::max(jobs, 1))) {
      const size_t index = next++;
      const pid_t pid = SpawnMember(program, arguments, index, watched);
      if (pid > 0)
        running.emplace(pid, index);
      else
        statuses[index] = ExitStatus(Exit::InputError);
    }
    if (running.empty()) break;
    siginfo_t info;
    const int signal = sigwaitinfo(&watched, &info);
    if (signal < 0) continue;  // EINTR
    if (signal != SIGCHLD) {
      if (stopSignal == 0) stopSignal = signal;
      for (const auto& child : running) kill(child.first, signal);
      continue;
    }
    int waitStatus = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &waitStatus, WNOHANG)) > 0) {
      const auto child = running.find(pid);
      if (child == running.end()) continue;
      statuses[child->second] = StatusOf(waitStatus);
      running.erase(child);
    }
  }
  sigaction(SIGCHLD, &previousChild, nullptr);
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  size_t failed = 0;
  std::string failures;
  for (size_t i = 0; i < captures.size(); ++i) {
    if (statuses[i] == 0) continue;
    ++failed;
    failures += (failures.empty() ? "" : ", ") + captures[i] + " status " + std::to_string(statuses[i]);
  }
  const size_t started = next;
  std::fprintf(stderr, "lxhost: total: %zu captures, %zu decoded, %zu failed%s%s%s\n", captures.size(),
               started - failed, failed, failed ? " (" : "", failures.c_str(), failed ? ")" : "");
  if (stopSignal != 0) {
    std::fprintf(stderr, "lxhost: interrupted by %s: %zu captures not started\n", SignalName(stopSignal),
                 captures.size() - started);
    return SignalExitStatus(stopSignal);
  }
  return *std::max_element(statuses.begin(), statuses.end());
}

}  // namespace lxhost
