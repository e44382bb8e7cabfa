// Spill-file names, UTF-8 validation and the two-form file routines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>

#include "decoder/temp_files.h"
#include "spill_directory.h"

namespace {

namespace fs = std::filesystem;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Splits a name made in `dir` into its clock reading and counter; false
// when the name is not dir + "Lx<ms>_<counter>.tmp".
bool ParseName(const std::string& name, const std::string& dir, int64_t* ms, int64_t* counter) {
  if (name.compare(0, dir.size(), dir) != 0) return false;
  static const std::regex kPattern(R"(Lx(\d+)_(\d+)\.tmp)");
  std::smatch m;
  const std::string rest = name.substr(dir.size());
  if (!std::regex_match(rest, m, kPattern)) return false;
  *ms = std::stoll(m[1]);
  *counter = std::stoll(m[2]);
  return true;
}

std::string MakeName(size_t size = 260) {
  char buffer[260];
  if (!lx::MakeTempFileName(buffer, size)) return {};
  return buffer;
}

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) saved_ = old, hadValue_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadValue_) setenv(name_, saved_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool hadValue_ = false;
};

// A real directory under `root` whose path, with its trailing '/', is
// exactly `length` bytes long.
std::string DirectoryOfLength(const std::string& root, size_t length) {
  std::string dir = root + "/";
  dir += std::string(length - dir.size() - 1, 'd');
  fs::create_directory(dir);
  return dir + "/";
}

TEST(MakeTempFileName, HostDirectoryGetsATempSubfolderAndConsecutiveCounters) {
  lxtest::SpillDirectory dir;
  const int64_t before = NowMs();
  const std::string first = MakeName();
  const std::string second = MakeName();
  const int64_t after = NowMs();

  const std::string expectedDir = dir.Root() + "/Temp/";
  int64_t ms = 0, counter = 0, ms2 = 0, counter2 = 0;
  ASSERT_TRUE(ParseName(first, expectedDir, &ms, &counter)) << first;
  ASSERT_TRUE(ParseName(second, expectedDir, &ms2, &counter2)) << second;
  EXPECT_TRUE(fs::is_directory(dir.TempFolder()));
  EXPECT_GE(ms, before);
  EXPECT_LE(ms2, after);
  EXPECT_EQ(counter2, counter + 1);
  EXPECT_EQ(counter2, lx::TempNameCounter());
  EXPECT_FALSE(fs::exists(first));  // a name, not a file
}

TEST(MakeTempFileName, HostDirectoryWithoutSeparatorIsUsedAsSent) {
  lxtest::SpillDirectory dir;
  const std::string prefix = dir.Root() + "/run";
  lx::StoreHostMessage(0, prefix.c_str());
  int64_t ms = 0, counter = 0;
  const std::string name = MakeName();
  EXPECT_TRUE(ParseName(name, prefix, &ms, &counter)) << name;
  EXPECT_FALSE(fs::exists(prefix + "Temp"));
}

TEST(MakeTempFileName, WithoutHostDirectoryTheCurrentDirectoryIsUsed) {
  lxtest::SpillDirectory dir;
  lx::ResetHostInfo();
  const fs::path saved = fs::current_path();
  fs::current_path(dir.Root());
  const std::string name = MakeName();
  fs::current_path(saved);

  int64_t ms = 0, counter = 0;
  EXPECT_TRUE(ParseName(name, dir.Root() + "/Temp/", &ms, &counter)) << name;
  EXPECT_TRUE(fs::is_directory(dir.TempFolder()));
}

TEST(MakeTempFileName, LongDirectoryGetsNoSubfolder) {
  lxtest::SpillDirectory dir;
  // 234 + 27 leaves no room for "Temp"; the name itself still fits.
  const std::string longDir = DirectoryOfLength(dir.Root(), 234);
  lx::StoreHostMessage(0, longDir.c_str());
  int64_t ms = 0, counter = 0;
  const std::string name = MakeName();
  EXPECT_TRUE(ParseName(name, longDir, &ms, &counter)) << name;
  EXPECT_FALSE(fs::exists(longDir + "Temp"));
}

TEST(MakeTempFileName, NameTooLongForTheHostDirectoryGoesToTheTemporaryDirectory) {
  lxtest::SpillDirectory dir;
  const std::string longDir = DirectoryOfLength(dir.Root(), 250);
  lx::StoreHostMessage(0, longDir.c_str());
  const std::string temporary = dir.Root() + "/tmp";
  fs::create_directory(temporary);
  ScopedEnv env("TMPDIR", temporary);

  int64_t ms = 0, counter = 0;
  const std::string name = MakeName();
  EXPECT_TRUE(ParseName(name, temporary + "/", &ms, &counter)) << name;
  EXPECT_FALSE(fs::exists(temporary + "/Temp"));
}

TEST(MakeTempFileName, GivesUpWithAnEmptyBufferWhenEveryNameIsTooLong) {
  lxtest::SpillDirectory dir;
  const std::string longDir = DirectoryOfLength(dir.Root(), 250);
  lx::StoreHostMessage(0, longDir.c_str());
  ScopedEnv env("TMPDIR", longDir);
  char buffer[260] = "old";
  EXPECT_FALSE(lx::MakeTempFileName(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
}

TEST(MakeTempFileName, SmallBufferCountsAsTooLong) {
  lxtest::SpillDirectory dir;
  ScopedEnv env("TMPDIR", dir.Root());
  char buffer[16] = "old";
  EXPECT_FALSE(lx::MakeTempFileName(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
}

// What is under the name "Temp" decides whether the spill names go there:
// only a directory of this user's own is used; one the plug-in makes is
// 0700. Anything else leaves the names in the host's directory itself.
struct TempFolderCase {
  const char* name;
  bool needsRoot;  // chown to another user
  std::function<void(const std::string& folder, const std::string& root)> make;
  bool used;
};
std::ostream& operator<<(std::ostream& out, const TempFolderCase& c) { return out << c.name; }

constexpr uid_t kOtherUser = 65534;  // nobody

const TempFolderCase kTempFolderCases[] = {
    {"MissingIsMadeOwnerOnly", false, [](const std::string&, const std::string&) {}, true},
    {"OwnFolderIsUsed", false, [](const std::string& f, const std::string&) { fs::create_directory(f); }, true},
    {"AnotherUsersFolderIsNotUsed", true,
     [](const std::string& f, const std::string&) {
       fs::create_directory(f);
       fs::permissions(f, fs::perms::all);
       ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherUser), 0);
     },
     false},
    {"LinkToADirectoryIsNotUsed", false,
     [](const std::string& f, const std::string& root) {
       fs::create_directory(root + "/elsewhere");
       fs::create_directory_symlink(root + "/elsewhere", f);
     },
     false},
    {"FileNamedTempIsNotUsed", false, [](const std::string& f, const std::string&) { std::ofstream(f) << "x"; },
     false},
};

class TempFolder : public ::testing::TestWithParam<TempFolderCase> {};

TEST_P(TempFolder, IsUsedOnlyWhenItIsThisUsersOwn) {
  const TempFolderCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  lxtest::SpillDirectory dir;
  const bool existed = fs::exists(fs::symlink_status(dir.TempFolder()));
  c.make(dir.TempFolder(), dir.Root());
  const bool madeHere = !existed && !fs::exists(fs::symlink_status(dir.TempFolder()));
  const std::string name = MakeName();
  int64_t ms = 0, counter = 0;
  const std::string expectedDir = c.used ? dir.Root() + "/Temp/" : dir.Root() + "/";
  EXPECT_TRUE(ParseName(name, expectedDir, &ms, &counter)) << name;
  if (madeHere) {
    struct stat st {};
    ASSERT_EQ(::lstat(dir.TempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TempFolder, ::testing::ValuesIn(kTempFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A spill file is created for this user alone, only when its name is free:
// a name taken by a file or by a planted link fails and touches nothing.
TEST(SpillFileCreation, IsExclusiveAndOwnerOnly) {
  lxtest::SpillDirectory dir;
  const mode_t oldMask = ::umask(0);
  const std::string path = dir.Root() + "/Lx1_1.tmp";
  std::FILE* stream = nullptr;
  ASSERT_EQ(lx::OpenStdioFileUtf8(&stream, path.c_str(), "w+bx"), 0);
  std::fclose(stream);
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(lx::OpenStdioFileUtf8(&stream, path.c_str(), "w+bx"), EEXIST);

  const std::string victim = dir.Root() + "/victim";
  const std::string link = dir.Root() + "/Lx1_2.tmp";
  fs::create_symlink(victim, link);
  EXPECT_EQ(lx::OpenStdioFileUtf8(&stream, link.c_str(), "w+bx"), EEXIST);
  EXPECT_FALSE(fs::exists(victim)) << "created through the link";
  // Emptying a finished file for the next run does not follow a link that
  // took its place either.
  EXPECT_EQ(lx::OpenStdioFileUtf8(&stream, link.c_str(), "w+b"), ELOOP);
  EXPECT_FALSE(fs::exists(victim)) << "created through the link";
}

// --- IsValidUtf8 ------------------------------------------------------------------

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};
std::ostream& operator<<(std::ostream& out, const Utf8Case& c) { return out << c.name; }

class IsValidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8, Classifies) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(lx::IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsValidUtf8,
    ::testing::Values(Utf8Case{"Ascii", "abc", true},
                      Utf8Case{"Empty", "", true},
                      Utf8Case{"TwoBytes", "\xC3\xA9", true},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},
                      Utf8Case{"HighestThreeByte", "\xEF\xBF\xBF", true},
                      Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"OverlongTwoBytes", "\xC0\xAF", false},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x80\x80", false},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", false},
                      Utf8Case{"OverlongFourBytes", "\xF0\x80\x80\x80", false},
                      Utf8Case{"LoneLeadAtEnd", "ab\xC3", false},
                      Utf8Case{"LoneContinuation", "\x80", false},
                      Utf8Case{"BadContinuation", "\xE2\x82(", false},
                      Utf8Case{"LeadF5", "\xF5\x80\x80\x80", false},
                      Utf8Case{"Latin1Byte", "caf\xE9", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsValidUtf8, LengthLimitsTheScan) {
  const char text[] = "ok\xC3\xA9";
  EXPECT_FALSE(lx::IsValidUtf8(text, 3));  // the sequence runs past the length
  EXPECT_TRUE(lx::IsValidUtf8(text, 2));
}

// --- file routines ----------------------------------------------------------------------

struct PathCase {
  const char* name;
  std::string leaf;  // UTF-8, or bytes of a local code page
};
std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

class FileRoutines : public ::testing::TestWithParam<PathCase> {
 protected:
  lxtest::SpillDirectory dir_;
};

TEST_P(FileRoutines, CreateOpenAndRemoveTheFileOfExactlyThoseBytes) {
  const std::string path = dir_.Root() + "/" + GetParam().leaf;
  std::FILE* stream = nullptr;
  ASSERT_EQ(lx::OpenStdioFileUtf8(&stream, path.c_str(), "w+b"), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fputs("spill", stream), 1);
  std::fclose(stream);
  EXPECT_TRUE(fs::exists(path));

  lx::platform::FileHandle handle =
      lx::CreateFileUtf8(path.c_str(), lx::platform::FileAccess::ReadWrite,
                         lx::platform::FileDisposition::OpenExisting);
  EXPECT_TRUE(handle.IsOpen());
  handle.Close();

  EXPECT_EQ(lx::RemoveFileUtf8(path.c_str()), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NE(lx::RemoveFileUtf8(path.c_str()), 0);
  EXPECT_FALSE(lx::CreateFileUtf8(path.c_str(), lx::platform::FileAccess::ReadWrite,
                                  lx::platform::FileDisposition::OpenExisting)
                   .IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Paths, FileRoutines,
                         ::testing::Values(PathCase{"Ascii", "plain.tmp"},
                                           PathCase{"Utf8", "caf\xC3\xA9_\xF0\x9F\x98\x80.tmp"},
                                           PathCase{"LocalCodePage", "caf\xE9.tmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileRoutinesLimits, Utf8PathBeyondThePathBufferIsRefused) {
  lxtest::SpillDirectory dir;
  const std::string path = dir.Root() + "/" + std::string(250, 'a') + "\xC3\xA9";
  std::FILE* stream = reinterpret_cast<std::FILE*>(1);
  EXPECT_NE(lx::OpenStdioFileUtf8(&stream, path.c_str(), "w+b"), 0);
  EXPECT_EQ(stream, nullptr);
  EXPECT_FALSE(lx::CreateFileUtf8(path.c_str(), lx::platform::FileAccess::ReadWrite,
                                  lx::platform::FileDisposition::CreateAlways)
                   .IsOpen());
}

}  // namespace
