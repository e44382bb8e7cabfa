// Runs a piece of a test as another, unprivileged user: a child process
// that drops root to a numeric user and group of its own (no account is
// needed for that) and reports back through its exit status. Only a test
// that runs as root can do this; it skips with the reason otherwise.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace lxtest {

// Two users that own nothing else on the machine.
constexpr uid_t kFirstUser = 61'001;
constexpr uid_t kSecondUser = 61'002;

inline bool CanSwitchUsers() { return geteuid() == 0; }
constexpr const char* kWhyNoUsers = "needs root to run parts of the test as two unprivileged users";

// `body`'s result as the child's exit status (0..255); -1 when the child
// could not become the user or did not end normally.
inline int RunAsUser(uid_t user, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(255);
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace lxtest
