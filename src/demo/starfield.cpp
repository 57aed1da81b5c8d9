// The starfield (see starfield.h).
#include "demo/starfield.h"

#include "demo/scene.h"
#include "devices/frame_timer.h"
#include "display/planar.h"
#include "geometry/vectors.h"
#include "machine/runtime.h"

int star_x[STAR_COUNT];
int star_y[STAR_COUNT];
int star_speed[STAR_COUNT];
int star_colour[STAR_COUNT];

void stars_init() {
  for (int i = 0; i < STAR_COUNT; i++) {
    star_x[i] = runtime_rand() % SCREEN_WIDTH;
    star_y[i] = runtime_rand() % SCREEN_HEIGHT;
    star_speed[i] = runtime_rand() % 3 + 1;
    star_colour[i] = 16 * star_speed[i] + 16;
  }
}

// value modulo size, in 0..size-1 also for negative values.
static int wrap_into(long long value, int size) {
  long long r = value % size;
  return static_cast<int>(r < 0 ? r + size : r);
}

void stars_move(int forward) {
  const int ticks = frame_ticks;
  const int travel_x = travel_dir[0];
  const int travel_y = travel_dir[1];
  for (int i = 0; i < STAR_COUNT; i++) {
    const float f = static_cast<float>((static_cast<double>(ticks) * star_speed[i] + 1.0) * 0.05);
    const long long dx = truncate_to_int(static_cast<double>(f) * travel_x);
    const long long dy = truncate_to_int(static_cast<double>(f) * travel_y);
    // Screen y grows downward while the scene's y grows upward, hence the opposite signs.
    const long long x = forward ? star_x[i] - dx : star_x[i] + dx;
    const long long y = forward ? star_y[i] + dy : star_y[i] - dy;
    star_x[i] = wrap_into(x, SCREEN_WIDTH);
    star_y[i] = wrap_into(y, SCREEN_HEIGHT);
  }
}

void stars_draw() {
  for (int i = 0; i < STAR_COUNT; i++) {
    const int x = star_x[i], y = star_y[i];
    // The arrays are open to anyone; a star off the screen is not plotted.
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) continue;
    select_column_plane(x);
    store_video_byte(pixel_address(x, y), star_colour[i]);
  }
}
