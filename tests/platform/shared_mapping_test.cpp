// The named memory-backed mapping on POSIX shared memory.
#include <gtest/gtest.h>

#include <sys/mman.h>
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

TEST(SharedMapping, SecondCreateReportsExistingAndSharesContent) {
  const std::string name = UniqueName("twice");
  bool existed = true;
  auto first = SharedMapping::Create(name, 4096, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  std::strcpy(first->MapView(), "hello");

  auto second = SharedMapping::Create(name, 8192, &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  EXPECT_EQ(second->Size(), 4096u);  // the existing object keeps its size
  EXPECT_STREQ(second->MapView(), "hello");

  auto reader = SharedMapping::Open(name);
  ASSERT_TRUE(reader);
  EXPECT_STREQ(reader->MapView(), "hello");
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
