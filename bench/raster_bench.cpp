// Benchmarks of the rasterizer: a frame's worth of triangles (the scene's two objects give at
// most 96 quadrilaterals, 192 triangles) drawn into a page by each primitive, and the whole
// display list projected and dispatched in each render mode.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "geometry/display_list.h"
#include "geometry/view.h"
#include "machine/machine.h"
#include "raster/flat_fill.h"
#include "raster/lines.h"
#include "raster/render.h"
#include "raster/texture_source.h"
#include "raster/textured_fill.h"

namespace {

const int FRAME_TRIANGLES = 192;

struct BenchTriangle {
  int x[3], y[3];
  int u[3], v[3];
};
BenchTriangle triangles[FRAME_TRIANGLES];

// Triangles of 10 to 90 pixels, most inside the screen, every eighth crossing an edge so that
// the clipped paths run too. A fixed generator keeps every run the same.
void make_triangles() {
  uint32_t seed = 1;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < FRAME_TRIANGLES; i++) {
    BenchTriangle* t = &triangles[i];
    const int size = 10 + next(80);
    const bool crossing = i % 8 == 0;
    const int cx = crossing ? next(2) * 320 : 40 + next(240);
    const int cy = crossing ? next(400) : 40 + next(320);
    for (int k = 0; k < 3; k++) {
      t->x[k] = cx + next(size) - size / 2;
      t->y[k] = cy + next(size) - size / 2;
      t->u[k] = next(128);
      t->v[k] = next(64);
    }
  }
}

void start_raster() {
  MachineConfig config;
  machine_reset(&config);
  select_draw_page(0);
  set_planar_mode();
  texture_shift = 7;
  view_distance = 250;
  for (int i = 0; i < SHADE_ENTRIES; i++) shade_table[i] = i & 0xFF;
  shade_table_changed();
  bitmap_destroy(&texture);
  PcxPicture picture = {};
  allocate_pcx_pixels(&picture, 320, 200);
  for (int i = 0; i < 320 * 200; i++) picture.pixels[i] = static_cast<uint8_t>(i * 7);
  bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
  bitmap_grab(&picture, &texture, 0, 0, 0);
  bitmap_grab(&picture, &texture, 1, 1, 0);
  free_pcx_pixels(&picture);
  make_triangles();
}

void BM_WireTriangles(benchmark::State& state) {
  start_raster();
  for (auto _ : state)
    for (const BenchTriangle& t : triangles)
      draw_wire_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 15);
  state.SetItemsProcessed(state.iterations() * FRAME_TRIANGLES);
}
BENCHMARK(BM_WireTriangles);

void BM_FlatTriangles(benchmark::State& state) {
  start_raster();
  for (auto _ : state)
    for (const BenchTriangle& t : triangles)
      fill_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 15);
  state.SetItemsProcessed(state.iterations() * FRAME_TRIANGLES);
}
BENCHMARK(BM_FlatTriangles);

void BM_TexturedTriangles(benchmark::State& state) {
  start_raster();
  for (auto _ : state)
    for (const BenchTriangle& t : triangles)
      fill_textured_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.u[0], t.v[0],
                             t.u[1], t.v[1], t.u[2], t.v[2], 40);
  state.SetItemsProcessed(state.iterations() * FRAME_TRIANGLES);
}
BENCHMARK(BM_TexturedTriangles);

// The display list filled with quadrilaterals (two triangles each) in camera space at depth
// 250, where the projection maps camera units to pixels one to one across.
void fill_display_list(int mode) {
  display_count = 0;
  for (int i = 0; i + 1 < FRAME_TRIANGLES; i += 2) {
    DisplayPolygon* p = &display_polygons[display_count];
    const BenchTriangle& a = triangles[i];
    p->vertex_count = 4;
    p->lit_colour = 20;
    p->render_mode = mode;
    p->texture_number = (i / 2) & 1;
    for (int k = 0; k < 4; k++) {
      const int x = k < 3 ? a.x[k] : triangles[i + 1].x[0];
      const int y = k < 3 ? a.y[k] : triangles[i + 1].y[0];
      p->points[k] = {static_cast<float>(x - 160), (200.0f - y) / 2.0f, 250.0f, 1.0f};
      p->u[k] = k < 3 ? a.u[k] : 64;
      p->v[k] = k < 3 ? a.v[k] : 32;
    }
    display_list[display_count++] = p;
  }
}

void BM_RenderDisplayList(benchmark::State& state) {
  start_raster();
  fill_display_list(static_cast<int>(state.range(0)));
  for (auto _ : state) render_display_list();
  state.SetItemsProcessed(state.iterations() * display_count);
}
BENCHMARK(BM_RenderDisplayList)->DenseRange(0, 6)->ArgName("mode");

}  // namespace
