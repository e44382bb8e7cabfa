#include "host/plugin/plugin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace lxhost {

namespace {

template <typename Fn>
void Resolve(void* handle, const std::string& path, const char* name, Fn* slot) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    const char* why = dlerror();
    throw HostError(ErrorKind::PluginLoad, "cannot load plug-in " + path + ": symbol " + name +
                                               " missing (" + (why ? why : "not found") + ")");
  }
  *slot = reinterpret_cast<Fn>(symbol);
}

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string PluginLibrary::DefaultPath() {
  if (const char* env = std::getenv("LXHOST_PLUGIN"); env && *env) return env;
  return ExecutableDirectory() + "/libLx10BaseT1S64.so";
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    throw HostError(ErrorKind::PluginLoad,
                    "cannot load plug-in " + path + ": " + (why ? why : "unknown loader error"));
  }
  try {
    Resolve(handle_, path_, "GetPluginInfo", &entry_.getPluginInfo);
    Resolve(handle_, path_, "GetDisplayName", &entry_.getDisplayName);
    Resolve(handle_, path_, "ChannelName", &entry_.channelName);
    Resolve(handle_, path_, "GetQuickSetInfo", &entry_.getQuickSetInfo);
    Resolve(handle_, path_, "DefaultSettings", &entry_.defaultSettings);
    Resolve(handle_, path_, "InitProc", &entry_.initProc);
    Resolve(handle_, path_, "ConfigDialog", &entry_.configDialog);
    Resolve(handle_, path_, "Analysis", &entry_.analysis);
    Resolve(handle_, path_, "DecodeProc", &entry_.decodeProc);
    Resolve(handle_, path_, "ReportProc", &entry_.reportProc);
    Resolve(handle_, path_, "DataConv", &entry_.dataConv);
    Resolve(handle_, path_, "GetReportColumnStr", &entry_.getReportColumnStr);
    Resolve(handle_, path_, "SetMsgInfo", &entry_.setMsgInfo);
    Resolve(handle_, path_, "DrawIt", &entry_.drawIt);
    Resolve(handle_, path_, "DeleteNotify", &entry_.deleteNotify);
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

}  // namespace lxhost
