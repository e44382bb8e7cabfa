// File-backed mappings, the two forms of file paths and 64-bit stream
// positions on POSIX.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_paths.h"
#include "platform/file_stream.h"
#include "platform/mapped_file.h"
#include "tests/process_holds.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lx::platform::FileAccess;
using lx::platform::FileDisposition;
using lx::platform::MappedFile;
using lxtest::ProcessHolds;
using lx::platform::OpenFile;

class ScratchFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  std::string Write(const char* leaf, const std::string& content) {
    const std::string path = root_ + "/" + leaf;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const lxtest::TempDir dir_{"lx_platform"};
  const std::string root_ = dir_.Path();
};

TEST_F(ScratchFiles, ViewShowsTheFileAndWritesReachIt) {
  const std::string path = Write("data.bin", "0123456789");
  auto mapping = MappedFile::Map(OpenFile(path.c_str(), FileAccess::ReadWrite,
                                          FileDisposition::OpenExisting));
  ASSERT_TRUE(mapping);
  ASSERT_EQ(mapping->Size(), 10u);
  EXPECT_EQ(std::string(mapping->View(), 10), "0123456789");
  std::memcpy(mapping->View() + 2, "ab", 2);
  mapping.reset();
  EXPECT_EQ(Read(path), "01ab456789");
}

TEST_F(ScratchFiles, NothingRemainsAfterTheMappingCloses) {
  const std::string path = Write("held.bin", std::string(8192, 'x'));
  auto mapping = MappedFile::Map(OpenFile(path.c_str(), FileAccess::ReadWrite,
                                          FileDisposition::OpenExisting));
  ASSERT_TRUE(mapping);
  EXPECT_TRUE(ProcessHolds(path));
  mapping.reset();
  EXPECT_FALSE(ProcessHolds(path));
}

TEST_F(ScratchFiles, EmptyMissingOrUnopenedFilesAreNotMapped) {
  const std::string empty = Write("empty.bin", "");
  EXPECT_FALSE(MappedFile::Map(
      OpenFile(empty.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting)));
  EXPECT_FALSE(ProcessHolds(empty));  // the refused handle was closed
  const std::string missing = root_ + "/missing.bin";
  EXPECT_FALSE(OpenFile(missing.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting)
                   .IsOpen());
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(MappedFile::Map(lx::platform::FileHandle()));
}

TEST_F(ScratchFiles, CreateAlwaysMakesOrEmptiesTheFile) {
  const std::string path = Write("old.bin", "old contents");
  EXPECT_TRUE(OpenFile(path.c_str(), FileAccess::ReadWrite, FileDisposition::CreateAlways).IsOpen());
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(ScratchFiles, Utf16FormsReachTheSameFileAsTheirUtf8Bytes) {
  const std::string path = root_ + "/caf\xC3\xA9_\xF0\x9F\x98\x80.bin";
  char16_t wide[lx::platform::kMaxPathLength];
  ASSERT_TRUE(lx::platform::Utf8ToUtf16(path.c_str(), wide, lx::platform::kMaxPathLength));

  std::FILE* stream = nullptr;
  ASSERT_EQ(lx::platform::OpenStream(&stream, wide, u"wb"), 0);
  std::fputs("x", stream);
  std::fclose(stream);
  EXPECT_EQ(Read(path), "x");
  EXPECT_TRUE(OpenFile(wide, FileAccess::ReadOnly, FileDisposition::OpenExisting).IsOpen());
  EXPECT_EQ(lx::platform::RemoveFile(wide), 0);
  EXPECT_FALSE(fs::exists(path));
}

TEST(Utf8ToUtf16, ConvertsWithSurrogatesAndRefusesWhatDoesNotFit) {
  char16_t out[4];
  ASSERT_TRUE(lx::platform::Utf8ToUtf16("\xC3\xA9\xF0\x9F\x98\x80", out, 4));
  EXPECT_EQ(out[0], u'\u00E9');
  EXPECT_EQ(out[1], 0xD83D);
  EXPECT_EQ(out[2], 0xDE00);
  EXPECT_EQ(out[3], 0);
  EXPECT_FALSE(lx::platform::Utf8ToUtf16("\xC3\xA9\xF0\x9F\x98\x80", out, 3));
  EXPECT_FALSE(lx::platform::Utf8ToUtf16("caf\xE9", out, 4));
  const char16_t lone[] = {0xD800, u'a', 0};
  EXPECT_NE(lx::platform::RemoveFile(lone), 0);
}

TEST_F(ScratchFiles, StreamPositionsGoBeyondFourGigabytes) {
  const std::string path = root_ + "/sparse.bin";
  std::FILE* stream = nullptr;
  ASSERT_EQ(lx::platform::OpenStream(&stream, path.c_str(), "w+b"), 0);
  constexpr int64_t kFar = (int64_t{5} << 30) + 3;
  ASSERT_TRUE(lx::platform::SeekStream(stream, kFar, SEEK_SET));
  ASSERT_EQ(std::fputc('z', stream), 'z');
  EXPECT_EQ(lx::platform::TellStream(stream), kFar + 1);
  ASSERT_TRUE(lx::platform::SeekStream(stream, -1, SEEK_END));
  EXPECT_EQ(std::fgetc(stream), 'z');
  std::fclose(stream);
}

TEST(Directories, CurrentAndTemporaryDirectoryAreReportedOrRefusedWhenTooSmall) {
  char buffer[lx::platform::kMaxPathLength];
  ASSERT_TRUE(lx::platform::CurrentDirectory(buffer, sizeof buffer));
  EXPECT_EQ(fs::path(buffer), fs::current_path());
  char tiny[2];
  EXPECT_FALSE(lx::platform::CurrentDirectory(tiny, sizeof tiny));
  ASSERT_TRUE(lx::platform::TemporaryDirectory(buffer, sizeof buffer));
  EXPECT_TRUE(fs::is_directory(buffer));
  EXPECT_FALSE(lx::platform::TemporaryDirectory(tiny, sizeof tiny));
}

}  // namespace
