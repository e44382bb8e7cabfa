// The report that lxhost decode renders while the row callback hands it
// over equals the one it renders from the whole text of the report mapping,
// in every view, for captures with every kind of error on the wire; the
// report stream gives the same bytes however the text is cut into pieces;
// and a spill file that cannot be written fails the report loudly.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "host/error.h"
#include "host/report/report_render.h"
#include "host/report/report_stream.h"
#include "tests/file_size_limit.h"
#include "tests/process_run.h"

namespace {

using lxtest::ProcessResult;

ProcessResult Lxhost(const QStringList& arguments, const QString& directory) {
  return lxtest::RunProcess(LX_HOST_PATH, arguments, directory, {"LXHOST_SETTINGS=" + directory + "/none.ini"});
}

std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

struct CaptureCase {
  const char* name;
  QStringList synth;  // after "synth"
};

// The demo has a wrong FCS, an ESDERR, an ESDBRS and an invalid code group.
const CaptureCase kCaptures[] = {
    {"Demo", {"--demo"}},
    {"Jabber", {"--demo", "--jabber-frame", "2", "--jabber-after", "20"}},
    {"PlcaBursts", {"--demo", "--plca-nodes", "1", "--burst", "3"}},
    {"Glitches", {"--demo", "--repeat", "4", "--glitch-rate", "0.002", "--seed", "3"}},
};

struct ViewCase {
  const char* name;
  const char* format;
  bool onlyErrors;
};

const ViewCase kViews[] = {
    {"Text", "text", false}, {"Csv", "csv", false},          {"Html", "html", false},
    {"Raw", "raw", false},   {"TextErrors", "text", true},   {"CsvErrors", "csv", true},
    {"HtmlErrors", "html", true},
};

class ReportStreamed : public testing::TestWithParam<std::tuple<CaptureCase, ViewCase>> {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    for (const CaptureCase& c : kCaptures) {
      const ProcessResult synth =
          Lxhost(QStringList{"synth"} + c.synth + QStringList{"-o", Capture(c)}, directory_->path());
      ASSERT_EQ(synth.exitCode, 0) << synth.err;
    }
  }
  static void TearDownTestSuite() { delete directory_; }
  static QString Capture(const CaptureCase& c) { return directory_->path() + "/" + c.name + ".vcd"; }

  static QTemporaryDir* directory_;
};
QTemporaryDir* ReportStreamed::directory_ = nullptr;

TEST_P(ReportStreamed, EqualsTheReportOfTheWholeMappingText) {
  const auto& [capture, view] = GetParam();
  const QString d = directory_->path();
  std::string reports[2];
  const char* sinks[] = {"mapping", "callback"};
  for (int i = 0; i < 2; ++i) {
    const QString report = d + "/" + capture.name + "." + view.name + "." + sinks[i];
    QStringList arguments{"decode", Capture(capture), "--no-progress", "--work-dir", d,
                          "--report-sink", sinks[i], "--report", report, "--report-format", view.format};
    if (view.onlyErrors) arguments << "--only" << "errors";
    const ProcessResult run = Lxhost(arguments, d);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    reports[i] = ReadAll(report);
  }
  ASSERT_FALSE(reports[0].empty());
  EXPECT_EQ(reports[1], reports[0]);
}

INSTANTIATE_TEST_SUITE_P(Lxhost, ReportStreamed, testing::Combine(testing::ValuesIn(kCaptures), testing::ValuesIn(kViews)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The demo's raw report, repeated `repeat` times.
std::string DemoReport(const QTemporaryDir& directory, const char* repeat) {
  const QString d = directory.path();
  const ProcessResult synth = Lxhost({"synth", "--demo", "--repeat", repeat, "-o", d + "/demo.vcd"}, d);
  const ProcessResult decode =
      Lxhost({"decode", d + "/demo.vcd", "--no-progress", "--report", d + "/raw.txt", "--report-format", "raw"}, d);
  if (synth.exitCode != 0 || decode.exitCode != 0) ADD_FAILURE() << synth.err << decode.err;
  return ReadAll(d + "/raw.txt");
}

lxhost::DecodeDescription Described() {
  lxhost::DecodeDescription d;
  d.file = "demo.vcd";
  d.sampleRate = 100'000'000;
  d.rangeEnd = 200'000;
  return d;
}

// Lines cut anywhere, also between CR and LF, and a row split over many
// pieces: every view is the same as from the whole text.
TEST(ReportStream, GivesTheSameBytesForTheTextInPiecesOfAnySize) {
  const QTemporaryDir directory;
  const std::string text = DemoReport(directory, "1");
  ASSERT_FALSE(text.empty());
  const std::string spill = directory.path().toStdString();
  for (const ViewCase& view : kViews) {
    SCOPED_TRACE(view.name);
    lxhost::ReportStreamSettings settings;
    settings.format = lxhost::ParseReportFormat(view.format);
    settings.view = {100'000'000, view.onlyErrors};
    settings.spillDirectory = spill;
    const std::string whole =
        lxhost::RenderReport(text, settings.format, false, settings.view, Described(), settings.spillDirectory);
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{61}, size_t{4096}}) {
      SCOPED_TRACE(piece);
      std::string out;
      lxhost::ReportStream stream(settings, [&out](std::string_view bytes) { out.append(bytes); });
      for (size_t at = 0; at < text.size(); at += piece) stream.Feed(std::string_view(text).substr(at, piece));
      stream.Finish(Described());
      EXPECT_EQ(out, whole);
    }
  }
}

// The text table's rows wait in the spill file: when it cannot take them
// (here the file size limit, as a full disk would), the report fails with
// the reason instead of coming out short.
TEST(ReportStream, SpillThatCannotBeWrittenFailsTheReport) {
  const QTemporaryDir directory;
  const std::string text = DemoReport(directory, "200");
  ASSERT_GT(text.size(), size_t{2} << 20);
  lxhost::ReportStreamSettings settings;
  settings.format = lxhost::ReportFormat::Text;
  settings.view.sampleRate = 100'000'000;
  settings.spillDirectory = directory.path().toStdString();
  std::string out;
  lxhost::ReportStream stream(settings, [&out](std::string_view bytes) { out.append(bytes); });
  lxtest::FileSizeLimit limit(size_t{1} << 20);
  ASSERT_TRUE(limit.Active());
  stream.Feed(text);
  try {
    stream.Finish(Described());
    ADD_FAILURE() << "the report was written whole";
  } catch (const lxhost::HostError& e) {
    EXPECT_EQ(e.Kind(), lxhost::ErrorKind::FileWrite);
    EXPECT_NE(std::string(e.what()).find("report spill file in " + settings.spillDirectory), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
  }
  EXPECT_EQ(out, "") << "no part of the table was handed out";
}

// lxhost under the same limit: the one line that says why, the output
// error's status, and no report on standard output. The plug-in's own
// spill files, which the limit stops too, fall back to memory.
TEST(ReportStream, LxhostSaysSoWhenTheSpillCannotBeWritten) {
  const QTemporaryDir directory;
  const QString d = directory.path();
  ASSERT_EQ(Lxhost({"synth", "--demo", "--repeat", "200", "-o", d + "/demo.sr"}, d).exitCode, 0);
  lxtest::FileSizeLimit limit(size_t{1} << 20);
  ASSERT_TRUE(limit.Active());
  const ProcessResult run =
      Lxhost({"decode", d + "/demo.sr", "--no-progress", "--work-dir", d, "--report", "-"}, d);
  limit.Lift();
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_EQ(run.err, "lxhost: report spill file in " + d.toStdString() +
                         ": cannot be written: File too large; the report was not written\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
