// The report mapping as another local user would attack it: names that
// cannot be guessed, and a mapping that is read only when it is this run's
// (this user's, open to nobody else, of the size the plug-in gives the
// report). The cases with another user run as two unprivileged users when
// the test runs as root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "host/error.h"
#include "host/report/report_source.h"
#include "tests/other_user.h"

namespace {

using lxhost::HostError;
using lxhost::OpenOwnReportMapping;

TEST(ReportMappingName, IsFreshAndUnpredictableEveryTime) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = lxhost::ReportMappingName();
    EXPECT_EQ(name.rfind("LxReport_", 0), 0u) << name;
    EXPECT_EQ(name.size(), 31u) << name;  // fits the settings record's 32 bytes
    EXPECT_EQ(name.find(std::to_string(getpid())), std::string::npos) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
}

// A mapping as someone planted it: raw shm_open with the mode and size
// given, one forged row in it.
bool Plant(const std::string& name, mode_t mode, off_t size) {
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
  if (fd < 0) return false;
  const bool made = fchmod(fd, mode) == 0 && ftruncate(fd, size) == 0 &&
                    pwrite(fd, "|@0123|@7,\"forged\"\r\n", 20, 0) == 20;
  close(fd);
  return made;
}

enum Outcome { kRead = 0, kRefused = 1, kNothing = 2, kWrong = 3 };

struct OwnerCase {
  const char* name;
  bool byOtherUser;  // planted by a second unprivileged user
  mode_t mode;
  off_t size;
  size_t itemCount;
  Outcome outcome;
  const char* refusal;  // part of the message when refused
};
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

// What the reader makes of the mapping; a refusal must name the mapping
// and say why.
int ReadAs(const OwnerCase& c, const std::string& name) {
  try {
    return OpenOwnReportMapping(name, c.itemCount) ? kRead : kNothing;
  } catch (const HostError& e) {
    const std::string what = e.what();
    const bool named = what.find("/dev/shm/" + name) != std::string::npos;
    return c.refusal && named && what.find(c.refusal) != std::string::npos ? kRefused : kWrong;
  }
}

class ReportMappingOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ReportMappingOwner, IsReadOnlyWhenItIsThisRuns) {
  const OwnerCase& c = GetParam();
  if (c.byOtherUser && !lxtest::CanSwitchUsers()) GTEST_SKIP() << lxtest::kWhyNoUsers;
  const std::string name = lxhost::ReportMappingName();
  const int expected = c.outcome;
  if (c.byOtherUser) {
    ASSERT_EQ(lxtest::RunAsUser(lxtest::kFirstUser, [&] { return Plant(name, c.mode, c.size) ? 0 : 1; }), 0);
    EXPECT_EQ(lxtest::RunAsUser(lxtest::kSecondUser, [&] { return ReadAs(c, name); }), expected);
  } else {
    ASSERT_TRUE(Plant(name, c.mode, c.size));
    EXPECT_EQ(ReadAs(c, name), expected);
  }
  shm_unlink(("/" + name).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, ReportMappingOwner,
    ::testing::Values(
        OwnerCase{"OwnWithTheReportSize", false, 0600, 6 * 256, 5, kRead, nullptr},
        OwnerCase{"OwnWithTheSmallerSize", false, 0600, 12 * 64, 5, kRead, nullptr},
        OwnerCase{"OwnButOpenToOthers", false, 0666, 6 * 256, 5, kRefused, "others may open it"},
        OwnerCase{"OwnWithAnotherSize", false, 0600, 4096, 5, kRefused, "4096 bytes, not a size"},
        OwnerCase{"AnotherUsersOpenToAll", true, 0666, 6 * 256, 5, kRefused, "belongs to another user"},
        OwnerCase{"AnotherUsersPrivate", true, 0600, 6 * 256, 5, kNothing, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
