// Fill rates of the flat and the textured triangle fill through the machine, each beside its
// floor: the same column runs (the same columns, rows and pixel count) written into plain
// memory by a byte loop at a 320-byte stride. The counter `ratio` is the fill's time over the
// floor's, both measured in the same benchmark: in turns of BATCH fills and BATCH floors, each
// the fastest turn's mean, so that a computer whose speed changes during the benchmark (a
// virtual one often does) gives the ratio of one speed. fill_us is that best turn's, and the
// benchmark's own time the mean of all. The textured fill is measured twice: with the texel
// index formed by the processor's bit extract where it is fast (bit_extract:1; on a processor
// without one it is the same as bit_extract:0), and with plain arithmetic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "raster/flat_fill.h"
#include "raster/texture_source.h"
#include "raster/textured_fill.h"

namespace {

const int TRIANGLES = 64;

struct FillTriangle {
  int x[3], y[3], u[3], v[3];
};
FillTriangle triangles[TRIANGLES];

// One vertical run of a fill: column x, rows top..bottom.
struct Run {
  int x, top, bottom;
};
std::vector<Run> runs;
int64_t run_pixels = 0;

// Triangles of 30 to 150 pixels, the size of the scene's faces, inside the screen but for
// every eighth, which crosses an edge. A fixed generator keeps every run the same.
void make_triangles() {
  uint32_t seed = 7;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < TRIANGLES; i++) {
    FillTriangle* t = &triangles[i];
    const int size = 30 + next(120);
    const bool crossing = i % 8 == 0;
    const int cx = crossing ? next(2) * 320 : 80 + next(160);
    const int cy = crossing ? next(400) : 80 + next(240);
    for (int k = 0; k < 3; k++) {
      t->x[k] = cx + next(size) - size / 2;
      t->y[k] = cy + next(size) - size / 2;
      t->u[k] = next(128);
      t->v[k] = next(64);
    }
  }
}

void clear_page() {
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < PAGE_BYTES; o += 4) mem_store32(draw_page + o, 0);
}

// The columns one drawing painted on a cleared page (a triangle's columns are contiguous).
void collect_runs() {
  std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT);
  for (int plane = 0; plane < 4; plane++) {
    port_out(0x3CE, 0x04);
    port_out(0x3CF, static_cast<uint8_t>(plane));
    for (int o = 0; o < PAGE_BYTES; o++) pixels[(o / 80) * 320 + (o % 80) * 4 + plane] =
        mem_load8(draw_page + o);
  }
  for (int x = 0; x < SCREEN_WIDTH; x++) {
    int top = -1, bottom = -1;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
      if (pixels[y * 320 + x]) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top >= 0) {
      runs.push_back({x, top, bottom});
      run_pixels += bottom - top + 1;
    }
  }
}

void draw(const FillTriangle* t, bool textured) {
  if (textured)
    fill_textured_triangle(t->x[0], t->y[0], t->x[1], t->y[1], t->x[2], t->y[2], t->u[0],
                           t->v[0], t->u[1], t->v[1], t->u[2], t->v[2], 40);
  else
    fill_flat_triangle(t->x[0], t->y[0], t->x[1], t->y[1], t->x[2], t->y[2], 15);
}

// The machine in the planar mode drawing into page 1, a patterned texture whose every texel
// shades to a colour that is not 0, and the column runs of every triangle.
void prepare(bool textured) {
  MachineConfig config;
  machine_reset(&config);
  set_planar_mode();
  select_draw_page(1);
  texture_shift = 7;
  for (int c = 0; c < SHADE_COLOURS; c++)
    for (int k = 0; k < SHADE_LEVELS; k++) shade_table[c * SHADE_LEVELS + k] = 1 + (c + k) % 255;
  shade_table_changed();
  bitmap_destroy(&texture);
  bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
  uint8_t* frame = static_cast<uint8_t*>(malloc(128 * 64 + 1));
  for (int i = 0; i < 128 * 64 + 1; i++) frame[i] = static_cast<uint8_t>(i * 7);
  texture.frames[0] = frame;
  texture.current_frame = 0;
  make_triangles();
  runs.clear();
  run_pixels = 0;
  for (const FillTriangle& t : triangles) {
    clear_page();
    draw(&t, textured);
    collect_runs();
  }
}

alignas(64) uint8_t floor_page[320 * 400];

// Out of line, so that the floor's loop does not move with the code around it: inlined into
// the benchmark, its time changed by a third from one build of the library to the next.
__attribute__((noinline)) void floor_fill() {
  benchmark::DoNotOptimize(floor_page);  // escapes, so that no store can be left out
  for (const Run& r : runs) {
    uint8_t* p = floor_page + r.top * 320 + r.x;
    for (int y = r.top; y <= r.bottom; y++, p += 320) *p = 15;
  }
  benchmark::ClobberMemory();
}

const int BATCH = 32;

double us_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// The mean of a turn of BATCH floors, after one more to bring its buffers in.
double floor_turn_us() {
  floor_fill();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < BATCH; i++) floor_fill();
  return us_since(start) / BATCH;
}

void BM_FillRate(benchmark::State& state) {
  const bool textured = state.range(0) != 0;
  const bool processor_has_it = texel_index_by_bit_extract;
  texel_index_by_bit_extract = processor_has_it && state.range(1) != 0;
  prepare(textured);
  double fill_us = 1e300, floor = 1e300;
  int in_turn = 0;
  auto turn_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const FillTriangle& t : triangles) draw(&t, textured);
    if (++in_turn < BATCH) continue;
    fill_us = std::min(fill_us, us_since(turn_start) / BATCH);
    state.PauseTiming();
    floor = std::min(floor, floor_turn_us());
    state.ResumeTiming();
    in_turn = 0;
    turn_start = std::chrono::steady_clock::now();
  }
  // (Fewer iterations than a turn: the ones made, and one turn of floors.)
  if (fill_us > 1e299) fill_us = in_turn > 0 ? us_since(turn_start) / in_turn : 0;
  if (floor > 1e299) floor = floor_turn_us();
  state.SetItemsProcessed(state.iterations() * run_pixels);
  state.SetLabel(!textured                     ? "flat"
                 : texel_index_by_bit_extract ? "textured, bit extract"
                                              : "textured, plain arithmetic");
  state.counters["pixels"] = static_cast<double>(run_pixels);
  state.counters["columns"] = static_cast<double>(runs.size());
  state.counters["fill_us"] = fill_us;
  state.counters["floor_us"] = floor;
  state.counters["ratio"] = fill_us / floor;
  bitmap_destroy(&texture);
  texel_index_by_bit_extract = processor_has_it;
}
BENCHMARK(BM_FillRate)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"textured", "bit_extract"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
