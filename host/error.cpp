#include "host/error.h"

namespace lxhost {

int ExitStatus(Exit exit) { return static_cast<int>(exit); }

int ExitStatus(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Usage:
      return ExitStatus(Exit::Usage);
    case ErrorKind::FileCreate:
    case ErrorKind::FileWrite:
      return ExitStatus(Exit::OutputError);
    case ErrorKind::PluginLoad:
      return ExitStatus(Exit::PluginError);
    case ErrorKind::FileOpen:
    case ErrorKind::FileFormat:
    case ErrorKind::Capture:
      break;
  }
  return ExitStatus(Exit::InputError);
}

int SignalExitStatus(int signal) { return kSignalBase + signal; }

std::string ExitStatusHelp() {
  std::string text = "Exit status:";
  for (const ExitStatusText& entry : kExitStatuses)
    text += "\n  " + std::string(entry.status) + std::string(7 - std::string(entry.status).size(), ' ') +
            entry.meaning;
  return text;
}

}  // namespace lxhost
