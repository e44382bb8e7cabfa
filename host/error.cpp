#include "host/error.h"

namespace lxhost {

int ExitStatus(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Usage:
      return 2;
    default:
      return 1;
  }
}

}  // namespace lxhost
