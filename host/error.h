// Errors a user of lxhost can cause: a closed set of kinds, each with one
// text that names the file, line or value and says what was expected. The
// text is kept printable (PrintableText): it quotes names and bytes of
// files that may hold control characters.
#pragma once

#include <stdexcept>
#include <string>

#include "host/text/printable_text.h"

namespace lxhost {

enum class ErrorKind {
  Usage,           // a bad argument or flag value
  FileOpen,        // a file that cannot be opened or created
  FileFormat,      // a file whose content is not what was expected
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

// The exit status that lxhost returns for an error of this kind.
int ExitStatus(ErrorKind kind);

}  // namespace lxhost
