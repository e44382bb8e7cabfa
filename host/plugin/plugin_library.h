// Loads the plug-in with dlopen and resolves its entry points, as the closed
// host application does.
#pragma once

#include <string>

#include "frame/host_records.h"
#include "host/error.h"

namespace lxhost {

struct EntryPoints {
  lx::entry::GetPluginInfo getPluginInfo = nullptr;
  lx::entry::GetDisplayName getDisplayName = nullptr;
  lx::entry::ChannelName channelName = nullptr;
  lx::entry::GetQuickSetInfo getQuickSetInfo = nullptr;
  lx::entry::DefaultSettings defaultSettings = nullptr;
  lx::entry::InitProc initProc = nullptr;
  lx::entry::ConfigDialog configDialog = nullptr;
  lx::entry::Analysis analysis = nullptr;
  lx::entry::DecodeProc decodeProc = nullptr;
  lx::entry::ReportProc reportProc = nullptr;
  lx::entry::DataConv dataConv = nullptr;
  lx::entry::GetReportColumnStr getReportColumnStr = nullptr;
  lx::entry::SetMsgInfo setMsgInfo = nullptr;
  lx::entry::DrawIt drawIt = nullptr;
  lx::entry::DeleteNotify deleteNotify = nullptr;
};

class PluginLibrary {
 public:
  // Loads the library at `path` and resolves all fifteen entry points.
  // Throws HostError naming the file, the missing symbol and the loader's
  // message when that fails.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const EntryPoints& Entry() const { return entry_; }
  const std::string& Path() const { return path_; }

  // The plug-in beside the running executable, unless LXHOST_PLUGIN names
  // another one.
  static std::string DefaultPath();

 private:
  std::string path_;
  void* handle_ = nullptr;
  EntryPoints entry_;
};

}  // namespace lxhost
