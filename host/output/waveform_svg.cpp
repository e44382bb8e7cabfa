#include "host/output/waveform_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "host/error.h"
#include "host/output/output_file.h"
#include "host/text/markup_text.h"
#include "host/text/printable_text.h"

namespace lxhost {

namespace {

// Vertical layout, in pixels.
constexpr double kMarginLeft = 110;  // room for the channel name
constexpr double kMarginRight = 20;
constexpr double kTitleY = 22;
constexpr double kTraceHighY = 48;
constexpr double kTraceLowY = 98;
constexpr double kLabelTop = 112;
constexpr double kLabelHeight = 22;
constexpr double kLaneTop = kLabelTop + kLabelHeight + 12;
constexpr double kLaneHeight = 20;
constexpr int kLaneCount = 3;
constexpr double kAxisY = kLaneTop + kLaneCount * kLaneHeight + 8;
constexpr double kTickLength = 6;
constexpr double kTickLabelY = kAxisY + 20;
constexpr double kFooterY = kTickLabelY + 22;
constexpr double kHeight = kFooterY + 12;

// Text metrics of the monospace font: the advance is 0.602 em in DejaVu
// Sans Mono; 0.62 keeps a little slack for other monospace fonts.
constexpr double kLabelFontSize = 11;
constexpr double kCharWidth = 0.62 * kLabelFontSize;
constexpr double kTextPadding = 3;
constexpr double kLaneGap = 6;
constexpr double kMinTickSpacing = 100;
constexpr double kNsPerUs = 1000;
constexpr double kMicrosecondAxisFrom = 10000;  // windows of 10 µs and more
constexpr char kFontFamily[] = "DejaVu Sans Mono, Liberation Mono, monospace";
constexpr char kTraceColor[] = "#1A5FB4";
constexpr char kAnalogColor[] = "#E66100";
constexpr char kBandColor[] = "#FFE9D6";
constexpr double kAnalogTopY = 40, kAnalogBottomY = 106;
constexpr char kBoxOutline[] = "#555555";
constexpr char kGuideColor[] = "#D8D8D8";

// Text as XML character data: printable (names from a capture file may
// hold control characters or bytes that are not UTF-8, which XML cannot
// hold), with the markup characters as entities.
std::string Escaped(const std::string& text) { return MarkupEscaped(PrintableText(text)); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

double TextWidth(const std::string& text) {
  return static_cast<double>(text.size()) * kCharWidth + 2 * kTextPadding;
}

// Maps sample positions of the window to x coordinates.
class TimeScale {
 public:
  TimeScale(const SvgWindow& window, int64_t sampleRate, const SvgLayout& layout)
      : window_(window), nsPerSample_(1e9 / static_cast<double>(sampleRate)) {
    const double durationNs = static_cast<double>(window.end - window.start) * nsPerSample_;
    const double minPlot = layout.minWidth - kMarginLeft - kMarginRight;
    const double maxPlot = layout.maxWidth - kMarginLeft - kMarginRight;
    const double plot = std::min(std::max(minPlot, durationNs * layout.minPixelsPerNs), maxPlot);
    pixelsPerNs_ = plot / durationNs;
    width_ = kMarginLeft + plot + kMarginRight;
  }
  double X(int64_t position) const {
    const int64_t clamped = std::min(std::max(position, window_.start), window_.end);
    return kMarginLeft + static_cast<double>(clamped - window_.start) * nsPerSample_ * pixelsPerNs_;
  }
  double XOfNs(double ns) const { return kMarginLeft + (ns - StartNs()) * pixelsPerNs_; }
  double StartNs() const { return static_cast<double>(window_.start) * nsPerSample_; }
  double EndNs() const { return static_cast<double>(window_.end) * nsPerSample_; }
  double PixelsPerNs() const { return pixelsPerNs_; }
  double Width() const { return width_; }
  double PlotRight() const { return width_ - kMarginRight; }

 private:
  SvgWindow window_;
  double nsPerSample_;
  double pixelsPerNs_ = 1;
  double width_ = 0;
};

// The step line of one channel over the window; points closer than 0.1 px
// in x share one column, so the path stays small for dense edges.
std::string TracePoints(const Capture& capture, int channel, const TimeScale& scale,
                        const SvgWindow& window) {
  const auto& runs = capture.Runs();
  auto it = std::upper_bound(runs.begin(), runs.end(), window.start,
                             [](int64_t p, const Run& r) { return p < r.start; });
  bool level = it != runs.begin() && Level(std::prev(it)->sample, channel);
  auto y = [](bool high) { return high ? kTraceHighY : kTraceLowY; };
  std::string points = Number(scale.X(window.start)) + ',' + Number(y(level));
  for (; it != runs.end() && it->start < window.end; ++it) {
    const bool next = Level(it->sample, channel);
    if (next == level) continue;
    const std::string x = Number(scale.X(it->start));
    points += ' ' + x + ',' + Number(y(level)) + ' ' + x + ',' + Number(y(next));
    level = next;
  }
  points += ' ' + Number(scale.X(window.end)) + ',' + Number(y(level));
  return points;
}

// 1, 2 or 5 times a power of ten, at least `minimum`.
double NiceStep(double minimum) {
  const double power = std::pow(10.0, std::floor(std::log10(minimum)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= minimum) return factor * power;
  return 10 * power;
}

std::string TickText(double ns, double stepNs, bool microseconds) {
  const double unit = microseconds ? kNsPerUs : 1;
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(stepNs / unit) + 1e-9)));
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, ns / unit, microseconds ? "\xC2\xB5s" : "ns");
  return text;
}

class SvgWriter {
 public:
  explicit SvgWriter(const TimeScale& scale) : scale_(scale) {}

  void Begin() {
    const std::string w = Number(scale_.Width()), h = Number(kHeight);
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
            "\" viewBox=\"0 0 " + w + ' ' + h + "\" font-family=\"" + kFontFamily + "\">\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  }
  void End() { out_ += "</svg>\n"; }
  std::string Take() { return std::move(out_); }

  void Text(double x, double y, const std::string& text, const char* anchor, double size,
            const std::string& fill, const char* cls) {
    out_ += "<text class=\"" + std::string(cls) + "\" x=\"" + Number(x) + "\" y=\"" + Number(y) +
            "\" font-size=\"" + Number(size) + "\" text-anchor=\"" + anchor + "\" fill=\"" + fill +
            "\">" + Escaped(text) + "</text>\n";
  }
  void Line(double x1, double y1, double x2, double y2, const char* stroke, double width,
            const char* extra = "") {
    out_ += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
            "\" y2=\"" + Number(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"" +
            Number(width) + "\"" + extra + "/>\n";
  }
  void Box(double x, double y, double w, double h, const std::string& fill) {
    out_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) +
            "\" height=\"" + Number(h) + "\" fill=\"" + fill + "\" stroke=\"" + kBoxOutline +
            "\" stroke-width=\"0.5\"/>\n";
  }
  void Raw(const std::string& text) { out_ += text; }

 private:
  const TimeScale& scale_;
  std::string out_;
};

// Where each label's text goes.
enum class TextPlace { Full, Short, Lane, Tooltip };

struct PlacedLabel {
  const WaveformLabel* label;
  double x0, x1;
  TextPlace place = TextPlace::Tooltip;
  int lane = 0;
  double laneX0 = 0, laneX1 = 0;
};

std::vector<PlacedLabel> PlaceLabels(const std::vector<WaveformLabel>& labels,
                                     const SvgWindow& window, const TimeScale& scale) {
  std::vector<PlacedLabel> placed;
  std::array<double, kLaneCount> laneEnd;
  laneEnd.fill(-1e300);
  for (const WaveformLabel& label : labels) {
    if (!ShowsLabel(window, label)) continue;
    PlacedLabel p{&label, scale.X(label.position), scale.X(std::max(label.end, label.position + 1))};
    const double width = p.x1 - p.x0;
    if (TextWidth(label.text) <= width) {
      p.place = TextPlace::Full;
    } else if (TextWidth(label.shortText) <= width) {
      p.place = TextPlace::Short;
    } else {
      const double w = TextWidth(label.shortText);
      const double centre = (p.x0 + p.x1) / 2;
      const double left = std::min(std::max(centre - w / 2, kMarginLeft), scale.PlotRight() - w);
      for (int lane = 0; lane < kLaneCount; ++lane) {
        if (left < laneEnd[static_cast<size_t>(lane)] + kLaneGap) continue;
        p.place = TextPlace::Lane;
        p.lane = lane;
        p.laneX0 = left;
        p.laneX1 = left + w;
        laneEnd[static_cast<size_t>(lane)] = left + w;
        break;
      }
    }
    placed.push_back(p);
  }
  return placed;
}

void DrawLabel(SvgWriter& svg, const PlacedLabel& p) {
  const WaveformLabel& label = *p.label;
  const std::string fill = HtmlColor(label.backgroundColor);
  const std::string ink = HtmlColor(label.textColor);
  const double textY = kLabelTop + kLabelHeight / 2 + kLabelFontSize * 0.36;
  svg.Raw("<g class=\"label\"><title>" + Escaped(label.text) + "</title>\n");
  svg.Line(p.x0, kTraceHighY - 6, p.x0, kLabelTop, kGuideColor, 0.6, " stroke-dasharray=\"2,2\"");
  svg.Box(p.x0, kLabelTop, p.x1 - p.x0, kLabelHeight, fill);
  const double centre = (p.x0 + p.x1) / 2;
  switch (p.place) {
    case TextPlace::Full:
      svg.Text(centre, textY, label.text, "middle", kLabelFontSize, ink, "label-text");
      break;
    case TextPlace::Short:
      svg.Text(centre, textY, label.shortText, "middle", kLabelFontSize, ink, "label-text");
      break;
    case TextPlace::Lane: {
      const double top = kLaneTop + p.lane * kLaneHeight;
      const double laneCentre = (p.laneX0 + p.laneX1) / 2;
      svg.Line(centre, kLabelTop + kLabelHeight, laneCentre, top, kBoxOutline, 0.6);
      svg.Box(p.laneX0, top, p.laneX1 - p.laneX0, kLaneHeight - 4, fill);
      svg.Text(laneCentre, top + (kLaneHeight - 4) / 2 + kLabelFontSize * 0.36, label.shortText,
               "middle", kLabelFontSize, ink, "lane-text");
      break;
    }
    case TextPlace::Tooltip:
      break;
  }
  svg.Raw("</g>\n");
}

void DrawAxis(SvgWriter& svg, const TimeScale& scale) {
  svg.Line(kMarginLeft, kAxisY, scale.PlotRight(), kAxisY, "#000000", 1);
  const double durationNs = scale.EndNs() - scale.StartNs();
  const bool microseconds = durationNs >= kMicrosecondAxisFrom;
  const double step = NiceStep(kMinTickSpacing / scale.PixelsPerNs());
  // Ticks by index, at most one per kMinTickSpacing pixels: far from time 0
  // a step can be below the precision of the times, so that adding it
  // would not move on.
  const double first = std::ceil(scale.StartNs() / step) * step;
  const auto maxTicks = static_cast<int>(scale.Width() / kMinTickSpacing) + 1;
  for (int tick = 0; tick <= maxTicks; ++tick) {
    const double t = first + tick * step;
    if (t > scale.EndNs()) break;
    const double x = scale.XOfNs(t);
    const std::string text = TickText(t, step, microseconds);
    svg.Line(x, kAxisY, x, kAxisY + kTickLength, "#000000", 1);
    // A tick text that would run past the picture's right edge is left out.
    if (x + TextWidth(text) / 2 <= scale.Width())
      svg.Text(x, kTickLabelY, text, "middle", kLabelFontSize, "#000000", "tick");
  }
  svg.Text(kMarginLeft - 10, kAxisY + 4, "time", "end", 11, "#000000", "axis-name");
}

// The analog samples over the window, from `low` (bottom) to `high` (top);
// where a pixel column holds several samples, their least and greatest.
std::string AnalogPoints(const std::vector<float>& x, double low, double high, const TimeScale& scale,
                         const SvgWindow& window) {
  auto y = [&](double v) { return kAnalogBottomY - (v - low) / (high - low) * (kAnalogBottomY - kAnalogTopY); };
  const auto first = static_cast<size_t>(std::clamp<int64_t>(window.start, 0, static_cast<int64_t>(x.size())));
  const auto last = static_cast<size_t>(std::clamp<int64_t>(window.end, 0, static_cast<int64_t>(x.size())));
  std::string points;
  for (size_t i = first; i < last;) {
    const double column = std::floor(scale.X(static_cast<int64_t>(i)));
    float lo = x[i], hi = x[i];
    size_t j = i + 1;
    for (; j < last && std::floor(scale.X(static_cast<int64_t>(j))) == column; ++j)
      lo = std::min(lo, x[j]), hi = std::max(hi, x[j]);
    const std::string at = Number(scale.X(static_cast<int64_t>(i)));
    points += (points.empty() ? "" : " ") + at + ',' + Number(y(hi));
    if (j > i + 1) points += ' ' + at + ',' + Number(y(lo));
    i = j;
  }
  return points;
}

void DrawAnalog(SvgWriter& svg, const SvgPicture& picture, const TimeScale& scale, const SvgWindow& window) {
  const std::vector<float>& x = *picture.analog;
  const auto first = static_cast<size_t>(std::clamp<int64_t>(window.start, 0, static_cast<int64_t>(x.size())));
  const auto last = static_cast<size_t>(std::clamp<int64_t>(window.end, 0, static_cast<int64_t>(x.size())));
  if (first >= last) return;
  const auto [lo, hi] = std::minmax_element(x.begin() + static_cast<std::ptrdiff_t>(first),
                                            x.begin() + static_cast<std::ptrdiff_t>(last));
  const double bandLow = picture.threshold - picture.hysteresis / 2, bandHigh = picture.threshold + picture.hysteresis / 2;
  const double low = std::min<double>(*lo, bandLow), high = std::max<double>(*hi, bandHigh);
  if (!(high > low)) return;
  auto y = [&](double v) { return kAnalogBottomY - (v - low) / (high - low) * (kAnalogBottomY - kAnalogTopY); };
  const double left = scale.X(window.start), right = scale.X(window.end);
  svg.Raw("<rect class=\"band\" x=\"" + Number(left) + "\" y=\"" + Number(y(bandHigh)) + "\" width=\"" +
          Number(right - left) + "\" height=\"" + Number(y(bandLow) - y(bandHigh)) + "\" fill=\"" + kBandColor +
          "\"/>\n");
  svg.Line(left, y(picture.threshold), right, y(picture.threshold), kAnalogColor, 0.8, " stroke-dasharray=\"4,3\"");
  svg.Raw("<polyline class=\"analog\" fill=\"none\" stroke=\"" + std::string(kAnalogColor) +
          "\" stroke-width=\"1\" points=\"" + AnalogPoints(x, low, high, scale, window) + "\"/>\n");
}

}  // namespace

std::string RenderWaveformSvg(const SvgPicture& picture, const SvgLayout& layout) {
  const Capture& capture = *picture.capture;
  if (capture.SampleRate() <= 0)
    throw HostError(ErrorKind::Capture, "the waveform picture needs the capture's sample rate");
  if (picture.channel < 0 || picture.channel >= capture.ChannelCount())
    throw HostError(ErrorKind::Capture, "the capture has no channel " + std::to_string(picture.channel));
  SvgWindow window = picture.window;
  if (window.end <= window.start) window.end = window.start + 1;
  const TimeScale scale(window, capture.SampleRate(), layout);

  SvgWriter svg(scale);
  svg.Begin();
  const std::string channelName = capture.ChannelNames()[static_cast<size_t>(picture.channel)];
  const bool microseconds = scale.EndNs() - scale.StartNs() >= kMicrosecondAxisFrom;
  const double unit = microseconds ? kNsPerUs : 1;
  char span[96];
  std::snprintf(span, sizeof span, "%.3f to %.3f %s", scale.StartNs() / unit, scale.EndNs() / unit,
                microseconds ? "\xC2\xB5s" : "ns");
  std::string title = picture.title.empty() ? "" : picture.title + "  |  ";
  title += "channel " + channelName + "  |  " + span;
  svg.Text(10, kTitleY, title, "start", 14, "#000000", "title");
  svg.Text(kMarginLeft - 10, (kTraceHighY + kTraceLowY) / 2 + 4, channelName, "end", 12, "#000000",
           "channel");

  static const std::vector<WaveformLabel> kNoLabels;
  const std::vector<WaveformLabel>& labels = picture.labels ? *picture.labels : kNoLabels;
  const std::vector<PlacedLabel> placed = PlaceLabels(labels, window, scale);
  size_t hidden = 0;
  svg.Raw("<g class=\"labels\">\n");
  for (const PlacedLabel& p : placed) {
    DrawLabel(svg, p);
    if (p.place == TextPlace::Tooltip) ++hidden;
  }
  svg.Raw("</g>\n");
  if (picture.analog) DrawAnalog(svg, picture, scale, window);
  svg.Raw("<polyline class=\"trace\" fill=\"none\" stroke=\"" + std::string(kTraceColor) +
          "\" stroke-width=\"1.5\" points=\"" +
          TracePoints(capture, picture.channel, scale, window) + "\"/>\n");
  DrawAxis(svg, scale);
  if (hidden > 0)
    svg.Text(kMarginLeft, kFooterY,
             std::to_string(hidden) + " label(s) without room for text: hover over a box, or "
                                      "narrow the window with --window",
             "start", 11, "#555555", "footer");
  svg.End();
  return svg.Take();
}

void WriteWaveformSvg(const std::string& path, const SvgPicture& picture, const SvgLayout& layout) {
  WriteOutputFile(path, RenderWaveformSvg(picture, layout), "waveform picture");
}

}  // namespace lxhost
