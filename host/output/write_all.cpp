#include "host/output/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace lxhost {

int WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace lxhost
