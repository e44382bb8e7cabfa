// The host side of the fault tests: the plug-in loaded for one test and
// unloaded at its end (so that the global decoder instance, and with it
// every spill file and report mapping, must be gone afterwards), a scratch
// directory announced as the host's directory, and a scripted host that
// answers the fetch callbacks, counts them, runs the test's hooks and gives
// up past a limit instead of letting a runaway reader hang the test.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <cstring>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "frame/host_records.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "tests/decoder/decoded_item.h"
#include "tests/temp_dir.h"

namespace lxfault {

using Item = lx::testing::Item;

using FetchFunction = std::function<int64_t(int64_t position, uint8_t* sample)>;

class ScriptedHost {
 public:
  explicit ScriptedHost(FetchFunction line, uint64_t fetchLimit = uint64_t{1} << 40)
      : line_(std::move(line)), limit_(fetchLimit) {}

  // Runs before every answer with the position asked and the number of
  // fetches so far, this one included.
  std::function<void(int64_t position, uint64_t fetches)> beforeFetch;
  // Replaces the true answer `next` (a misbehaving host).
  std::function<int64_t(int64_t position, int64_t next, uint64_t fetches)> rewrite;
  int32_t abortFlag = 0;

  uint64_t Fetches() const { return fetches_; }
  // The limit was reached: the reader did not get on.
  bool GaveUp() const { return gaveUp_; }
  void Restart() {
    fetches_ = 0;
    abortFlag = 0;
    gaveUp_ = false;
  }

  int64_t Fetch(int64_t position, uint8_t* sample) {
    if (++fetches_ > limit_) {
      gaveUp_ = true;
      abortFlag = 1;
      return -1;
    }
    if (beforeFetch) beforeFetch(position, fetches_);
    const int64_t next = line_(position, sample);
    return rewrite ? rewrite(position, next, fetches_) : next;
  }

  static int64_t PlainFetch(int64_t position, uint8_t* sample) { return Current()->Fetch(position, sample); }
  static int64_t ContextFetch(void* context, int64_t position, uint8_t* sample) {
    return static_cast<ScriptedHost*>(context)->Fetch(position, sample);
  }
  static ScriptedHost*& Current() {
    static ScriptedHost* current = nullptr;
    return current;
  }

 private:
  FetchFunction line_;
  uint64_t limit_;
  uint64_t fetches_ = 0;
  bool gaveUp_ = false;
};

inline bool SharedMemoryObjectExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists("/dev/shm/" + name, ec);
}

inline std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  return files;
}

// One test's plug-in, host session and scratch directory. The destructor
// unloads the plug-in and checks that nothing of it is left: no file under
// the scratch directory (the test's own files go elsewhere) and no shared
// memory object under the report names the session used. (Only those: the
// other tests run in parallel processes with mappings of their own.)
class FaultSession {
 public:
  FaultSession() {
    plugin_ = std::make_unique<lxhost::PluginLibrary>(LX_PLUGIN_PATH);
    session_ = std::make_unique<lxhost::HostSession>(*plugin_);
    session_->AnnounceDirectory(root_);
  }

  ~FaultSession() {
    ScriptedHost::Current() = nullptr;
    WatchReportName();
    session_.reset();
    plugin_.reset();  // unloads the plug-in: the global instance goes with it
    EXPECT_EQ(FilesUnder(root_), std::vector<std::string>{}) << "files left behind";
    std::vector<std::string> left;
    for (const std::string& name : reportNames_)
      if (!keptObjects_.count(name) && SharedMemoryObjectExists(name)) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{}) << "shared memory objects left behind";
  }
  FaultSession(const FaultSession&) = delete;
  FaultSession& operator=(const FaultSession&) = delete;

  const lxhost::EntryPoints& Entry() const { return session_->Entry(); }
  lxhost::HostSession& Host() { return *session_; }
  lx::SettingsRecord& Settings() { return session_->Settings(); }
  const std::string& Root() const { return root_; }
  std::string TempFolder() const { return root_ + "/Temp"; }
  // A shared memory object the test made itself and removes itself.
  void KeepObject(const std::string& name) { keptObjects_.insert(name); }

  // Points the settings at `host`: the capture [0, end) of channel 0 at
  // `rate`, through the context fetch callback or the plain one.
  void Use(ScriptedHost& host, int64_t end, int64_t rate, bool context = true) {
    lx::SettingsRecord& s = Settings();
    ScriptedHost::Current() = &host;
    s.fetch = &ScriptedHost::PlainFetch;
    s.contextFetch = &ScriptedHost::ContextFetch;
    s.callbackContext = context ? &host : nullptr;
    s.abortFlag = &host.abortFlag;
    s.markers[0] = end;
    s.sampleRate = rate;
    s.channelIndex = 0;
    s.option1 = lx::option1::kShowMacData;
    s.progress = 0;
    host_ = &host;
  }

  // Remembers the report name now in the settings, for the final check.
  void WatchReportName() {
    const std::string name(Settings().reportMappingName,
                           strnlen(Settings().reportMappingName, lx::kReportNameSize));
    if (!name.empty()) reportNames_.insert(name);
  }

  // Analysis; with a result above 0, the items it handed over.
  int Analysis(std::vector<Item>* items) {
    WatchReportName();
    if (host_) host_->Restart();
    Settings().progress = 0;
    const int n = Entry().analysis(&Settings());
    items->clear();
    if (n > 0 && Settings().itemCodes && Settings().positions) {
      for (int i = 0; i < n; ++i) items->push_back({Settings().positions[i], Settings().itemCodes[i]});
    }
    return n;
  }

  // DecodeProc into the session's store; the items it holds afterwards.
  int DecodeProc(std::vector<Item>* items) {
    if (host_) host_->Restart();
    Settings().progress = 0;
    const int result = Entry().decodeProc(&Settings(), session_->Store().Interface());
    items->clear();
    const auto& positions = session_->Store().Positions();
    const auto& codes = session_->Store().Codes();
    EXPECT_EQ(positions.size(), codes.size());
    for (size_t i = 0; i < positions.size() && i < codes.size(); ++i) items->push_back({positions[i], codes[i]});
    return result;
  }

 private:
  std::set<std::string> reportNames_;
  std::set<std::string> keptObjects_;
  const lxtest::TempDir dir_{"lx_fault"};
  const std::string root_ = dir_.Path();
  std::unique_ptr<lxhost::PluginLibrary> plugin_;
  std::unique_ptr<lxhost::HostSession> session_;
  ScriptedHost* host_ = nullptr;
};

// A decode that is not a prefix of the reference has reported something
// that was never produced.
inline ::testing::AssertionResult IsPrefixOf(const std::vector<Item>& part, const std::vector<Item>& whole) {
  if (part.size() > whole.size())
    return ::testing::AssertionFailure() << part.size() << " items, the whole decode has " << whole.size();
  for (size_t i = 0; i < part.size(); ++i)
    if (!(part[i] == whole[i]))
      return ::testing::AssertionFailure() << "item " << i << " is " << part[i] << ", decoded " << whole[i];
  return ::testing::AssertionSuccess();
}

}  // namespace lxfault
