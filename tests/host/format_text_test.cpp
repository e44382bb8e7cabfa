// The text summaries' lines in full: one longer than the formatting
// buffer (a long channel name) keeps its end and its newline.
#include <gtest/gtest.h>

#include <string>

#include "host/text/format_text.h"

namespace {

TEST(FormatText, KeepsTheWholeLineHoweverLong) {
  for (const size_t nameLength : {size_t{0}, size_t{10}, size_t{488}, size_t{489}, size_t{600}, size_t{5000}}) {
    const std::string name(nameLength, 'n');
    EXPECT_EQ(lxhost::FormatText("Signal of %s at %d S/s\n", name.c_str(), 1000),
              "Signal of " + name + " at 1000 S/s\n")
        << nameLength;
  }
  EXPECT_EQ(lxhost::FormatText("%s", ""), "");
}

}  // namespace
