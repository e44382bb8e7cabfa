// The session behind `lxhost configure`: the plug-in's settings dialog over
// the saved settings, in a QApplication of the host's own.
#pragma once

#include <cstdint>
#include <string>

namespace lxhost {

struct ConfigureOptions {
  std::string settingsPath;    // --settings; empty: SettingsFilePath's choice
  std::string locale;          // --lang; empty: the system's locale
  int channelCount = 16;       // --channels: the spin box offers 0 .. n-1
  uint32_t deviceFlags = 0;    // --device-flags: the spin box's channel naming
  std::string screenshotPath;  // --screenshot: grab the dialog, then close it
};

enum class ConfigureOutcome { Saved, Unchanged };

// Loads the plug-in at `pluginPath`, fills a settings record from the
// settings file, runs ConfigDialog and saves the channel and option words
// when the dialog was left with OK. Uses the running QApplication, or
// creates one for the call. Throws HostError for a bad option value, a
// malformed settings file, a plug-in that fails to load or a failed write.
ConfigureOutcome RunConfigure(const std::string& pluginPath, const ConfigureOptions& options);

}  // namespace lxhost
