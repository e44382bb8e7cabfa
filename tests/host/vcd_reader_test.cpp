// The VCD reader: what it reads, and one clear message for each kind of
// bad input.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "host/capture/vcd_reader.h"
#include "host/error.h"
#include "tests/host/capture_test_util.h"

namespace {

using lxhost::Capture;
using lxhost::ErrorKind;
using lxhost::HostError;
using lxtest::RunLevels;
using lxtest::RunsOf;

constexpr char kTwoWires[] =
    "$timescale 1 ns $end\n"
    "$scope module top $end\n"
    "$var wire 1 ! clk $end\n"
    "$var wire 1 \" d $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

struct ReadCase {
  const char* name;
  std::string text;
  int64_t rate;  // given rate, 0 for none
  int64_t expectedRate;
  std::vector<std::string> channels;
  std::vector<RunLevels> runs;
  int64_t end;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    {"ScalarChangesAndTimes",
     std::string(kTwoWires) + "#0\n$dumpvars\n0!\n1\"\n$end\n#10\n1!\n#20\n0!\n0\"\n#35\n1!\n#40\n", 0,
     1'000'000'000, {"clk", "d"}, {{0, {1}}, {10, {0, 1}}, {20, {}}, {35, {0}}}, 40},
    {"AllOnOneLineAsSigrokWritesIt",
     std::string(kTwoWires) + "#0 0! 1\"\n#10 1!\n#20 0! 0\"\n#35 1!\n#40\n", 0, 1'000'000'000,
     {"clk", "d"}, {{0, {1}}, {10, {0, 1}}, {20, {}}, {35, {0}}}, 40},
    {"EndIsOnePastTheLastTimeWhenChangesFollowIt", std::string(kTwoWires) + "#0 0! 0\"\n#7 1!\n", 0,
     1'000'000'000, {"clk", "d"}, {{0, {}}, {7, {0}}}, 8},
    {"ChangesBeforeTheFirstTimeHoldFromZero", std::string(kTwoWires) + "1!\n#5 0!\n#9\n", 0,
     1'000'000'000, {"clk", "d"}, {{0, {0}}, {5, {}}}, 9},
    {"FirstTimeAfterZeroLeavesZerosBefore", std::string(kTwoWires) + "#100 1!\n#200\n", 0,
     1'000'000'000, {"clk", "d"}, {{0, {}}, {100, {0}}}, 200},
    {"UnknownAndHighImpedanceReadAsZero",
     std::string(kTwoWires) + "#0 1! 1\"\n#1 x! Z\"\n#2 1! 1\"\n#3 z! X\"\n#4\n", 0, 1'000'000'000,
     {"clk", "d"}, {{0, {0, 1}}, {1, {}}, {2, {0, 1}}, {3, {}}}, 4},
    {"StdLogicLettersHighAndLow", std::string(kTwoWires) + "#0 h! l\"\n#1 L! H\"\n#2 u! w\"\n#3\n", 0,
     1'000'000'000, {"clk", "d"}, {{0, {0}}, {1, {1}}, {2, {}}}, 3},
    {"VectorBitsAreChannelsBitZeroFirst",
     "$timescale 1ns $end $var wire 4 # data [3:0] $end $enddefinitions $end\n"
     "#0 b1010 #\n#1 B0001 #\n#2\n",
     0, 1'000'000'000, {"data[0]", "data[1]", "data[2]", "data[3]"}, {{0, {1, 3}}, {1, {0}}}, 2},
    {"VectorRangeNamesBitsFromItsLsb",
     "$timescale 1ns $end $var reg 3 # q[10:8] $end $var logic 2 $ r [0:1] $end $enddefinitions $end\n"
     "#0 b100 # b01 $\n#1\n",
     0, 1'000'000'000, {"q[8]", "q[9]", "q[10]", "r[1]", "r[0]"}, {{0, {2, 3}}}, 1},
    {"ShortVectorValueIsExtendedWithZero",
     "$timescale 1ns $end $var wire 4 # v $end $enddefinitions $end\n#0 b1111 #\n#1 b1 #\n#2 bx #\n#3\n", 0,
     1'000'000'000, {"v[0]", "v[1]", "v[2]", "v[3]"}, {{0, {0, 1, 2, 3}}, {1, {0}}, {2, {}}}, 3},
    {"IdentifierCodesOfAnyPrintableCharacters",
     "$timescale 1ns $end $var wire 1 {}~ a $end $var wire 1 $ b $end $var wire 1 #x%' c $end\n"
     "$var wire 1 ~~ d $end $enddefinitions $end\n#0 1{}~ 1$ 1#x%' 1~~\n#1 0$\n#2\n",
     0, 1'000'000'000, {"a", "b", "c", "d"}, {{0, {0, 1, 2, 3}}, {1, {0, 2, 3}}}, 2},
    {"SameNameInAnotherScopeGetsItsScope",
     "$timescale 1ns $end $scope module top $end $var wire 1 ! clk $end $scope module sub $end\n"
     "$var wire 1 \" clk $end $upscope $end $upscope $end $enddefinitions $end\n#0 1\"\n#1\n",
     0, 1'000'000'000, {"clk", "top.sub.clk"}, {{0, {1}}}, 1},
    {"IdentifierDeclaredAgainIsTheSameSignal",
     "$timescale 1ns $end $scope module a $end $var wire 1 ! clk $end $upscope $end\n"
     "$scope module b $end $var wire 1 ! clk_in $end $upscope $end $enddefinitions $end\n#0 1!\n#1\n",
     0, 1'000'000'000, {"clk"}, {{0, {0}}}, 1},
    {"DumpSectionsAndCommentsInTheBody",
     std::string(kTwoWires) + "#0 $dumpvars 1! 0\" $end\n$comment x! ignored $end\n#5 $dumpoff x! x\" $end\n"
                              "#9 $dumpon 1! 1\" $end\n#12 $dumpall 1! 1\" $end\n#15\n",
     0, 1'000'000'000, {"clk", "d"}, {{0, {0}}, {5, {}}, {9, {0, 1}}}, 15},
    {"VariablesOfOtherTypesAreSkipped",
     "$timescale 1ns $end $var real 64 r temp $end $var integer 32 i n $end $var wire 1 ! a $end\n"
     "$var event 1 e ev $end $enddefinitions $end\n#0 r1.5 r b101 i 1!\n#1 R2.5e3 r 1e\n#2\n",
     0, 1'000'000'000, {"a"}, {{0, {0}}}, 2},
    {"HeaderSectionsOfOtherToolsAreSkipped",
     "$date today $end $version x 1 $end $comment c $end $attrbegin misc 07 a 1 $end\n"
     "$timescale 10 ps $end $var wire 1 ! a $end $enddefinitions $end\n#3 1!\n#4\n",
     0, 100'000'000'000, {"a"}, {{0, {}}, {3, {0}}}, 4},
    {"RepeatedTimeIsAllowed", std::string(kTwoWires) + "#4 1!\n#4 1\"\n#6\n", 0, 1'000'000'000, {"clk", "d"},
     {{0, {}}, {4, {0, 1}}}, 6},
    {"TimescaleOfOneSecond", "$timescale 1 s $end $var wire 1 ! a $end $enddefinitions $end\n#2 1!\n#3\n", 0,
     1, {"a"}, {{0, {}}, {2, {0}}}, 3},
    {"TimescaleTokensSplitOverLines",
     "$timescale\n\t100\n\tus\n$end $var wire 1 ! a $end $enddefinitions $end\n#2 1!\n#3\n", 0, 10'000, {"a"},
     {{0, {}}, {2, {0}}}, 3},
    {"FemtosecondsAreConvertedToPicoseconds",
     "$timescale 100 fs $end $var wire 1 ! a $end $enddefinitions $end\n#0 0!\n#15 1!\n#26 0!\n#40\n", 0,
     1'000'000'000'000, {"a"}, {{0, {}}, {2, {0}}, {3, {}}}, 4},
    {"GivenRateConvertsTimesToTheNearestSample",
     std::string(kTwoWires) + "#0 0! 0\"\n#34 1!\n#35 0\"\n#44 1\"\n#46 0!\n#100\n", 100'000'000, 100'000'000,
     {"clk", "d"}, {{0, {}}, {3, {0}}, {4, {0, 1}}, {5, {1}}}, 10},
    {"GivenRateWithoutTimescaleCountsSamples",
     "$var wire 1 ! a $end $enddefinitions $end\n#0 0!\n#3 1!\n#5\n", 50'000'000, 50'000'000, {"a"},
     {{0, {}}, {3, {0}}}, 5},
    {"TimesOfAnyNumberOfDigits",
     std::string(kTwoWires) + "#7 1!\n#12345678 0!\n#123456789 1!\n#0000000000000000000000001234567890 0!\n"
                              "#9223372036854775807\n",
     0, 1'000'000'000, {"clk", "d"}, {{0, {}}, {7, {0}}, {12345678, {}}, {123456789, {0}}, {1234567890, {}}},
     9'223'372'036'854'775'807},
    {"EightDigitTimeEndsTheText", std::string(kTwoWires) + "#1 1!\n#12345678", 0, 1'000'000'000,
     {"clk", "d"}, {{0, {}}, {1, {0}}}, 12345678},
    {"TimesAfterEveryKindOfWhiteSpace",
     std::string(kTwoWires) + "#1 1!\t#2\t0!\r\n#3\v1!\f#4  0!\n\n#5\r1!\n#6", 0, 1'000'000'000, {"clk", "d"},
     {{0, {}}, {1, {0}}, {2, {}}, {3, {0}}, {4, {}}, {5, {0}}}, 6},
    {"NoChangesAtAll", std::string(kTwoWires), 0, 1'000'000'000, {"clk", "d"}, {{0, {}}}, 0},
};

class VcdReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VcdReads, TheExpectedCapture) {
  const ReadCase& c = GetParam();
  const Capture capture = lxhost::ReadVcd(c.text, "t.vcd", lxhost::VcdOptions{c.rate});
  EXPECT_EQ(capture.SampleRate(), c.expectedRate);
  EXPECT_EQ(capture.ChannelNames(), c.channels);
  EXPECT_EQ(RunsOf(capture), c.runs);
  EXPECT_EQ(capture.End(), c.end);
}

INSTANTIATE_TEST_SUITE_P(Vcd, VcdReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DateCase {
  const char* name;
  const char* date;
  bool parses;
  uint64_t us;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

// With TZ=UTC, local time and UTC agree.
const DateCase kDateCases[] = {
    {"CtimeForm", "Mon Jan 29 12:00:00 2024", true, 1706529600000000},
    {"CtimeFormWithoutWeekday", "Jan 29 12:00:00 2024", true, 1706529600000000},
    {"IsoForm", "2024-01-29 12:00:00", true, 1706529600000000},
    {"IsoFormWithFractionAndZ", "2024-01-29T12:00:00.25Z", true, 1706529600250000},
    {"NotADate", "today", false, 0},
};

class VcdDates : public ::testing::TestWithParam<DateCase> {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_P(VcdDates, GiveTheStartTime) {
  const DateCase& c = GetParam();
  const Capture capture = lxhost::ReadVcd(std::string("$date\n  ") + c.date + "\n$end\n" + kTwoWires, "t.vcd");
  ASSERT_EQ(capture.StartTimeUs().has_value(), c.parses);
  if (c.parses) {
    EXPECT_EQ(*capture.StartTimeUs(), c.us);
  }
}

INSTANTIATE_TEST_SUITE_P(Vcd, VcdDates, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  std::string text;
  int64_t rate;
  ErrorKind kind;
  std::string message;  // the whole message
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::string ManyWires(int count) {
  std::string text = "$timescale 1ns $end\n";
  for (int i = 0; i < count; ++i) text += "$var wire 1 w" + std::to_string(i) + " s" + std::to_string(i) + " $end\n";
  return text + "$enddefinitions $end\n";
}

const ErrorCase kErrorCases[] = {
    {"EmptyFile", "", 0, ErrorKind::FileFormat, "t.vcd:1: expected $enddefinitions, got the end of the file (truncated?)"},
    {"NotAVcd", "time,value\n0,1\n", 0, ErrorKind::FileFormat,
     "t.vcd:1: expected a $ keyword such as $timescale, $var or $enddefinitions, got 'time,value'"},
    {"HeaderEndsBeforeEnddefinitions", "$timescale 1ns $end\n$var wire 1 ! a $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:3: expected $enddefinitions, got the end of the file (truncated?)"},
    {"SectionWithoutEnd", "$timescale 1ns $end\n$var wire 1 ! a\n", 0, ErrorKind::FileFormat,
     "t.vcd:2: $var has no $end: expected $end, got the end of the file (truncated?)"},
    {"TruncatedVectorChange", std::string(kTwoWires) + "#0\nb101", 0, ErrorKind::FileFormat,
     "t.vcd:8: expected an identifier code after the vector value 'b101', got the end of the file (truncated?)"},
    {"TruncatedScalarChange", std::string(kTwoWires) + "#0\n1", 0, ErrorKind::FileFormat,
     "t.vcd:8: expected an identifier code after the value '1', got the end of the file (truncated?)"},
    {"UndeclaredIdentifier", std::string(kTwoWires) + "#0\n1!\n0?\n", 0, ErrorKind::FileFormat,
     "t.vcd:9: identifier code '?' was not declared by a $var"},
    {"UndeclaredIdentifierWithControlBytesIsEscaped", std::string(kTwoWires) + "#0\n1\x01\x7f\n", 0,
     ErrorKind::FileFormat, "t.vcd:8: identifier code '\\x01\\x7F' was not declared by a $var"},
    {"TimeGoesBackwards", std::string(kTwoWires) + "#0\n1!\n#20\n0!\n#10\n", 0, ErrorKind::FileFormat,
     "t.vcd:11: time 10 goes backwards: the previous time is 20"},
    {"MalformedTime", std::string(kTwoWires) + "#12a\n", 0, ErrorKind::FileFormat,
     "t.vcd:7: expected a decimal time of at most 2^63-1 after '#', got '#12a'"},
    {"ChangesAtTheLargestPositionLeaveNoEnd", std::string(kTwoWires) + "#9223372036854775807\n1!\n", 0,
     ErrorKind::FileFormat,
     "t.vcd:9: changes at sample position 2^63-1: the capture would end past the largest sample position; "
     "the last changes must come before it"},
    {"TimeBeyondSixtyThreeBits", std::string(kTwoWires) + "#9223372036854775808\n", 0, ErrorKind::FileFormat,
     "t.vcd:7: expected a decimal time of at most 2^63-1 after '#', got '#9223372036854775808'"},
    {"TimeOfTwentyDigits", std::string(kTwoWires) + "#12345678901234567890\n", 0, ErrorKind::FileFormat,
     "t.vcd:7: expected a decimal time of at most 2^63-1 after '#', got '#12345678901234567890'"},
    {"TimeBeyondSixtyThreeBitsAfterLeadingZeros", std::string(kTwoWires) + "#000009223372036854775808\n", 0,
     ErrorKind::FileFormat,
     "t.vcd:7: expected a decimal time of at most 2^63-1 after '#', got '#000009223372036854775808'"},
    {"TimeTooLargeForTheGivenRate",
     "$timescale 1 s $end $var wire 1 ! a $end $enddefinitions $end\n#100000000\n", 1'000'000'000'000,
     ErrorKind::FileFormat,
     "t.vcd:2: time 100000000 is too large for a sample position at 1000000000000 samples per second"},
    {"BadVectorBit", std::string(kTwoWires) + "#0 b102 !\n", 0, ErrorKind::FileFormat,
     "t.vcd:7: expected the bits 0, 1, x or z in the vector value 'b102', got '2'"},
    {"GarbageInTheBody", std::string(kTwoWires) + "#0\n@@@\n", 0, ErrorKind::FileFormat,
     "t.vcd:8: expected a value change (0, 1, x, z, b...), a #time or a $ keyword, got '@@@'"},
    {"HeaderKeywordInTheBody", std::string(kTwoWires) + "#0\n$var wire 1 # c $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:8: expected a value change, a #time or one of $dumpvars, $dumpall, $dumpon, $dumpoff, $comment, "
     "got '$var'"},
    {"NoTimescaleAndNoRate", "$var wire 1 ! a $end $enddefinitions $end\n#0 1!\n", 0, ErrorKind::Capture,
     "t.vcd: no $timescale and no --rate: the sample rate is unknown; give --rate"},
    {"TimescaleOtherThanOneTenOrHundred", "$timescale 3 ns $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:1: expected a timescale of 1, 10 or 100 and a unit s, ms, us, ns, ps or fs, got '3ns'"},
    {"TimescaleUnknownUnit", "$timescale 1 min $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:1: expected a timescale of 1, 10 or 100 and a unit s, ms, us, ns, ps or fs, got '1min'"},
    {"TimescaleCoarserThanOneSecond", "$timescale 10 s $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:1: timescale 10s is coarser than 1 s, the coarsest that gives a whole sample rate"},
    {"UnknownVariableType", "$var analog 1 ! a $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:1: expected a variable type such as wire, reg or logic, got 'analog'"},
    {"VariableWidthZero", "$var wire 0 ! a $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:1: expected a variable width of 1 or more, got '0'"},
    {"VariableWithTooFewFields", "\n$var wire 1 ! $end\n", 0, ErrorKind::FileFormat,
     "t.vcd:2: expected '$var type width identifier reference $end', got 3 of its 4 fields"},
    {"IdentifierDeclaredAgainWithAnotherWidth", "$var wire 1 ! a $end\n$var wire 2 ! b $end\n", 0,
     ErrorKind::FileFormat,
     "t.vcd:2: identifier code '!' declared again with width 2, first declared with width 1"},
    {"UpscopeWithoutScope", "$upscope $end\n", 0, ErrorKind::FileFormat, "t.vcd:1: $upscope without a $scope to close"},
    {"MoreThan128Channels", ManyWires(129), 0, ErrorKind::FileFormat,
     "t.vcd:130: $var 's128' of width 1 would need channel 128; a capture holds at most 128 channels (0 to 127)"},
    {"NegativeRate", std::string(kTwoWires), -5, ErrorKind::Usage, "rate -5: expected a rate above 0"},
};

class VcdErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(VcdErrors, OneClearMessage) {
  const ErrorCase& c = GetParam();
  try {
    lxhost::ReadVcd(c.text, "t.vcd", lxhost::VcdOptions{c.rate});
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), c.kind);
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Vcd, VcdErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VcdFile, MissingFileNamesTheFile) {
  try {
    lxhost::ReadVcdFile("/nonexistent/x.vcd");
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileOpen);
    EXPECT_EQ(std::string(e.what()), "/nonexistent/x.vcd: cannot open: No such file or directory");
  }
}

// A file read past the pages it gives back (every 16 MiB): its runs are
// all there, and an error at its end still names the right line, which is
// counted over the given-back text.
TEST(VcdFile, LargeFileReadsWhole) {
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const std::string path = directory.filePath("large.vcd").toStdString();
  constexpr int kTimes = 1'500'000;  // about 19 MB
  std::string text = std::string(kTwoWires);
  text.reserve(20'000'000);
  for (int t = 1; t <= kTimes; ++t) text += "#" + std::to_string(t * 10) + "\n" + (t % 2 ? "1!\n" : "0!\n");
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  const Capture capture = lxhost::ReadVcdFile(path);
  ASSERT_EQ(capture.RunCount(), static_cast<size_t>(kTimes) + 1);
  EXPECT_EQ(capture.Runs()[kTimes].start, int64_t{kTimes} * 10);
  EXPECT_EQ(capture.End(), int64_t{kTimes} * 10 + 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "@@@\n";
  }
  try {
    lxhost::ReadVcdFile(path);
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()), path + ":" + std::to_string(lines + 1) +
                                         ": expected a value change (0, 1, x, z, b...), a #time or a $ keyword, got '@@@'");
  }
}

TEST(VcdFile, ExactlyOneHundredTwentyEightChannels) {
  const Capture capture = lxhost::ReadVcd(ManyWires(128) + "#0 1w127\n#1\n", "t.vcd");
  EXPECT_EQ(capture.ChannelCount(), 128);
  EXPECT_EQ(RunsOf(capture), (std::vector<RunLevels>{{0, {127}}}));
}

}  // namespace
