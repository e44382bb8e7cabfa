// The subcommands of lxhost. Each Register function adds its subcommand and
// the callback that runs it; a callback throws HostError for errors a user
// can cause.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace lxhost {

struct GlobalOptions {
  std::string pluginPath;  // empty: PluginLibrary::DefaultPath()
  std::vector<std::string> arguments;  // the command line as given, program name first
  std::string PluginPath() const;
};

void RegisterInfoCommand(CLI::App& app, const GlobalOptions& global);
void RegisterSynthCommand(CLI::App& app);
void RegisterConfigureCommand(CLI::App& app, const GlobalOptions& global);
// Sets `exitStatus` when the decode ran (see ExitStatus; 128 + N after signal N).
void RegisterDecodeCommand(CLI::App& app, const GlobalOptions& global, int& exitStatus);
// Sets `exitStatus` when the analysis ran (130 after Ctrl-C).
void RegisterPlcaCommand(CLI::App& app, const GlobalOptions& global, int& exitStatus);

}  // namespace lxhost
