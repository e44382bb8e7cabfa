#include "host/cli/label_options.h"

#include <CLI/CLI.hpp>

namespace lxhost {

void AddLabelOutputOptions(CLI::App& command, LabelOutputOptions& options) {
  command.add_option("--labels", options.labelsPath,
                     "Write the waveform labels as CSV (position, time_s, text, text_color, "
                     "background_color; '-' for standard output): DataConv once per group of "
                     "items at one position")
      ->type_name("FILE");
  CLI::Option* svg =
      command.add_option("--svg", options.svgPath,
                         "Write an SVG picture of the channel's waveform with the labels drawn "
                         "over it ('-' for standard output)")
          ->type_name("FILE");
  command.add_option("--window", options.window,
                     "Part of the capture the SVG shows: START:END, each a sample position or a "
                     "time from the capture start such as 12.5us (default: the first frame)")
      ->type_name("START:END")
      ->needs(svg);
}

}  // namespace lxhost
