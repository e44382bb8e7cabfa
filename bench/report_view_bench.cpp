// The host's reading and rendering of a packet report shaped like that of a
// fully loaded bus: frames of 1500 data bytes, eight to a row of twelve
// columns, the first row of each frame with its addresses and the last with
// its FCS. Reports rows/s of ParseReport and of the CSV, text and HTML views
// (parsed and rendered row by row, as the report stream does).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/report/report_model.h"
#include "host/report/report_render.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kRowsPerFrame = 188;

std::string DataBytes(int row) {
  std::string text;
  char byte[4];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", (row * 8 + i) & 0xFF);
    text += byte;
  }
  return text;
}

std::string LoadedBusReport() {
  std::string text =
      "||000000FFFFFF0000FF00FFFFFFFFFFFF0000||Clock,Special Code,MAC Destination,MAC Source,EtherType,"
      "Total Length,Protocol,IP Source,IP Destination,Data,FCS,Information\r\n";
  for (int row = 0; row < kRows; ++row) {
    const int inFrame = row % kRowsPerFrame;
    const bool first = inFrame == 0;
    const bool last = inFrame == kRowsPerFrame - 1;
    text += "|@" + std::string(first ? "232323232323232323232323" : "010101010101010101012301") + "|@" +
            std::to_string(760 + 640 * row) + ",\"DATA\"";
    text += first ? ",\"02-00-00-00-00-01\",\"02-00-00-00-00-02\",\"88B5\"" : ",\" \",\" \",\" \"";
    text += first ? ",\" \",\" \",\"---\",\"---\"" : ",\" \",\" \",\" \",\" \"";
    text += ",\"" + DataBytes(row) + "\"";
    text += last ? ",\"A1B2C3D4\",\"say \\\"hi\\\"\"\r\n" : ",\" \",\" \"\r\n";
  }
  return text;
}

// The Time column at 100 MS/s, every row.
const lxhost::ReportView kView{100'000'000, false};

const std::string& Text() {
  static const std::string text = LoadedBusReport();
  return text;
}

void BM_ParseReport(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lxhost::ParseReport(Text()));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ParseReport)->Unit(benchmark::kMillisecond);

// A view of the whole text, parsed and rendered row by row as the stream
// does, its spill file in the system's temporary folder.
void RenderView(benchmark::State& state, lxhost::ReportFormat format) {
  const std::string spill = std::filesystem::temp_directory_path().string();
  for (auto _ : state)
    benchmark::DoNotOptimize(lxhost::RenderReport(Text(), format, false, kView, lxhost::DecodeDescription(), spill));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RenderCsv(benchmark::State& state) { RenderView(state, lxhost::ReportFormat::Csv); }
BENCHMARK(BM_RenderCsv)->Unit(benchmark::kMillisecond);

void BM_RenderText(benchmark::State& state) { RenderView(state, lxhost::ReportFormat::Text); }
BENCHMARK(BM_RenderText)->Unit(benchmark::kMillisecond);

void BM_RenderHtml(benchmark::State& state) { RenderView(state, lxhost::ReportFormat::Html); }
BENCHMARK(BM_RenderHtml)->Unit(benchmark::kMillisecond);

}  // namespace
