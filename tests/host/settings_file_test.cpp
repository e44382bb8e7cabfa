// lxhost's settings file: round trip, absence, malformed content, and where
// the file is looked for.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>

#include "host/error.h"
#include "host/settings/settings_file.h"

namespace lxhost {
namespace {

// Writes settings files into a temporary folder and checks what reading them back gives. Three
// outcomes are kept apart: values, no settings at all, and a HostError for a decoder group that is
// present but wrong. Loading into a plug-in record is checked on top of reading, and the choice of
// the file's path on its own, without touching a file.
class SettingsFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  std::string WriteText(const char* name, const std::string& text) const {
    const std::string path = Path(name);
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << text;
    return path;
  }
  QTemporaryDir dir_;
};

// Neither a nor b exists beforehand, so the writer has to create both. The values sit at the
// limits: 127 is the highest channel, and 0xFFFFFFFF would be damaged by a pass through a signed
// 32-bit number.
TEST_F(SettingsFileTest, RoundTripCreatesDirectories) {
  const std::string path = Path("a/b/settings.ini");
  const SavedSettings written{127, 0xFFFFFFFF, 0x09651CDA, 0x60000000};
  WriteSettingsFile(path, written);
  const auto read = ReadSettingsFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->channel, 127);
  EXPECT_EQ(read->option1, 0xFFFFFFFFu);
  EXPECT_EQ(read->option2, 0x09651CDAu);
  EXPECT_EQ(read->option3, 0x60000000u);
}

TEST_F(SettingsFileTest, NoFileOrNoDecoderGroupMeansNoSettings) {
  EXPECT_FALSE(ReadSettingsFile(Path("missing.ini")).has_value());
  // A file with only other groups counts as no settings, whereas a decoder group that lacks a key
  // is an error.
  EXPECT_FALSE(ReadSettingsFile(WriteText("other.ini", "[window]\nwidth=3\n")).has_value());
}

TEST_F(SettingsFileTest, LoadMarksRecordInitialisedOnlyWhenFound) {
  auto record = std::make_unique<lx::SettingsRecord>();
  // Starts with a bit other than the one loading sets. A failed load must leave it alone, and a
  // successful one adds 0x0001 to it: 0x0002 becomes 0x0003, not 0x0001.
  record->settingsInitialised = 0x0002;
  EXPECT_FALSE(LoadSettingsInto(Path("missing.ini"), *record));
  EXPECT_EQ(record->settingsInitialised, 0x0002);

  const std::string path = Path("settings.ini");
  WriteSettingsFile(path, {9, 0x00040014, 0x01234567, 0x20000000});
  ASSERT_TRUE(LoadSettingsInto(path, *record));
  EXPECT_EQ(record->settingsInitialised, 0x0003);
  EXPECT_EQ(record->channelIndex, 9);
  EXPECT_EQ(record->option1, 0x00040014u);
  EXPECT_EQ(record->option2, 0x01234567u);
  EXPECT_EQ(record->option3, 0x20000000u);
}

// The base follows the 0x prefix: 262164 is 4 * 65536 + 20, that is 0x00040014, and 0x1F is 31.
// Lower-case hex digits are accepted.
TEST_F(SettingsFileTest, DecimalAndHexadecimalWordsRead) {
  const auto read = ReadSettingsFile(WriteText(
      "s.ini", "[decoder]\nchannel=0x1F\noption1=262164\noption2=0x09651cda\noption3=0\n"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->channel, 31);
  EXPECT_EQ(read->option1, 0x00040014u);
  EXPECT_EQ(read->option2, 0x09651CDAu);
}

struct MalformedCase {
  const char* name;
  const char* text;
  const char* named;  // what the message must name
};

// gtest finds this by the argument's type and prints the case's name instead of its raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because the fixture already derives from Test,
// which TestWithParam would bring in a second time.
class MalformedSettingsTest : public SettingsFileTest,
                              public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedSettingsTest, FormatErrorNamesFileKeyAndValue) {
  const std::string path = WriteText("bad.ini", GetParam().text);
  try {
    ReadSettingsFile(path);
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileFormat);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
  }
}

// The rejected numbers lie just past the limits: 128 and -1 on either side of 0 to 127, and
// 0x100000000 is 2^32, one more than a 32-bit word holds. A missing key has no value to quote, so
// group and key are expected instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSettingsTest,
    ::testing::Values(
        MalformedCase{"word_not_a_number",
                      "[decoder]\nchannel=1\noption1=banana\noption2=0\noption3=0\n",
                      "option1=banana"},
        MalformedCase{"word_too_wide",
                      "[decoder]\nchannel=1\noption1=0\noption2=0x100000000\noption3=0\n",
                      "option2=0x100000000"},
        MalformedCase{"channel_beyond_127",
                      "[decoder]\nchannel=128\noption1=0\noption2=0\noption3=0\n",
                      "channel=128"},
        MalformedCase{"negative_channel",
                      "[decoder]\nchannel=-1\noption1=0\noption2=0\noption3=0\n", "channel=-1"},
        MalformedCase{"key_missing", "[decoder]\nchannel=1\noption1=0\noption2=0\n",
                      "decoder/option3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The variable is set while the flag is tried, so the first check shows that the flag wins; an
// empty flag means none was given. The variable is removed before the fallback is tried, and only
// the tail of that path is checked, as the directory in front depends on the user's environment.
TEST(SettingsFilePath, FlagBeatsEnvironmentBeatsConfigDirectory) {
  ::setenv(kSettingsFileVariable, "/tmp/from-env.ini", 1);
  EXPECT_EQ(SettingsFilePath("/tmp/from-flag.ini"), "/tmp/from-flag.ini");
  EXPECT_EQ(SettingsFilePath(""), "/tmp/from-env.ini");
  ::unsetenv(kSettingsFileVariable);
  const std::string fallback = SettingsFilePath("");
  EXPECT_NE(fallback.find("lxhost/settings.ini"), std::string::npos) << fallback;
}

}  // namespace
}  // namespace lxhost
