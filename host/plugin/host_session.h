// One host's use of the plug-in: the zeroed settings record it owns, the
// plug-in info, the result store and the host messages, in the order of
// calls that the plug-in relies on (GetPluginInfo, InitProc, SetMsgInfo).
#pragma once

#include <memory>
#include <string>

#include "frame/host_records.h"
#include "host/plugin/plugin_library.h"
#include "host/plugin/result_store.h"

namespace lxhost {

class HostSession {
 public:
  // Calls GetPluginInfo and InitProc.
  explicit HostSession(const PluginLibrary& plugin);

  const EntryPoints& Entry() const { return plugin_.Entry(); }
  lx::SettingsRecord& Settings() { return *settings_; }
  const lx::PluginInfoRecord& Info() const { return info_; }
  HostResultStore& Store() { return store_; }

  // SetMsgInfo 0: where spill and PCAP files go. A trailing '/' is added.
  void AnnounceDirectory(const std::string& directory);
  // SetMsgInfo 12: the capture-time record.
  void AnnounceCaptureTime(const lx::CaptureTimeRecord& record);

 private:
  const PluginLibrary& plugin_;
  std::unique_ptr<lx::SettingsRecord> settings_;
  lx::PluginInfoRecord info_{};
  HostResultStore store_;
  std::string directory_;
};

}  // namespace lxhost
