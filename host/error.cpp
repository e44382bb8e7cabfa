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
  const auto line = [](const std::string& status, const char* meaning) {
    return "\n  " + status + std::string(7 - status.size(), ' ') + meaning;
  };
  std::string text = "Exit status:";
  for (const ExitStatusText& entry : kExitStatuses) text += line(std::to_string(ExitStatus(entry.exit)), entry.meaning);
  return text + line("128+N", kSignalStatusMeaning);
}

}  // namespace lxhost
