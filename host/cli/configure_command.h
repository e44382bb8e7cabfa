// lxhost configure: the plug-in's settings dialog over the saved settings.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/commands.h"

namespace lxhost {

struct ConfigureOptions {
  std::string settingsPath;    // --settings; empty: SettingsFilePath's choice
  std::string locale;          // --lang; empty: the system's locale
  int channelCount = 16;       // --channels: the spin box offers 0 .. n-1
  uint32_t deviceFlags = 0;    // --device-flags: the spin box's channel naming
  std::string screenshotPath;  // --screenshot: grab the dialog, then close it
};

enum class ConfigureOutcome { Saved, Unchanged };

// Loads the plug-in, fills a settings record from the settings file, runs
// ConfigDialog and saves the channel and option words when the dialog was
// left with OK. Uses the running QApplication, or creates one for the call.
ConfigureOutcome RunConfigure(const GlobalOptions& global, const ConfigureOptions& options);

}  // namespace lxhost
