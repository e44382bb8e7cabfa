// Runs lxhost under an address-space limit (ulimit -v). Such a limit also
// counts every thread's stack, sized by the stack limit (ulimit -s), and
// malloc's per-thread arenas, 64 MB of address space each in a number that
// follows the threads' timing. Both differ from machine to machine, so they
// are fixed for the run: the limit then measures what lxhost itself maps and
// allocates, the same everywhere.
#pragma once

#include <QString>
#include <QStringList>

#include "tests/process_run.h"

namespace lxtest {

inline ProcessResult RunLxhostUnderAddressLimit(int kib, const QStringList& arguments,
                                                QStringList environment = QStringList()) {
  const QString limits = QString("ulimit -s 8192 && ulimit -v %1 && exec \"$0\" \"$@\"").arg(kib);
  environment << "MALLOC_ARENA_MAX=1";
  return RunProcess("/bin/sh", QStringList{"-c", limits, LX_HOST_PATH} + arguments, QString(), environment);
}

}  // namespace lxtest
