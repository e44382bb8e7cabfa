// The plug-in exports its fifteen entry points and no other symbol of ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only " + library;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(ExportedSymbols, AreExactlyTheEntryPoints) {
  const std::set<std::string> expected = {
      "Analysis",        "ChannelName", "ConfigDialog",  "DataConv",
      "DecodeProc",      "DefaultSettings", "DeleteNotify", "DrawIt",
      "GetDisplayName",  "GetPluginInfo", "GetQuickSetInfo", "GetReportColumnStr",
      "InitProc",        "ReportProc",  "SetMsgInfo"};
  std::set<std::string> ours;
  for (const std::string& name : DefinedDynamicSymbols(LX_PLUGIN_PATH)) {
    // Sanitizer runtimes and the linker's own markers are not ours.
    if (name.rfind("__", 0) == 0 || name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0 ||
        name == "_edata" || name == "_end" || name.rfind("__bss", 0) == 0)
      continue;
    ours.insert(name);
  }
  EXPECT_EQ(ours, expected);
}

}  // namespace
