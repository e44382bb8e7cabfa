// lxhost info: what the plug-in says of itself.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>

#include "host/cli/commands.h"
#include "host/plugin/host_session.h"

namespace lxhost {

namespace {

void PrintInfo(const GlobalOptions& global) {
  PluginLibrary plugin(global.PluginPath());
  HostSession session(plugin);
  const lx::PluginInfoRecord& info = session.Info();

  char displayName[32] = {};
  session.Entry().getDisplayName(displayName);
  lx::QuickSetRecord quick{};
  session.Entry().getQuickSetInfo(&quick);
  char shortName[sizeof info.shortName + 1] = {};
  std::memcpy(shortName, info.shortName, sizeof info.shortName);

  std::printf("plug-in:        %s\n", plugin.Path().c_str());
  std::printf("display name:   %s\n", displayName);
  std::printf("short name:     %s\n", shortName);
  std::printf("info record:    size %u, values %u 0x%08X %u %u\n", info.size, info.value4,
              info.flags, info.value12, info.value16);
  std::printf("quick-set:      %d %d %lld\n", quick.value0, quick.value4,
              static_cast<long long>(quick.value8));
  std::printf("streams:        positions %d bytes, item codes %d bytes\n",
              session.Store().RegisteredElementSize(lx::kPositionStream),
              session.Store().RegisteredElementSize(lx::kItemCodeStream));
}

}  // namespace

void RegisterInfoCommand(CLI::App& app, const GlobalOptions& global) {
  CLI::App* info = app.add_subcommand("info", "Show what the plug-in reports of itself");
  info->callback([&global] { PrintInfo(global); });
}

}  // namespace lxhost
