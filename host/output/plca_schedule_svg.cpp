#include "host/output/plca_schedule_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "host/text/markup_text.h"
#include "host/text/printable_text.h"

namespace lxhost {

namespace {

using namespace plca;

constexpr int kMaxRows = 64;
constexpr double kWidth = 1400, kLeft = 200, kRight = 30, kTop = 64, kRowHeight = 22, kSlotHeight = 16;
constexpr double kLongCycleFactor = 4;
constexpr size_t kFewCycles = 8;  // fewer are all drawn whole

// Colours of node IDs 0..15, repeated above: distinct, readable with white text.
constexpr std::array<const char*, 16> kNodeColours{
    "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#17becf",
    "#bcbd22", "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd", "#e6550d"};
constexpr char kIdleColour[] = "#cfcfcf";
constexpr char kBeaconColour[] = "#000000";
constexpr char kErrorColour[] = "#e00000";

const char* NodeColour(int id) { return kNodeColours[static_cast<size_t>(id) % kNodeColours.size()]; }

// Names and file names from outside: printable, then as XML text.
std::string Escape(const std::string& text) { return MarkupEscaped(PrintableText(text)); }

std::string Printf(const char* format, double a, double b, double c, double d) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

class ScheduleDrawing {
 public:
  ScheduleDrawing(const PlcaAnalysis& a, const std::string& title) : a_(a), title_(title) {
    perRow_ = std::max<size_t>(1, (a.cycles.size() + kMaxRows - 1) / kMaxRows);
    rows_ = (a.cycles.size() + perRow_ - 1) / perRow_;
    opacity_ = perRow_ == 1 ? 1.0 : std::max(0.15, 1.0 / static_cast<double>(perRow_));
    std::vector<int64_t> lengths;
    for (const Cycle& c : a.cycles) lengths.push_back(CycleEndPs(c) - c.beaconPs);
    const int64_t median = lengths.empty() ? 1 : MedianSpread(lengths).median;
    const int64_t longest = lengths.empty() ? 1 : MedianSpread(lengths).max;
    const bool fewCycles = lengths.size() < kFewCycles;
    spanPs_ = std::max<int64_t>(
        1, fewCycles ? longest : std::min<double>(longest, kLongCycleFactor * static_cast<double>(median)));
    for (const Diagnostic& d : a.diagnostics)
      if (d.firstCycle) firstDiagnostics_[*d.firstCycle].push_back(DiagnosticName(d.kind));
  }

  std::string Draw() {
    const double height = kTop + static_cast<double>(rows_) * kRowHeight + 40 + LegendHeight();
    out_ = Printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                  "font-family=\"sans-serif\" font-size=\"11\">\n",
                  kWidth, height, kWidth, height);
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    Header();
    for (size_t r = 0; r < rows_; ++r) Row(r);
    Legend(kTop + static_cast<double>(rows_) * kRowHeight + 36);
    out_ += "</svg>\n";
    return out_;
  }

 private:
  int64_t CycleEndPs(const Cycle& c) const { return c.lengthPs ? c.beaconPs + *c.lengthPs : a_.rangeEndPs; }
  double X(int64_t psFromBeacon) const {
    return kLeft + (kWidth - kLeft - kRight) * static_cast<double>(psFromBeacon) / static_cast<double>(spanPs_);
  }

  void Header() {
    out_ += "<text x=\"10\" y=\"20\" font-size=\"15\" font-weight=\"bold\">" +
            Escape("PLCA schedule: " + title_) + "</text>\n";
    std::string sub = std::to_string(a_.cycles.size()) + " cycles, to_timer " + std::to_string(a_.settings.toTimer) +
                      " BT" + (perRow_ > 1 ? ", " + std::to_string(perRow_) + " cycles per row" : std::string());
    out_ += "<text x=\"10\" y=\"38\">" + Escape(sub) + "</text>\n";
    // time axis
    const double stepUs = NiceStep(static_cast<double>(spanPs_) / 1e6 / 8);
    for (double us = 0; us * 1e6 <= static_cast<double>(spanPs_); us += stepUs) {
      const double x = X(static_cast<int64_t>(us * 1e6));
      out_ += Printf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eeeeee\"/>\n", x, kTop - 6, x,
                     kTop + static_cast<double>(rows_) * kRowHeight);
      out_ += Printf("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" fill=\"#555555\">%g us</text>\n", x, kTop - 9,
                     us, 0);
    }
  }

  static double NiceStep(double raw) {
    const double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1e-3))));
    for (double m : {1.0, 2.0, 5.0, 10.0})
      if (raw <= m * power) return m * power;
    return 10 * power;
  }

  void Row(size_t r) {
    const double y = kTop + static_cast<double>(r) * kRowHeight;
    const size_t first = r * perRow_, last = std::min(a_.cycles.size(), first + perRow_) - 1;
    const std::string label = perRow_ == 1 ? "cycle " + std::to_string(first)
                                           : "cycles " + std::to_string(first) + "-" + std::to_string(last);
    out_ += Printf("<text x=\"%.1f\" y=\"%.1f\">", 10, y + 12, 0, 0) + Escape(label) + "</text>\n";
    std::vector<std::string> marks;
    for (size_t c = first; c <= last; ++c) {
      Cycle1(a_.cycles[c], y);
      const auto it = firstDiagnostics_.find(c);
      if (it != firstDiagnostics_.end()) marks.insert(marks.end(), it->second.begin(), it->second.end());
    }
    if (!marks.empty()) {
      std::string text;
      for (const std::string& m : marks) text += (text.empty() ? "" : ", ") + m;
      out_ += Printf("<path d=\"M%.1f %.1f l8 5 l-8 5 z\" ", kLeft - 14, y + 3, 0, 0) + "fill=\"" + kErrorColour +
              "\"><title>";
      out_ += Escape("first here: " + text) + "</title></path>\n";
      out_ += Printf("<text x=\"%.1f\" y=\"%.1f\" fill=\"#e00000\" font-size=\"9\" text-anchor=\"end\">", kLeft - 16,
                     y + 11, 0, 0) +
              Escape(text.size() > 22 ? text.substr(0, 21) + "." : text) + "</text>\n";
    }
  }

  void Slot(double x0, double x1, double y, const char* fill, const std::string& tip, const std::string& text,
            bool error) {
    const double right = kWidth - kRight;
    const bool clipped = x1 > right;
    x1 = std::min(x1, right);
    if (x0 >= right) return;
    out_ += Printf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" ", x0, y + 2, std::max(0.8, x1 - x0 - 0.6),
                   kSlotHeight);
    out_ += std::string("fill=\"") + fill + "\"" + Printf(" fill-opacity=\"%.2f\"", opacity_, 0, 0, 0);
    if (error) out_ += std::string(" stroke=\"") + kErrorColour + "\" stroke-width=\"2\"";
    out_ += "><title>" + Escape(tip) + "</title></rect>\n";
    if (!text.empty() && x1 - x0 >= 14 && perRow_ == 1)
      out_ += Printf("<text x=\"%.1f\" y=\"%.1f\" fill=\"#ffffff\" text-anchor=\"middle\">", (x0 + x1) / 2, y + 14, 0,
                     0) +
              Escape(text) + "</text>\n";
    if (clipped) out_ += Printf("<text x=\"%.1f\" y=\"%.1f\">&gt;</text>\n", right + 4, y + 14, 0, 0);
  }

  void Cycle1(const Cycle& c, double y) {
    auto rel = [&](int64_t ps) { return X(ps - c.beaconPs); };
    Slot(rel(c.beaconPs), rel(c.beaconEndPs), y, kBeaconColour, "cycle " + std::to_string(c.index) + ": BEACON", "",
         false);
    const int64_t toPs = a_.settings.toTimer * kBitTimePs;
    int64_t at = c.beaconEndPs;
    int nextTo = 0;
    auto idle = [&](int count) {
      for (int i = 0; i < count; ++i, at += toPs, ++nextTo)
        Slot(rel(at), rel(at + toPs), y, kIdleColour, "TO " + std::to_string(nextTo) + ": idle", "", false);
    };
    for (const Transmission& t : a_.transmissions) {
      if (t.cycle != c.index) continue;
      idle(t.nodeId - nextTo);
      const bool error = t.badFrames > 0 || t.codeGroupErrors > 0 || t.esdErr > 0 || t.jabber > 0;
      std::string tip = "TO " + std::to_string(t.nodeId) + ": node " + std::to_string(t.nodeId) + ", " +
                        std::to_string(t.frames) + " frames, " + std::to_string(t.bytes) + " bytes";
      for (uint64_t mac : t.sourceMacs) tip += ", " + MacText(mac);
      if (error) tip += " (errors)";
      Slot(rel(std::min(at, t.startPs)), rel(t.endPs), y, NodeColour(t.nodeId), tip, std::to_string(t.nodeId), error);
      at = std::max(at, t.endPs);
      nextTo = t.nodeId + 1;
    }
    if (c.lengthPs) idle(c.tos - nextTo);
  }

  double LegendHeight() const { return 20.0 * static_cast<double>(1 + (a_.nodes.size() + 3) / 4) + 10; }

  void Legend(double y) {
    auto entry = [&](double x, double yy, const char* fill, const std::string& text, bool error) {
      out_ += Printf("<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"12\" ", x, yy - 10, 0, 0) + "fill=\"" + fill +
              "\"" + (error ? std::string(" stroke=\"") + kErrorColour + "\" stroke-width=\"2\"" : "") + "/>\n";
      out_ += Printf("<text x=\"%.1f\" y=\"%.1f\">", x + 20, yy, 0, 0) + Escape(text) + "</text>\n";
    };
    entry(10, y, kBeaconColour, "BEACON", false);
    entry(130, y, kIdleColour, "idle TO", false);
    entry(250, y, "#ffffff", "transmission with errors", true);
    for (size_t i = 0; i < a_.nodes.size(); ++i) {
      const NodeSummary& n = a_.nodes[i];
      std::string text = "node " + std::to_string(n.nodeId);
      for (uint64_t mac : n.macs) text += " " + MacText(mac);
      entry(10 + static_cast<double>(i % 4) * 340, y + 20 * static_cast<double>(1 + i / 4), NodeColour(n.nodeId),
            text.size() > 52 ? text.substr(0, 50) + "..." : text, false);
    }
  }

  const PlcaAnalysis& a_;
  std::string title_;
  size_t perRow_ = 1;
  size_t rows_ = 0;
  double opacity_ = 1;
  int64_t spanPs_ = 1;
  std::map<size_t, std::vector<std::string>> firstDiagnostics_;
  std::string out_;
};

}  // namespace

std::string PlcaScheduleSvg(const PlcaAnalysis& analysis, const std::string& title) {
  return ScheduleDrawing(analysis, title).Draw();
}

}  // namespace lxhost
