// The cost of a fresh start's shade table: the whole computation with its progress texts (from
// the demo picture's palette, or from one where every search ties at every entry), a single
// search, and reading the table's file on later starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/screen.h"
#include "display/shade_table.h"
#include "machine/machine.h"

namespace {

// The table's file is written in the current directory: a benchmark works in a temporary folder
// of its own and goes back when done.
struct InTemporaryFolder {
  std::string previous, folder;
  InTemporaryFolder() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) previous = buffer;
    char pattern[] = "/tmp/polydemo-bench-XXXXXX";
    if (mkdtemp(pattern) && chdir(pattern) == 0) folder = pattern;
  }
  ~InTemporaryFolder() {
    if (folder.empty()) return;
    remove(SHADE_TABLE_FILE);
    if (!previous.empty() && chdir(previous.c_str()) != 0) perror(previous.c_str());
    rmdir(folder.c_str());
  }
};

// The demo's picture, found from this file's place in the source tree.
std::string picture_path() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/') + 1) + "../assets/shuttile.pcx";
}

// The machine in the planar mode with the picture's palette (or one grey everywhere) in the DAC.
void prepare(bool all_equal) {
  MachineConfig config;
  machine_reset(&config);
  select_draw_page(0);
  set_planar_mode();
  if (all_equal) {
    const RgbColour grey = {30, 30, 30};
    for (int e = 0; e < 256; e++) set_palette_entry(e, &grey);
  } else {
    PcxPicture picture = {};
    load_pcx(picture_path().c_str(), &picture, 320, 200, 1);
    free_pcx_pixels(&picture);
  }
}

void BM_BuildShadeTable(benchmark::State& state) {
  InTemporaryFolder folder;
  prepare(state.range(0) != 0);
  for (auto _ : state) build_shade_table();
  state.SetLabel(state.range(0) ? "every entry ties" : "shuttile.pcx palette");
}
BENCHMARK(BM_BuildShadeTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NearestColour(benchmark::State& state) {
  prepare(false);
  RgbColour palette[256];
  for (int e = 0; e < 256; e++) get_palette_entry(e, &palette[e]);
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nearest_colour(c & 63, (c >> 6) & 63, (c >> 12) & 63, palette));
    c = (c + 4099) & 0x3FFFF;
  }
}
BENCHMARK(BM_NearestColour);

void BM_LoadShadeTable(benchmark::State& state) {
  InTemporaryFolder folder;
  prepare(false);
  build_shade_table();
  for (auto _ : state) benchmark::DoNotOptimize(load_shade_table());
}
BENCHMARK(BM_LoadShadeTable)->Unit(benchmark::kMillisecond);

}  // namespace
