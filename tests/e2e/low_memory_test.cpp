// lxhost decode under a sweep of address-space limits (ulimit -v): at each
// limit a run either gives exactly the whole result with status 0, or says
// what went wrong and fails: the lost-data status with a "lost:" line, or
// another clear error. Never a smaller result that passes for a whole one.
// Sanitizer builds reserve far more address space than any limit here and
// skip.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "tests/address_limit.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kLostData = 5;
constexpr int kOutOfMemory = 6;
constexpr int kInputError = 1;  // e.g. no thread could be started
// KiB of address space: from where lxhost can just load to where it has
// room for everything.
constexpr int kLowestLimit = 100'000;
constexpr int kHighestLimit = 300'000;
constexpr int kStep = 10'000;

struct MemoryCase {
  const char* name;
  QStringList flags;
};

lxtest::ProcessResult Decode(const QStringList& flags, int limitKib) {
  return lxtest::RunLxhostUnderAddressLimit(limitKib, QStringList{"decode", "--no-progress"} + flags,
                                            {"LXHOST_SETTINGS=/nonexistent/settings.ini"});
}

// The summary's counts, without the speed that follows them.
std::string Counts(const std::string& err) {
  const size_t start = err.rfind("lxhost: ");
  const std::string line = start == std::string::npos ? "" : err.substr(start);
  return line.substr(0, line.find(';'));
}

class LowMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(LowMemory, NeverPassesOffAPartialResultAsWhole) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
  const MemoryCase& c = GetParam();
  const lxtest::ProcessResult whole = Decode(c.flags, 4'000'000);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  int lostRuns = 0;
  for (int limit = kLowestLimit; limit <= kHighestLimit; limit += kStep) {
    const lxtest::ProcessResult run = Decode(c.flags, limit);
    SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ": " + run.err);
    if (run.exitCode == 0) {
      EXPECT_EQ(run.out, whole.out);
      EXPECT_EQ(Counts(run.err), Counts(whole.err));
      continue;
    }
    EXPECT_TRUE(run.exitCode == kLostData || run.exitCode == kOutOfMemory || run.exitCode == kInputError);
    EXPECT_NE(run.err.find("lxhost: "), std::string::npos);
    if (run.exitCode == kLostData) {
      ++lostRuns;
      EXPECT_NE(run.err.find("lxhost: lost: items: "), std::string::npos);
    }
  }
  EXPECT_GT(lostRuns, 0) << "no limit of the sweep made the decode lose items: the sweep misses the case";
}

INSTANTIATE_TEST_SUITE_P(Ulimit, LowMemory,
                         ::testing::Values(MemoryCase{"Analysis", {"--store", "plugin"}},
                                           MemoryCase{"DecodeProc", {"--store", "host"}},
                                           MemoryCase{"AnalysisThroughCallback", {"--report-sink", "callback"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
