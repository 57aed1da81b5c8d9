// The fills' pixels do not depend on the compiler: thousands of random triangles, corners far
// outside the screen included, drawn by a copy of the program's sources built as Release builds
// them (-O3 with link-time optimisation) and by one built at -O0, must give the same pages.
// Both copies are the fill_probe tool (tests/fill_probe), which prints a hash of the page after
// each triangle. The -O0 copy sets up the textured fill's columns one at a time, the Release copy
// four at once where the processor allows, and the Release copy forms texel indices with the
// processor's bit extract where it is fast, the -O0 copy never; so those must agree too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> probe_lines(const std::string& probe, const std::string& arguments) {
  std::string out, err;
  const int status = run_command(probe + " " + arguments, "", &out, &err);
  EXPECT_EQ(status, 0) << probe << " " << arguments << ": " << err;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_same_pages(const std::string& fill, int count, int seed) {
  const std::string arguments = fill + " " + std::to_string(count) + " " + std::to_string(seed);
  const std::vector<std::string> release = probe_lines(POLYDEMO_FILL_PROBE_RELEASE, arguments);
  const std::vector<std::string> o0 = probe_lines(POLYDEMO_FILL_PROBE_O0, arguments);
  ASSERT_EQ(release.size(), static_cast<size_t>(count));
  ASSERT_EQ(o0.size(), static_cast<size_t>(count));
  int differing = 0;
  std::string examples;
  for (int i = 0; i < count; i++) {
    if (release[i] == o0[i]) continue;
    if (++differing <= 5) examples += "\n  Release: " + release[i] + "\n  -O0:     " + o0[i];
  }
  EXPECT_EQ(differing, 0) << fill << " fill, seed " << seed << ": " << differing << " of " << count
                          << " triangles (number, corners, page hash) differ:" << examples;
}

TEST(FillCompiler, TexturedFillDrawsTheSameAtEveryOptimisationLevel) {
  for (int seed : {1, 2, 3}) expect_same_pages("textured", 4000, seed);
  // Texture coordinates beyond the range the four-column set-up takes, so that it gives some
  // columns to the one-column set-up.
  expect_same_pages("textured-far", 4000, 4);
}

TEST(FillCompiler, FlatFillDrawsTheSameAtEveryOptimisationLevel) {
  for (int seed : {1, 2}) expect_same_pages("flat", 4000, seed);
}

}  // namespace
