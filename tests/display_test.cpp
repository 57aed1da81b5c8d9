// The planar display and its screen primitives on the modelled machine: the mode set, page
// selection and flips (seen in the scan-out), the pixel layout, text, palette entries, fills
// and lines. Video memory is read back plane by plane through the Graphics Controller's Read
// Map Select.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/planar.h"
#include "display/screen.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "test_support.h"
#include "program_fixtures.h"

namespace {

// Both port writes persist: afterwards the Graphics Controller index stays at 4 and the read plane
// stays as set, so each call selects its plane again before loading the byte.
uint8_t read_plane(int plane, uint32_t address) {
  port_out(0x3CE, 0x04);
  port_out(0x3CF, static_cast<uint8_t>(plane));
  return mem_load8(address);
}

// Works for index/data port pairs where the data port sits one above the index, e.g. 0x3D4 selects
// a CRTC register and 0x3D5 returns it. The index register is left changed.
uint8_t read_register(uint16_t index_port, uint8_t index) {
  port_out(index_port, index);
  return port_in(static_cast<uint16_t>(index_port + 1));
}

// The pixels where two snapshots differ, as "(x,y) a->b", at most a few of them.
std::string differences(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  std::string s;
  int count = 0;
  // An empty result means equal, which is what the tests compare against. The loop runs over
  // expected's length, so actual must be at least as long. With rows of 320 pixels, index 325 is
  // reported as (5,1).
  for (size_t i = 0; i < expected.size(); i++)
    if (expected[i] != actual[i]) {
      // The count goes on rising after the eighth difference, so the closing total covers those
      // not printed.
      if (count++ < 8) {
        char buffer[48];
        snprintf(buffer, sizeof buffer, "(%d,%d) %d->%d ", static_cast<int>(i % SCREEN_WIDTH),
                 static_cast<int>(i / SCREEN_WIDTH), expected[i], actual[i]);
        s += buffer;
      }
    }
  if (count > 8) s += "... " + std::to_string(count) + " in all";
  return s;
}

// Components are on the DAC's 6-bit scale, 0 to 63, not 0 to 255.
void set_colour(int index, uint8_t r, uint8_t g, uint8_t b) {
  const RgbColour c = {r, g, b};
  set_palette_entry(index, &c);
}

struct PlanarDisplay : PlanarPageTest {};

TEST(PlanarModeSet, ClearsPageZeroAndUnchainsTheAdapter) {
  MachineConfig config;
  machine_reset(&config);
  select_draw_page(0);
  set_map_mask(0x0F);
  // With all four planes enabled in the map mask, each store puts the pattern in every plane.
  // Zeros found later then come from the mode set and not from memory that was blank to begin
  // with.
  for (uint32_t o = 0; o < 0x10000; o += 4) mem_store32(VGA_WINDOW + o, 0xA5A5A5A5u);

  set_planar_mode();

  EXPECT_EQ(draw_page, page_base[0]);
  EXPECT_EQ(row_bytes, 80);
  EXPECT_EQ(screen_rows, 400);
  const std::vector<uint8_t> zero(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  EXPECT_EQ(differences(zero, read_page_pixels(page_base[0])), "");
  // Page 1 is cleared up to row 390, byte 32; the rest keeps what the BIOS mode set left.
  std::vector<uint8_t> page1 = read_page_pixels(page_base[1]);
  // A byte address holds four pixels, one per plane, so byte 32 of row 390 is pixel 128. That is
  // 390 * 80 + 32 = 31232 addresses into page 1, which starts at 0x8000: the cleared area ends at
  // window offset 64000.
  page1.resize(390 * SCREEN_WIDTH + 32 * 4);
  EXPECT_EQ(differences(std::vector<uint8_t>(page1.size(), 0), page1), "");

  // Only the bits in mask are compared, so value must lie within it. Mask 0x0C with value 0x04,
  // for instance, demands bit 2 set and bit 3 clear and ignores the rest.
  struct Bits {
    const char* name;
    uint16_t index_port;
    uint8_t index, mask, value;
  };
  const Bits bits[] = {
      {"CRTC maximum scan line: one scan line a row", 0x3D4, 0x09, 0x0F, 0x00},
      {"CRTC underline: double-word addressing off", 0x3D4, 0x14, 0x40, 0x00},
      {"CRTC mode control: byte addressing", 0x3D4, 0x17, 0x40, 0x40},
      {"GC graphics mode: host odd/even off", 0x3CE, 0x05, 0x10, 0x00},
      {"GC miscellaneous: chain odd/even off", 0x3CE, 0x06, 0x02, 0x00},
      {"SEQ memory mode: chain-4 off, odd/even disabled", 0x3C4, 0x04, 0x0C, 0x04},
      {"CRTC start address high: page 0", 0x3D4, 0x0C, 0xFF, 0x00},
      {"CRTC start address low: page 0", 0x3D4, 0x0D, 0xFF, 0x00},
  };
  for (const Bits& b : bits)
    EXPECT_EQ(read_register(b.index_port, b.index) & b.mask, b.value) << b.name;
}

TEST_F(PlanarDisplay, OnlyPagesZeroAndOneCanBeSelectedOrShown) {
  select_draw_page(1);
  EXPECT_EQ(draw_page, page_base[1]);
  // Page 1 is current while the bad numbers are tried, so a call that fell back to page 0 would be
  // told apart from one that is ignored.
  for (int bad : {2, -1}) {
    select_draw_page(bad);
    EXPECT_EQ(draw_page, page_base[1]) << "select_draw_page(" << bad << ")";
  }
  select_draw_page(0);
  EXPECT_EQ(draw_page, page_base[0]);

  show_page(1);
  // High byte 0x80 and low byte 0x00 form start address 0x8000, the offset of page 1 in the
  // window.
  EXPECT_EQ(read_register(0x3D4, 0x0C), 0x80);
  EXPECT_EQ(read_register(0x3D4, 0x0D), 0x00);
  for (int bad : {2, -1}) {
    show_page(bad);
    EXPECT_EQ(read_register(0x3D4, 0x0C), 0x80) << "show_page(" << bad << ")";
  }
  show_page(0);
  EXPECT_EQ(read_register(0x3D4, 0x0C), 0x00);
}

// Each frame of the page-flip protocol draws into the page that is not on screen (from the
// second frame on), and the scan-out after the frame shows the page just drawn.
struct Scans {
  std::vector<uint32_t> first_pixels;  // RGBA of pixel (0, 0) of every graphics scan-out
};
// The context is the Scans object given to machine_set_frame_sink. Text-mode scans are dropped,
// and the pixel is packed as 0xRRGGBB without its alpha byte.
void record_scan(const ScanFrame* frame, void* context) {
  if (frame->text_mode) return;
  const uint8_t* p = frame->rgba;
  static_cast<Scans*>(context)->first_pixels.push_back(
      static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
}

TEST_F(PlanarDisplay, FlippedPagesAlternateAndTheDrawnPageIsShown) {
  // Entry n is the scan-out colour of palette index n + 1, which frame n fills its page with; a
  // DAC component of 63 comes out as 0xFF.
  const uint32_t rgb[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  set_colour(1, 63, 0, 0);
  set_colour(2, 0, 63, 0);
  set_colour(3, 0, 0, 63);
  set_colour(4, 63, 63, 0);
  Scans scans;
  machine_set_frame_sink(record_scan, &scans);

  page_index = 0;
  uint32_t previous_page = 0;
  for (int frame = 0; frame < 4; frame++) {
    wait_vertical_retrace();
    select_draw_page(page_index);
    if (frame > 0) {
      EXPECT_NE(draw_page, previous_page) << "frame " << frame;
    }
    previous_page = draw_page;
    fill_page(frame + 1);
    // The start address is changed while the display is active and takes effect at the next
    // retrace, so the flip never cuts a picture in two.
    wait_display_enable();
    show_page(page_index);
    page_index = page_index == 0 ? 1 : 0;

    // Scans from before the flip are discarded, so the last one recorded after the wait must show
    // the new page.
    scans.first_pixels.clear();
    wait_vertical_retrace();
    ASSERT_FALSE(scans.first_pixels.empty()) << "no scan-out at the retrace after frame " << frame;
    EXPECT_EQ(scans.first_pixels.back(), rgb[frame]) << "frame " << frame;
  }
  // The sink holds a pointer to the local scans, so it is removed before that object goes away.
  machine_set_frame_sink(nullptr, nullptr);
  page_index = 0;
}

TEST_F(PlanarDisplay, PixelsLieInPlaneXAnd3AtRowTimes80PlusXOver4) {
  struct Case {
    int page, x, y, plane;
    uint32_t window_offset;
  };
  // Worked example: (319,399) on page 1 lies at 0x8000 + 399 * 80 + 79 = 64767, in plane 319 & 3 =
  // 3. The four pixels x = 12 to 15 of row 5 share offset 403 and differ only in plane.
  const Case cases[] = {
      {0, 0, 0, 0, 0},        {1, 319, 399, 3, 64767}, {0, 319, 0, 3, 79},
      {0, 0, 399, 0, 31920},  {1, 0, 0, 0, 0x8000},    {0, 12, 5, 0, 403},
      {0, 13, 5, 1, 403},     {0, 14, 5, 2, 403},      {0, 15, 5, 3, 403},
  };
  for (const Case& c : cases) {
    select_draw_page(c.page);
    plot_pixel(c.x, c.y, 0x5C);
    // All four planes are read, so a write that spills into a neighbouring pixel's plane fails
    // too.
    for (int plane = 0; plane < 4; plane++)
      EXPECT_EQ(read_plane(plane, VGA_WINDOW + c.window_offset), plane == c.plane ? 0x5C : 0)
          << "pixel (" << c.x << "," << c.y << ") of page " << c.page << ", plane " << plane;
    // Several cases share one byte address; a pixel left behind would show up in a plane the next
    // case expects to be 0.
    plot_pixel(c.x, c.y, 0);
  }
}

// What a cell of text should look like, drawn over a page filled with background.
std::vector<uint8_t> expected_text(const std::vector<uint8_t>& before, int x, int y,
                                   const std::string& text, int colour, int transparent) {
  std::vector<uint8_t> pixels = before;
  for (size_t k = 0; k < text.size(); k++) {
    // Where char is signed, 0xC8 would become -56, pass the test for codes below 128 and index in
    // front of the font.
    const int code = static_cast<unsigned char>(text[k]);
    for (int r = 0; r < 8; r++) {
      // A glyph is eight bytes, one per row from the top. Codes from 128 up get blank rows, which
      // still clear the cell when the text is opaque.
      const uint8_t row = code < 128 ? mem_load8(rom_font + code * 8 + r) : 0;
      for (int i = 0; i < 8; i++) {
        // There is no clipping here, so the text must fit on the page; a cell at (312,392) just
        // ends at (319,399).
        uint8_t& p = pixels[(y + r) * SCREEN_WIDTH + x + 8 * static_cast<int>(k) + i];
        // The top bit is the leftmost pixel.
        if (row & (0x80 >> i))
          p = static_cast<uint8_t>(colour);
        else if (transparent == 0)
          p = 0;
      }
    }
  }
  return pixels;
}

TEST_F(PlanarDisplay, TextIsDrawnColumnByColumnAcrossThePlanes) {
  int set_bits = 0;
  // Each pass of row &= row - 1 removes the lowest set bit. With a blank font, expected and drawn
  // text would agree without testing any glyph.
  for (int r = 0; r < 8; r++)
    for (uint8_t row = mem_load8(rom_font + 'A' * 8 + r); row; row &= row - 1) set_bits++;
  ASSERT_GT(set_bits, 0) << "the font has no glyph for 'A'";

  struct Case {
    const char* name;
    int x, y;
    std::string text;
    int transparent;
  };
  // The "\xC8" literal is kept apart from "A" because a hex escape would take the A as another
  // digit. At x = 6 the cell starts in plane 2, at x = 101 in plane 1.
  const Case cases[] = {
      {"opaque, x not a multiple of 4", 6, 10, "A#", 0},
      {"transparent keeps the background", 6, 10, "A#", 1},
      {"at the page's last cell", 312, 392, "W", 0},
      {"codes above 127 are empty cells", 101, 50, std::string("\xC8") + "A", 0},
      {"empty text draws nothing", 40, 40, "", 0},
  };
  for (const Case& c : cases) {
    // Background 7 differs from both the text colour 12 and the 0 of opaque cells, so the two
    // modes give different pages.
    fill_page(7);
    const std::vector<uint8_t> before = read_page_pixels(draw_page);
    draw_string(c.x, c.y, 12, c.text.c_str(), c.transparent);
    EXPECT_EQ(differences(expected_text(before, c.x, c.y, c.text, 12, c.transparent),
                          read_page_pixels(draw_page)),
              "")
        << c.name;
  }
}

TEST_F(PlanarDisplay, PaletteEntriesReadBackAsWritten) {
  struct Case {
    int index;
    RgbColour colour;
  };
  const Case cases[] = {{0, {0, 0, 0}}, {1, {63, 63, 63}}, {2, {1, 2, 3}}, {255, {63, 0, 31}},
                        {128, {32, 16, 8}}};
  // All entries are written before any is read, so a write that disturbs another entry is noticed.
  for (const Case& c : cases) set_palette_entry(c.index, &c.colour);
  for (const Case& c : cases) {
    // 99 is beyond the 0 to 63 range, so a component that is not filled in cannot match by chance.
    RgbColour got = {99, 99, 99};
    get_palette_entry(c.index, &got);
    EXPECT_EQ(got.red, c.colour.red) << "entry " << c.index;
    EXPECT_EQ(got.green, c.colour.green) << "entry " << c.index;
    EXPECT_EQ(got.blue, c.colour.blue) << "entry " << c.index;
  }
}

TEST_F(PlanarDisplay, FillSetsTheWholeDrawPageOnly) {
  select_draw_page(1);
  fill_page(0x1A3);  // only the low 8 bits reach video memory
  EXPECT_EQ(differences(std::vector<uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0xA3),
                        read_page_pixels(page_base[1])),
            "");
  EXPECT_EQ(differences(std::vector<uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0),
                        read_page_pixels(page_base[0])),
            "");
}

TEST_F(PlanarDisplay, LinesCoverTheirEndsInclusive) {
  struct Case {
    const char* name;
    bool horizontal;
    int a, b, at;  // from a to b at row (horizontal) or column (vertical) at
    int lo, hi;    // the pixels expected along the line
  };
  // The run 5 to 14 starts and ends inside a byte, covering part of bytes 1 and 3 and all of byte
  // 2. Where nothing should be drawn, lo = 1 and hi = 0 leave the expected page empty. Only the
  // vertical line accepts its ends in either order.
  const Case cases[] = {
      {"horizontal across planes", true, 5, 14, 3, 5, 14},
      {"horizontal single pixel", true, 6, 6, 0, 6, 6},
      {"horizontal backwards draws nothing", true, 9, 8, 0, 1, 0},
      {"horizontal full row", true, 0, 319, 399, 0, 319},
      {"vertical", false, 3, 9, 6, 3, 9},
      {"vertical swapped ends", false, 9, 3, 7, 3, 9},
      {"vertical full column", false, 0, 399, 319, 0, 399},
  };
  for (const Case& c : cases) {
    fill_page(0);
    std::vector<uint8_t> expected(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    for (int t = c.lo; t <= c.hi; t++)
      expected[c.horizontal ? c.at * SCREEN_WIDTH + t : t * SCREEN_WIDTH + c.at] = 9;
    if (c.horizontal)
      draw_horizontal_line(c.a, c.b, c.at, 9);
    else
      draw_vertical_line(c.a, c.b, c.at, 9);
    EXPECT_EQ(differences(expected, read_page_pixels(draw_page)), "") << c.name;
  }
}

}  // namespace
