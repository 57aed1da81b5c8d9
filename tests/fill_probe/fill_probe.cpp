// fill_probe: draws a fixed sequence of random triangles with the flat and the textured fill and
// prints one line per triangle: its number and a hash of the page it drew. The tests build it
// twice from the same sources, once as Release builds the program (-O3, link-time optimisation)
// and once at -O0, and compare the two outputs: the fills' pixels must not depend on how they
// were compiled. The -O0 copy also sets up the textured fill's columns one at a time where the
// other sets up four at once, and forms every texel index with plain arithmetic where the other
// uses the processor's bit extract (if it has a fast one), so the comparison covers those too.
//
// Usage: fill_probe flat|textured|textured-far COUNT SEED
// textured-far: corner rows on the screen (the unclipped column routine), texture coordinates up
// to 40000 texels in size as well as within the frame.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/vga.h"
#include "raster/flat_fill.h"
#include "raster/texture_source.h"
#include "raster/textured_fill.h"

namespace {

uint64_t seed_state = 1;
uint32_t next_random() {
  seed_state = seed_state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<uint32_t>(seed_state >> 33);
}
int in_range(int lo, int hi) {
  return lo + static_cast<int>(next_random() % static_cast<uint32_t>(hi - lo + 1));
}

// A corner coordinate: mostly near the screen, often well outside it, sometimes millions of
// pixels away.
int coordinate(int size) {
  switch (next_random() % 8) {
    case 0: return in_range(-3000000, 3000000);
    case 1: case 2: return in_range(-4 * size, 5 * size);
    default: return in_range(-size / 2, size + size / 2);
  }
}

// FNV-1a over the draw page's interleaved words.
uint64_t page_hash() {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(vga_memory) + 4 * (draw_page - VGA_WINDOW);
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < 4 * PAGE_BYTES; i++) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "flat") != 0 && strcmp(argv[1], "textured") != 0 &&
                    strcmp(argv[1], "textured-far") != 0)) {
    fprintf(stderr, "usage: fill_probe flat|textured|textured-far COUNT SEED\n");
    return 2;
  }
  const bool far = strcmp(argv[1], "textured-far") == 0;
  const bool textured = far || strcmp(argv[1], "textured") == 0;
  const long count = atol(argv[2]);
  seed_state = strtoull(argv[3], nullptr, 10);

  MachineConfig config;
  machine_reset(&config);
  set_planar_mode();
  select_draw_page(1);
  texture_shift = 7;
  for (int c = 0; c < SHADE_COLOURS; c++)
    for (int k = 0; k < SHADE_LEVELS; k++) shade_table[c * SHADE_LEVELS + k] = (c * 3 + k) & 0xFF;
  shade_table_changed();
  bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
  uint8_t* frame = static_cast<uint8_t*>(malloc(128 * 64 + 1));
  for (int i = 0; i < 128 * 64 + 1; i++) frame[i] = static_cast<uint8_t>(1 + (i * 37 + i / 128) % 251);
  texture.frames[0] = frame;
  texture.current_frame = 0;

  for (long n = 0; n < count; n++) {
    int x[3], y[3], u[3], v[3];
    for (int k = 0; k < 3; k++) {
      x[k] = coordinate(SCREEN_WIDTH);
      y[k] = far ? in_range(0, SCREEN_HEIGHT - 1) : coordinate(SCREEN_HEIGHT);
      const bool far_corner = far && next_random() % 2 == 0;
      u[k] = far_corner ? in_range(-40000, 40000) : in_range(-2, 129);
      v[k] = far_corner ? in_range(-40000, 40000) : in_range(-2, 65);
    }
    const int shade = in_range(0, 63);
    clear_draw_page();
    if (textured)
      fill_textured_triangle(x[0], y[0], x[1], y[1], x[2], y[2], u[0], v[0], u[1], v[1], u[2],
                             v[2], shade);
    else
      fill_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], 1 + shade);
    printf("%ld %d,%d %d,%d %d,%d %016llx\n", n, x[0], y[0], x[1], y[1], x[2], y[2],
           static_cast<unsigned long long>(page_hash()));
  }
  bitmap_destroy(&texture);
  return 0;
}
