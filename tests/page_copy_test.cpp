// The picture and latched copies on the modelled machine: a picture lands pixel (x, y) in plane
// x & 3 at its offset; both latched copies move all four planes of every byte (each plane filled
// with its own values through the Map Mask and read back through Read Map Select); the
// Graphics Controller's mode register comes back in write mode 0 with its other bits, also for
// a copy of no rows, which copies nothing; nothing outside the destination rows changes, the
// shown page included.
#include "display/page_copy.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/planar.h"
#include "machine/pc.h"
#include "program_fixtures.h"
#include "test_support.h"

namespace {

uint8_t read_plane(int plane, uint32_t address) {
  port_out(0x3CE, 0x04);
  port_out(0x3CF, static_cast<uint8_t>(plane));
  return mem_load8(address);
}

uint8_t gc_mode() {
  port_out(0x3CE, 0x05);
  return port_in(0x3CF);
}

uint8_t map_mask() {
  port_out(0x3C4, 0x02);
  return port_in(0x3C5);
}

void set_gc_mode(uint8_t mode) {
  port_out(0x3CE, 0x05);
  port_out(0x3CF, mode);
}

// A value for each plane and offset that differs between the four planes of every byte.
uint8_t plane_value(int plane, uint32_t offset) {
  return static_cast<uint8_t>(0x40 * plane + (offset * 7 + offset / 80) % 64);
}

struct PageCopy : ::testing::Test {
  void SetUp() override {
    start_planar_page(0);
    show_page(0);
    // Both pages one colour to start from: page 0 (shown) 0x11, page 1 0x22.
    set_map_mask(0x0F);
    for (uint32_t o = 0; o < PAGE_BYTES; o++) {
      mem_store8(page_base[0] + o, 0x11);
      mem_store8(page_base[1] + o, 0x22);
    }
  }
};

TEST_F(PageCopy, APictureLandsEachPixelInItsPlaneAtItsOffset) {
  // A full-page picture, then one of the demo's 320 x 200, which leaves rows 200..399 alone.
  for (int height : {400, 200}) {
    SCOPED_TRACE(height);
    std::vector<uint8_t> pixels(SCREEN_WIDTH * height + 1);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < SCREEN_WIDTH; x++)
        pixels[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(x * 7 + y * 3 + height);
    PcxPicture picture = {};
    picture.width = SCREEN_WIDTH;
    picture.height = height;
    picture.pixels = pixels.data();
    picture_to_page(&picture, page_base[1]);

    int wrong = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
      for (int x = 0; x < SCREEN_WIDTH; x++) {
        const uint8_t want = y < height ? pixels[y * SCREEN_WIDTH + x] : 0x22;
        const uint8_t got = read_plane(x & 3, page_base[1] + y * 80 + (x >> 2));
        if (got != want && wrong++ < 5) ADD_FAILURE() << "(" << x << "," << y << ") " << int(got);
      }
    EXPECT_EQ(wrong, 0);
    const std::vector<uint8_t> shown = read_page_pixels(page_base[0]);
    EXPECT_EQ(painted_count(shown), SCREEN_WIDTH * SCREEN_HEIGHT);
    for (uint8_t p : shown) ASSERT_EQ(p, 0x11) << "the shown page is untouched";
    for (int y = 0; y < SCREEN_HEIGHT; y++)  // page 1 back to its colour for the next picture
      for (int x = 0; x < SCREEN_WIDTH; x++) {
        set_map_mask(static_cast<uint8_t>(1 << (x & 3)));
        mem_store8(page_base[1] + y * 80 + (x >> 2), 0x22);
      }
  }
  PcxPicture empty = {};
  picture_to_page(&empty, page_base[1]);  // no pixels: nothing drawn, nothing read
  EXPECT_EQ(read_plane(0, page_base[1]), 0x22);
}

TEST_F(PageCopy, LatchedCopiesMoveAllFourPlanesAndRestoreTheModeRegister) {
  typedef void (*Copy)(uint32_t, uint32_t, int);
  const struct {
    const char* name;
    Copy copy;
  } copies[] = {{"latched row copy", latched_row_copy}, {"plane by plane", plane_latched_copy}};
  const int first_row = 10, rows = 25, to_row = 300;
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    SetUp();
    const uint32_t source = page_base[0] + first_row * 80;
    const uint32_t destination = page_base[1] + to_row * 80;
    for (int plane = 0; plane < 4; plane++) {
      set_map_mask(static_cast<uint8_t>(1 << plane));
      for (uint32_t o = 0; o < rows * 80u; o++) mem_store8(source + o, plane_value(plane, o));
    }
    const std::vector<uint8_t> shown_before = read_page_pixels(page_base[0]);
    // Write mode 2 and other bits (shift mode, odd/even) set beforehand: the bits survive, the
    // write mode comes back 0.
    set_gc_mode(0x72);
    c.copy(source, destination, rows);
    EXPECT_EQ(gc_mode(), 0x70);

    int wrong = 0;
    for (int plane = 0; plane < 4; plane++)
      for (uint32_t o = 0; o < rows * 80u; o++) {
        const uint8_t got = read_plane(plane, destination + o);
        if (got != plane_value(plane, o) && wrong++ < 5)
          ADD_FAILURE() << "plane " << plane << " offset " << o << ": " << int(got);
      }
    EXPECT_EQ(wrong, 0);
    const std::vector<uint8_t> page1 = read_page_pixels(page_base[1]);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
      if (y >= to_row && y < to_row + rows) continue;
      for (int x = 0; x < SCREEN_WIDTH; x++)
        ASSERT_EQ(page1[y * SCREEN_WIDTH + x], 0x22) << "(" << x << "," << y << ")";
    }
    EXPECT_TRUE(read_page_pixels(page_base[0]) == shown_before) << "the shown page is untouched";

    // Back in write mode 0, a store writes its value again.
    set_map_mask(0x0F);
    mem_store8(destination, 0x99);
    for (int plane = 0; plane < 4; plane++) EXPECT_EQ(read_plane(plane, destination), 0x99);

    // No rows: the same register sequence, nothing copied.
    const std::vector<uint8_t> page1_before = read_page_pixels(page_base[1]);
    for (int none : {0, -1, INT_MIN}) {
      SCOPED_TRACE(none);
      set_gc_mode(0x43);
      set_map_mask(0x06);
      c.copy(source, destination, none);
      EXPECT_EQ(gc_mode(), 0x40);
      EXPECT_EQ(map_mask(), c.copy == latched_row_copy ? 0x0F : 0x01);
      EXPECT_TRUE(read_page_pixels(page_base[1]) == page1_before) << "nothing copied";
    }
  }
}

}  // namespace
