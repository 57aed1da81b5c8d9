// The cost of one textured and shaded triangle of the size a cube face covers at its start
// distance (about 120 x 120 pixels, half of a face), drawn wholly inside the screen (unclipped
// column routine) and cut by the top and left edges of the screen (clipped routine).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "raster/texture_source.h"
#include "raster/textured_fill.h"

namespace {

struct Triangle {
  int x[3], y[3];
};

// The same triangle, once inside the screen and once shifted so that a third of it lies above
// row 0 and left of column 0.
const Triangle INSIDE = {{100, 220, 130}, {140, 160, 260}};
const Triangle CUT = {{-40, 80, -10}, {-40, -20, 80}};

// The machine in the planar mode, drawing into page 1, with a patterned 128 x 64 texture frame
// and a shade table that darkens by shade.
void prepare() {
  MachineConfig config;
  machine_reset(&config);
  set_planar_mode();
  select_draw_page(1);
  texture_shift = 7;
  for (int c = 0; c < SHADE_COLOURS; c++)
    for (int k = 0; k < SHADE_LEVELS; k++) shade_table[c * SHADE_LEVELS + k] = 1 + c * (k + 1) / 65;
  shade_table_changed();
  bitmap_destroy(&texture);
  bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
  uint8_t* frame = static_cast<uint8_t*>(malloc(128 * 64 + 1));
  for (int i = 0; i < 128 * 64 + 1; i++) frame[i] = static_cast<uint8_t>(1 + (i * 7) % 255);
  texture.frames[0] = frame;
  texture.current_frame = 0;
}

// Pixels the triangle covers, counted on a cleared page (every texel shades to non-zero).
int64_t covered_pixels(const Triangle* t) {
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < 0x10000; o += 4) mem_store32(VGA_WINDOW + o, 0);
  fill_textured_triangle(t->x[0], t->y[0], t->x[1], t->y[1], t->x[2], t->y[2], 0, 63, 127, 63,
                         0, 0, 40);
  int64_t count = 0;
  for (int plane = 0; plane < 4; plane++) {
    port_out(0x3CE, 0x04);
    port_out(0x3CF, static_cast<uint8_t>(plane));
    for (int o = 0; o < PAGE_BYTES; o++)
      if (mem_load8(page_base[1] + o) != 0) count++;
  }
  return count;
}

void BM_TexturedTriangle(benchmark::State& state) {
  prepare();
  const Triangle* t = state.range(0) ? &CUT : &INSIDE;
  const int64_t pixels = covered_pixels(t);
  for (auto _ : state)
    fill_textured_triangle(t->x[0], t->y[0], t->x[1], t->y[1], t->x[2], t->y[2], 0, 63, 127, 63,
                           0, 0, 40);
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetLabel(state.range(0) ? "cut by the screen edges" : "inside the screen");
  state.counters["pixels"] = static_cast<double>(pixels);
  bitmap_destroy(&texture);
}
BENCHMARK(BM_TexturedTriangle)->Arg(0)->Arg(1);

}  // namespace
