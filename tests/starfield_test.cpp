// The starfield: creation from the runtime's generator, the motion of each speed class with
// its truncation and wrap, and the stars plotted into the page at their planes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "demo/scene.h"
#include "demo/starfield.h"
#include "devices/frame_timer.h"
#include "display/planar.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"
#include "program_fixtures.h"

namespace {

// Checks the stars as shared arrays of position, speed and colour: how they are seeded, how they
// move and how they reach video memory. The tests write travel_dir and frame_ticks directly before
// calling stars_move, then read the arrays back; the drawing test reads pixels through the VGA
// ports instead. These globals outlive a test, so each one sets up the stars and inputs it depends
// on.
void put_star(int i, int x, int y, int speed) {
  star_x[i] = x;
  star_y[i] = y;
  star_speed[i] = speed;
  star_colour[i] = 16 * speed + 16;
}

TEST(Starfield, InitTakesXYAndSpeedFromTheGeneratorInTurn) {
  MachineConfig config;
  machine_reset(&config);
  int draws[3 * STAR_COUNT];
  // Records the sequence stars_init should consume: star i owns draws 3i, 3i+1 and 3i+2, so an
  // extra or reordered draw shifts the stars after it.
  for (int& d : draws) d = runtime_rand();

  machine_reset(&config);  // the generator starts over
  stars_init();
  for (int i = 0; i < STAR_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(star_x[i], draws[3 * i] % 320);
    EXPECT_EQ(star_y[i], draws[3 * i + 1] % 400);
    EXPECT_EQ(star_speed[i], draws[3 * i + 2] % 3 + 1);
    EXPECT_EQ(star_colour[i], 16 * star_speed[i] + 16);
  }
}

TEST(Starfield, StarsStreamAgainstTheTravelByClass) {
  struct Case {
    const char* name;
    int x, y, speed, travel_x, travel_y, ticks, forward, expected_x, expected_y;
  };
  // The rows fit a step of travel * 0.05 * (1 + speed * ticks), truncated, then wrapped at 320 or
  // 400. In the last row the factor is 150.05, the step 150050, and 100 - 150050 wraps to x 130
  // while 100 + 150050 wraps to y 150.
  const Case cases[] = {
      {"class 1: f 0.1", 100, 100, 1, 40, 0, 1, 1, 96, 100},
      {"class 2: f 0.15", 100, 100, 2, 40, 0, 1, 1, 94, 100},
      {"class 3: f 0.2", 100, 100, 3, 40, 0, 1, 1, 92, 100},
      {"backward", 100, 100, 1, 40, 0, 1, 0, 104, 100},
      {"scene y up is screen y down", 100, 100, 1, 0, 40, 1, 1, 100, 104},
      {"no tick: 0.05 of 19 is nothing, of 39 one", 100, 100, 3, 19, 39, 0, 1, 100, 101},
      {"truncation toward zero", 100, 100, 1, -39, -19, 0, 1, 101, 100},
      {"wrap left: 2 - 5", 2, 100, 1, 50, 0, 1, 1, 317, 100},
      {"wrap down: 398 + 5", 100, 398, 1, 0, 50, 1, 1, 100, 3},
      {"wrap right and up", 318, 1, 1, 50, 50, 1, 0, 3, 396},
      {"many screens in one move", 100, 100, 3, 1000, 1000, 1000, 1, 130, 150},
  };
  for (const Case& c : cases) {
    // All stars get the same state, so checking star 0 is enough.
    for (int i = 0; i < STAR_COUNT; i++) put_star(i, c.x, c.y, c.speed);
    travel_dir[0] = c.travel_x;
    travel_dir[1] = c.travel_y;
    travel_dir[2] = 12345;  // plays no part
    frame_ticks = c.ticks;
    stars_move(c.forward);
    EXPECT_EQ(star_x[0], c.expected_x) << c.name;
    EXPECT_EQ(star_y[0], c.expected_y) << c.name;
  }
}

TEST(Starfield, EveryMoveLeavesTheStarsOnTheScreen) {
  MachineConfig config;
  machine_reset(&config);
  stars_init();
  // Positions carry over from one move to the next, so the extreme steps also start from already
  // wrapped places.
  const int travel[][2] = {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {-7919, 104729}};
  for (const auto& t : travel) {
    for (int ticks : {0, 1, 9999, INT_MAX}) {
      for (int forward : {0, 1}) {
        travel_dir[0] = t[0];
        travel_dir[1] = t[1];
        frame_ticks = ticks;
        stars_move(forward);
        for (int i = 0; i < STAR_COUNT; i++) {
          ASSERT_TRUE(star_x[i] >= 0 && star_x[i] < 320 && star_y[i] >= 0 && star_y[i] < 400)
              << "star " << i << " at (" << star_x[i] << ", " << star_y[i] << ") after travel ("
              << t[0] << ", " << t[1] << "), ticks " << ticks;
        }
      }
    }
  }
}

// Reversal is exact only if truncation drops the same fraction both ways: at 3 ticks a class 2
// star's x step is 129.5, cut to 129 in either direction.
TEST(Starfield, ForwardThenBackwardRestoresEveryStar) {
  MachineConfig config;
  machine_reset(&config);
  stars_init();
  int x[STAR_COUNT], y[STAR_COUNT];
  for (int i = 0; i < STAR_COUNT; i++) {
    x[i] = star_x[i];
    y[i] = star_y[i];
  }
  travel_dir[0] = 370;  // steps that cross the edges
  travel_dir[1] = -230;
  frame_ticks = 3;
  stars_move(1);
  stars_move(0);
  for (int i = 0; i < STAR_COUNT; i++) {
    EXPECT_EQ(star_x[i], x[i]) << "star " << i;
    EXPECT_EQ(star_y[i], y[i]) << "star " << i;
  }
}

TEST(Starfield, StarsArePlottedIntoTheDrawPageAtTheirPlanes) {
  start_planar_page(1);
  // All four planes stay enabled after the clear, so a star drawn without selecting its own plane
  // would appear in four neighbouring columns.
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < 0x10000; o += 4) mem_store32(VGA_WINDOW + o, 0);

  struct Star {
    int x, y, speed;
  };
  // x 0 to 3 covers each plane once, and (319, 399) is the page's last pixel: plane 3, byte 399 *
  // 80 + 79 = 31999.
  const Star stars[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 1}, {319, 399, 2}, {157, 200, 3}};
  const int placed = sizeof stars / sizeof stars[0];
  for (int i = 0; i < STAR_COUNT; i++) {
    const Star& s = stars[i < placed ? i : placed - 1];  // the rest on top of the last
    put_star(i, s.x, s.y, s.speed);
  }
  stars_draw();

  // Mismatches are gathered so that one failure lists every wrong pixel.
  std::string wrong;
  for (int plane = 0; plane < 4; plane++) {
    port_out(0x3CE, 0x04);  // Read Map Select
    port_out(0x3CF, static_cast<uint8_t>(plane));
    // Page 0 is read too and must stay blank, since drawing goes to page 1.
    for (int page = 0; page < 2; page++) {
      for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = plane; x < SCREEN_WIDTH; x += 4) {
          int expected = 0;
          for (const Star& s : stars)
            if (page == 1 && s.x == x && s.y == y) expected = 16 * s.speed + 16;
          const int actual = mem_load8(page_base[page] + y * 80 + (x >> 2));
          if (actual != expected) {
            char line[64];
            snprintf(line, sizeof line, "page %d (%d,%d): %d, not %d\n", page, x, y, actual,
                     expected);
            wrong += line;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, "");
}

}  // namespace
