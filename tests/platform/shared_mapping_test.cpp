// The named memory-backed mapping on POSIX shared memory.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>

#include "platform/shared_mapping.h"

namespace {

using lx::platform::SharedMapping;

std::string UniqueName(const char* tag) {
  return std::string("lxtest_") + tag + "_" + std::to_string(getpid());
}

bool ObjectExists(const std::string& name) {
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A name that is taken is never opened by Create: the second caller gets
// nothing, and the first one's content is left as it was.
TEST(SharedMapping, SecondCreateReportsExistingAndOpensNothing) {
  const std::string name = UniqueName("twice");
  bool existed = true;
  auto first = SharedMapping::Create(name, 4096, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  std::strcpy(first->MapView(), "hello");

  EXPECT_EQ(SharedMapping::Create(name, 8192, &existed), nullptr);
  EXPECT_TRUE(existed);

  auto reader = SharedMapping::Open(name);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Size(), 4096u);
  EXPECT_STREQ(reader->MapView(), "hello");
}

// What Create makes is the owner's alone, whatever the umask allows.
TEST(SharedMapping, CreatedOwnerOnlyWithItsMemoryReserved) {
  const std::string name = UniqueName("mode");
  const mode_t umaskBefore = umask(0);
  auto mapping = SharedMapping::Create(name, 3 * 4096, nullptr);
  umask(umaskBefore);
  ASSERT_TRUE(mapping);
  struct stat st {};
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 3 * 4096);
  EXPECT_GE(st.st_blocks * 512, 3 * 4096) << "the pages are not reserved";
  auto reader = SharedMapping::Open(name);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->OwnedByThisUser());
  EXPECT_TRUE(reader->PrivateToOwner());
}

TEST(SharedMapping, NothingRemainsAfterTheCreatorCloses) {
  const std::string name = UniqueName("gone");
  {
    auto mapping = SharedMapping::Create(name, 512, nullptr);
    ASSERT_TRUE(mapping);
    EXPECT_TRUE(ObjectExists(name));
  }
  EXPECT_FALSE(ObjectExists(name));
  EXPECT_FALSE(SharedMapping::Open(name));
}

TEST(SharedMapping, ReaderKeepsContentAfterCreatorCloses) {
  const std::string name = UniqueName("reader");
  auto creator = SharedMapping::Create(name, 512, nullptr);
  ASSERT_TRUE(creator);
  std::strcpy(creator->MapView(), "report");
  auto reader = SharedMapping::Open(name);
  ASSERT_TRUE(reader);
  creator.reset();
  EXPECT_STREQ(reader->MapView(), "report");
  EXPECT_FALSE(ObjectExists(name));
}

TEST(SharedMapping, NamesThatAreNotOneObjectNameAreRefused) {
  for (const std::string& bad : {std::string(), std::string("a/b"), std::string("../x"),
                                std::string(300, 'n')}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SharedMapping::IsValidName(bad));
    EXPECT_FALSE(SharedMapping::Create(bad, 512, nullptr));
  }
  EXPECT_TRUE(SharedMapping::IsValidName("LxReport_1"));
}

}  // namespace
