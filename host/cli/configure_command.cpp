// lxhost configure: the command line of the settings dialog.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "host/cli/commands.h"
#include "host/gui/configure_session.h"
#include "host/settings/settings_file.h"

namespace lxhost {

void RegisterConfigureCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<ConfigureOptions>();
  CLI::App* command = app.add_subcommand(
      "configure", "Show the plug-in's settings dialog and save the choices made with OK");
  command->add_option("--settings", options->settingsPath,
                      "Settings file (default: $LXHOST_SETTINGS, else "
                      "lxhost/settings.ini in the user's configuration directory)");
  command->add_option("--lang", options->locale,
                      "Default locale for the dialog, such as en_US, zh_CN or zh_TW");
  command->add_option("--channels", options->channelCount,
                      "Number of channels the channel box offers (1 to 128)")
      ->capture_default_str();
  command->add_option("--device-flags", options->deviceFlags,
                      "Device flags of the settings record (offset 156); they choose "
                      "how channels are named, e.g. 0x10800")
      ->capture_default_str();
  command->add_option("--screenshot", options->screenshotPath,
                      "Save a PNG of the dialog once it is shown, then close it unchanged");
  command->callback([&global, options] {
    const std::string path = SettingsFilePath(options->settingsPath);
    if (RunConfigure(global.PluginPath(), *options) == ConfigureOutcome::Saved)
      std::printf("settings saved to %s\n", path.c_str());
    else
      std::printf("settings unchanged in %s\n", path.c_str());
  });
}

}  // namespace lxhost
