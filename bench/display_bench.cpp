// Benchmarks of the display layer's copies and text, off the frame loop but on the screens
// around it: a whole page copied through the latches (in one pass and plane by plane), and a
// line of 40 characters of 8x8 text drawn opaque and transparent.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "display/page_copy.h"
#include "display/planar.h"
#include "display/screen.h"
#include "machine/machine.h"

namespace {

void start_planar() {
  MachineConfig config;
  machine_reset(&config);
  select_draw_page(0);
  set_planar_mode();
  for (int x = 0; x < SCREEN_WIDTH; x++) {
    select_column_plane(x);
    for (int y = 0; y < SCREEN_HEIGHT; y++) store_video_byte(pixel_address(x, y), x ^ y);
  }
}

typedef void (*PageCopy)(uint32_t, uint32_t, int);

void BM_LatchedPageCopy(benchmark::State& state) {
  start_planar();
  const PageCopy copy = state.range(0) ? plane_latched_copy : latched_row_copy;
  for (auto _ : state) copy(page_base[0], page_base[1], SCREEN_HEIGHT);
  state.SetBytesProcessed(state.iterations() * 4 * PAGE_BYTES);
}
BENCHMARK(BM_LatchedPageCopy)->Arg(0)->Arg(1)->ArgName("by_plane")->Unit(benchmark::kMicrosecond);

void BM_DrawString(benchmark::State& state) {
  start_planar();
  const int transparent = static_cast<int>(state.range(0));
  const char* line = "examining current palette... 0123456789";
  int y = 0;
  for (auto _ : state) {
    draw_string(0, y, 15, line, transparent);
    y = (y + 8) % (SCREEN_HEIGHT - 8);
  }
  state.SetItemsProcessed(state.iterations() * 39);
}
BENCHMARK(BM_DrawString)->Arg(0)->Arg(1)->ArgName("transparent");

}  // namespace
