// The waveform picture: well-formed SVG, label texts that stay inside their
// boxes and never overlap, shortened or moved to a lane where a box is too
// narrow, the trace's edges, and a time axis in ns or µs.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <string>
#include <vector>

#include "host/error.h"
#include "host/output/waveform_svg.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "tests/host/label_items.h"

namespace {

using lxhost::WaveformLabel;
using lxhost::testing::kItemRate;
using lxhost::testing::OneFrameItems;

const lxhost::PluginLibrary& Plugin() {
  static lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
  return plugin;
}

// The advance width that the picture assumes for its 11 px monospace texts.
constexpr double kCharWidth = 0.62 * 11;

struct SvgText {
  std::string cls, text;
  double x = 0, y = 0;
  double Left() const { return x - static_cast<double>(text.size()) * kCharWidth / 2; }
  double Right() const { return x + static_cast<double>(text.size()) * kCharWidth / 2; }
};

struct SvgLabel {
  double boxX = 0, boxWidth = 0;
  std::string tooltip;
  std::vector<SvgText> texts;
};

struct ParsedSvg {
  double width = 0;
  std::vector<SvgLabel> labels;
  std::vector<SvgText> texts;  // every text, in order
  size_t tracePoints = 0;
  bool wellFormed = false;
};

ParsedSvg Parse(const std::string& svg) {
  ParsedSvg parsed;
  QXmlStreamReader xml(QByteArray::fromStdString(svg));
  SvgLabel* current = nullptr;
  bool inTitle = false;
  while (!xml.atEnd()) {
    xml.readNext();
    const auto name = xml.name();
    const auto a = xml.attributes();
    if (xml.isStartElement()) {
      if (name == QLatin1String("svg")) parsed.width = a.value("width").toDouble();
      if (name == QLatin1String("g") && a.value("class") == QLatin1String("label")) {
        parsed.labels.emplace_back();
        current = &parsed.labels.back();
      }
      if (name == QLatin1String("title")) inTitle = true;
      if (name == QLatin1String("rect") && current && current->boxWidth == 0) {
        current->boxX = a.value("x").toDouble();
        current->boxWidth = a.value("width").toDouble();
      }
      if (name == QLatin1String("polyline"))
        parsed.tracePoints = static_cast<size_t>(a.value("points").split(' ').size());
      if (name == QLatin1String("text")) {
        SvgText t;
        t.cls = a.value("class").toString().toStdString();
        t.x = a.value("x").toDouble();
        t.y = a.value("y").toDouble();
        t.text = xml.readElementText().toStdString();
        parsed.texts.push_back(t);
        if (current) current->texts.push_back(t);
      }
    } else if (xml.isCharacters() && inTitle && current) {
      current->tooltip += xml.text().toString().toStdString();
    } else if (xml.isEndElement()) {
      if (name == QLatin1String("title")) inTitle = false;
      if (name == QLatin1String("g")) current = nullptr;
    }
  }
  parsed.wellFormed = !xml.hasError();
  return parsed;
}

// A line that toggles every 10 samples from 150 to 700: the trace's edges.
lxhost::Capture ToggleCapture() {
  lxhost::Capture capture;
  capture.SetSampleRate(kItemRate);
  capture.AddChannel("clock");
  capture.AddChannel("line");
  lxhost::SampleVector v{};
  capture.AppendRun(0, v);
  bool level = false;
  for (int64_t p = 150; p <= 700; p += 10) {
    level = !level;
    lxhost::SetLevel(v, 1, level);
    capture.AppendRun(p, v);
  }
  capture.SetEnd(800);
  return capture;
}

class WaveformSvg : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.Entry().defaultSettings(&session_.Settings());
    const auto items = OneFrameItems();
    labels_ = lxhost::MakeLabels(session_, items.codes, items.positions);
  }
  ParsedSvg Render(lxhost::SvgWindow window) {
    lxhost::SvgPicture picture;
    picture.capture = &capture_;
    picture.channel = 1;
    picture.labels = &labels_;
    picture.window = window;
    picture.title = "hand-built frame";
    svg_ = lxhost::RenderWaveformSvg(picture);
    return Parse(svg_);
  }
  lxhost::HostSession session_{Plugin()};
  lxhost::Capture capture_ = ToggleCapture();
  std::vector<WaveformLabel> labels_;
  std::string svg_;
};

TEST_F(WaveformSvg, TextsStayInTheirBoxesAndNeverOverlap) {
  const ParsedSvg svg = Render({150, 700});
  ASSERT_TRUE(svg.wellFormed) << svg_;
  EXPECT_GE(svg.width, 1600);
  ASSERT_EQ(svg.labels.size(), labels_.size() - 1);  // all but the BEACON before 150

  std::vector<SvgText> inBox, inLanes;
  for (const SvgLabel& label : svg.labels) {
    SCOPED_TRACE(label.tooltip);
    ASSERT_LE(label.texts.size(), 1u);
    for (const SvgText& t : label.texts) {
      if (t.cls == "label-text") {
        EXPECT_GE(t.Left(), label.boxX);
        EXPECT_LE(t.Right(), label.boxX + label.boxWidth);
        inBox.push_back(t);
      } else {
        EXPECT_EQ(t.cls, "lane-text");
        inLanes.push_back(t);
      }
    }
  }
  for (const std::vector<SvgText>* row : {&inBox, &inLanes})
    for (size_t i = 0; i < row->size(); ++i)
      for (size_t j = i + 1; j < row->size(); ++j) {
        const SvgText &a = (*row)[i], &b = (*row)[j];
        if (a.y != b.y) continue;  // another lane
        EXPECT_TRUE(a.Right() <= b.Left() || b.Right() <= a.Left())
            << "'" << a.text << "' overlaps '" << b.text << "'";
      }
}

TEST_F(WaveformSvg, NarrowBoxesGetShortTextOrALane) {
  const ParsedSvg svg = Render({150, 700});
  auto shown = [&](const std::string& tooltip) {
    for (const SvgLabel& label : svg.labels)
      if (label.tooltip == tooltip) return label.texts.empty() ? SvgText{} : label.texts[0];
    return SvgText{"missing", "missing"};
  };
  // 500 ns at about 0.27 px/ns: the address does not fit, its short label does.
  const SvgText destination = shown("Dest. Addr.:01-02-03-04-05-06");
  EXPECT_EQ(destination.cls, "label-text");
  EXPECT_EQ(destination.text, "Dest. Addr.");
  const SvgText source = shown("Src. Addr.:A0-B1-C2-D3-E4-F5");
  EXPECT_EQ(source.text, "Src. Addr.:A0-B1-C2-D3-E4-F5");
  // 40 ns boxes: the text goes to a call-out lane.
  EXPECT_EQ(shown("COMMIT").cls, "lane-text");
  EXPECT_EQ(shown("SSD").cls, "lane-text");
  EXPECT_EQ(shown("FCS: 44332211").text, "FCS: 44332211");
}

TEST_F(WaveformSvg, TraceHasEveryEdgeOfTheWindow) {
  // Edges every 10 samples: 40 after the window's start at 300 up to 700
  // (the window ends at 701). Each adds two points to the start and end points.
  const ParsedSvg svg = Render({300, 701});
  EXPECT_EQ(svg.tracePoints, 2u + 2u * 40u);
}

TEST_F(WaveformSvg, AxisInNanosecondsOrMicroseconds) {
  auto ticks = [](const ParsedSvg& svg) {
    std::vector<std::string> out;
    for (const SvgText& t : svg.texts)
      if (t.cls == "tick") out.push_back(t.text);
    return out;
  };
  const std::vector<std::string> ns = ticks(Render({150, 700}));
  ASSERT_GE(ns.size(), 5u);
  for (const std::string& t : ns) EXPECT_NE(t.find(" ns"), std::string::npos) << t;
  EXPECT_EQ(ns.front(), "1500 ns");

  const std::vector<std::string> us = ticks(Render({0, 2000}));  // 20 µs
  ASSERT_GE(us.size(), 5u);
  for (const std::string& t : us) EXPECT_NE(t.find(" \xC2\xB5s"), std::string::npos) << t;
  EXPECT_EQ(us.front(), "0 \xC2\xB5s");
  // Neighbouring tick texts do not overlap either.
  const ParsedSvg wide = Render({0, 2000});
  std::vector<SvgText> tickTexts;
  for (const SvgText& t : wide.texts)
    if (t.cls == "tick") tickTexts.push_back(t);
  for (size_t i = 1; i < tickTexts.size(); ++i)
    EXPECT_LT(tickTexts[i - 1].Right(), tickTexts[i].Left());
}

TEST_F(WaveformSvg, LabelsOutsideTheWindowAreLeftOut) {
  const ParsedSvg svg = Render({480, 560});
  std::vector<std::string> tooltips;
  for (const SvgLabel& label : svg.labels) tooltips.push_back(label.tooltip);
  EXPECT_EQ(tooltips, (std::vector<std::string>{"Leng./Type:0800", "45", "FCS: 44332211"}));
}

TEST_F(WaveformSvg, NoRateOrMissingChannelIsAnError) {
  lxhost::SvgPicture picture;
  picture.capture = &capture_;
  picture.channel = 5;
  picture.window = {0, 100};
  EXPECT_THROW(lxhost::RenderWaveformSvg(picture), lxhost::HostError);
  capture_.SetSampleRate(0);
  picture.channel = 1;
  EXPECT_THROW(lxhost::RenderWaveformSvg(picture), lxhost::HostError);
}

}  // namespace
