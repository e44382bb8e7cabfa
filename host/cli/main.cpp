// lxhost: a stand-in for the logic-analyzer host application. It loads the
// 10BASE-T1S decoder plug-in and drives it through its entry points.
#include <CLI/CLI.hpp>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <new>

#include "host/cli/commands.h"
#include "host/decode/interrupt_guard.h"
#include "host/error.h"
#include "host/plugin/plugin_library.h"

namespace lxhost {

std::string GlobalOptions::PluginPath() const {
  return pluginPath.empty() ? PluginLibrary::DefaultPath() : pluginPath;
}

namespace {

bool showDebugMessages = false;

// The plug-in's only log output is Qt debug lines (about report cells that
// were cut); they go to standard error only with --verbose. Warnings and
// worse always do.
void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg && !showDebugMessages) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

}  // namespace lxhost

int main(int argc, char** argv) {
  using namespace lxhost;
  CLI::App app{"lxhost - host for the 10BASE-T1S decoder plug-in"};
  app.require_subcommand(1);
  app.footer(ExitStatusHelp());
  GlobalOptions global;
  global.arguments.assign(argv, argv + argc);
  app.add_option("--plugin", global.pluginPath,
                 "Plug-in library to load (default: $LXHOST_PLUGIN, else "
                 "libLx10BaseT1S64.so beside lxhost)");
  app.add_flag("-v,--verbose", showDebugMessages,
               "Show the plug-in's debug messages (report cells cut at 255 characters)");
  qInstallMessageHandler(&FilterQtMessages);
  RegisterInfoCommand(app, global);
  RegisterSynthCommand(app);
  RegisterConfigureCommand(app, global);
  int exitStatus = 0;
  RegisterDecodeCommand(app, global, exitStatus);
  RegisterPlcaCommand(app, global, exitStatus);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end with 0; every other parse error is a bad
    // argument.
    return app.exit(e) == 0 ? ExitStatus(Exit::Success) : ExitStatus(Exit::Usage);
  } catch (const RunInterrupted& e) {
    std::fprintf(stderr, "lxhost: %s: nothing was written\n", e.what());
    return SignalExitStatus(e.Signal());
  } catch (const HostError& e) {
    std::fprintf(stderr, "lxhost: %s\n", e.what());
    return ExitStatus(e.Kind());
  } catch (const std::bad_alloc& e) {
    std::fprintf(stderr, "lxhost: out of memory (%s)\n", e.what());
    return ExitStatus(Exit::OutOfMemory);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lxhost: %s\n", e.what());
    return 1;
  }
  return exitStatus;
}
