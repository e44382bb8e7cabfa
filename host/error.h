// Errors a user of lxhost can cause: a closed set of kinds, each with one
// text that names the file, line or value and says what was expected, kept
// printable (PrintableText: it quotes names and bytes of files that may hold
// control characters); and the exit statuses that lxhost ends with, in one
// table.
#pragma once

#include <stdexcept>
#include <string>

#include "host/text/printable_text.h"

namespace lxhost {

enum class ErrorKind {
  Usage,           // a bad argument or flag value
  FileOpen,        // a file that cannot be opened
  FileFormat,      // a file whose content is not what was expected
  FileCreate,      // an output that cannot be created
  FileWrite,       // a write, flush or close that failed
  PluginLoad,      // the plug-in library or one of its symbols
  Capture,         // a channel, rate or range that the capture cannot give
};

class HostError : public std::runtime_error {
 public:
  HostError(ErrorKind kind, const std::string& message)
      : std::runtime_error(PrintableText(message)), kind_(kind) {}
  ErrorKind Kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// How a run of lxhost ended. A run stopped by a signal ends with
// kSignalBase + the signal's number (130 for Ctrl-C), as a shell reports a
// program that the signal ended.
enum class Exit : int {
  Success = 0,
  InputError = 1,
  Usage = 2,
  OutputError = 3,
  PluginError = 4,
  LostData = 5,
  OutOfMemory = 6,
};
constexpr int kSignalBase = 128;

struct ExitStatusText {
  Exit exit;
  const char* meaning;
};

// What each status means, as --help and the README list them.
constexpr ExitStatusText kExitStatuses[] = {
    {Exit::Success, "done: everything decoded was written"},
    {Exit::InputError, "an input (capture, PCAP, settings file) cannot be read or is malformed, or the capture "
                       "lacks the channel, rate or range asked for"},
    {Exit::Usage, "bad arguments"},
    {Exit::OutputError, "an output cannot be created or written"},
    {Exit::PluginError, "the plug-in cannot be loaded"},
    {Exit::LostData, "something was lost: items, report rows or packets (the summary says what); what was kept is "
                     "written"},
    {Exit::OutOfMemory, "out of memory"},
};
constexpr const char* kSignalStatusMeaning =
    "stopped by signal N (130 Ctrl-C, 129 SIGHUP, 143 SIGTERM, 153 SIGXFSZ); what was decoded is written";

int ExitStatus(Exit exit);
// The exit status that lxhost returns for an error of this kind.
int ExitStatus(ErrorKind kind);
int SignalExitStatus(int signal);

// "Exit status:" and one line per status, for a --help footer.
std::string ExitStatusHelp();

}  // namespace lxhost
