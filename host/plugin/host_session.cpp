#include "host/plugin/host_session.h"

namespace lxhost {

HostSession::HostSession(const PluginLibrary& plugin)
    : plugin_(plugin), settings_(std::make_unique<lx::SettingsRecord>()) {
  if (!Entry().getPluginInfo(&info_))
    throw HostError(ErrorKind::PluginLoad, "plug-in " + plugin.Path() + ": GetPluginInfo refused");
  Entry().initProc(nullptr, store_.Registration());
}

void HostSession::AnnounceDirectory(const std::string& directory) {
  directory_ = directory;
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  if (directory_.size() >= static_cast<size_t>(lx::message::kDirectoryCapacity))
    throw HostError(ErrorKind::Usage, "directory " + directory + " is longer than " +
                                          std::to_string(lx::message::kDirectoryCapacity - 2) +
                                          " characters");
  Entry().setMsgInfo(lx::message::kDirectory, directory_.c_str());
}

void HostSession::AnnounceCaptureTime(const lx::CaptureTimeRecord& record) {
  Entry().setMsgInfo(lx::message::kCaptureTime, &record);
}

}  // namespace lxhost
