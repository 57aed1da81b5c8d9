// The textured and shaded triangle fill on the modelled machine: which pixels a column and a
// triangle own, which texel each pixel samples, the clipping to the screen, the shade applied,
// and that no texture coordinate, shade or corner, however large, reads outside the frame or
// writes outside the draw page.
//
// The texture is drawn twice: once with texels that show the digit of their u, once with the
// digit of their v, through a shade table whose column k adds k, so at shade 0 a pixel is its
// texel. The frame sits between guard bytes that no texel equals, so a read outside the frame
// shows up as a guard pixel. Drawing goes to page 1, so that a store above row 0 or below row
// 399 lands in video memory that is checked to stay blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/screen.h"
#include "display/shade_table.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "program_fixtures.h"
#include "raster/fill_arithmetic.h"
#include "raster/texture_source.h"
#include "raster/textured_fill.h"
#include "test_support.h"

namespace {

const uint8_t GUARD = 0xEE;  // the bytes around the frame, and texels that must not be sampled
const int GUARD_BYTES = 1 << 17;

enum Pattern { U_DIGITS, V_DIGITS, INSIDE_128_BY_64 };

// A rectangle of page 1 whose pixels a case shows.
struct Region {
  int x, y, width, height;
};

uint8_t pixel(int x, int y) {
  port_out(0x3CE, 0x04);  // Graphics Controller Read Map Select
  port_out(0x3CF, static_cast<uint8_t>(x & 3));
  return mem_load8(page_base[1] + y * PAGE_ROW_BYTES + (x >> 2));
}

char shown(uint8_t value) { return value == 0 ? '.' : static_cast<char>(value); }

// The region's pixels, one line a row.
std::string grid(const Region& r) {
  std::string s;
  for (int y = r.y; y < r.y + r.height; y++) {
    for (int x = r.x; x < r.x + r.width; x++) s += shown(pixel(x, y));
    s += '\n';
  }
  return s;
}

// Column x from row `top` on, `rows` rows, top to bottom on one line.
std::string column(int x, int top, int rows) {
  std::string s;
  for (int y = top; y < top + rows; y++) s += shown(pixel(x, y));
  return s;
}

void clear_window() {
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < 0x10000; o += 4) mem_store32(VGA_WINDOW + o, 0);
}

// Non-zero bytes of the whole video window, every plane, apart from the pixels of the region
// on page 1; and how many bytes anywhere hold the guard value.
struct WindowCheck {
  int outside = 0;
  int guard = 0;
};

WindowCheck check_window(const Region& r) {
  WindowCheck check;
  const uint32_t page = page_base[1] - VGA_WINDOW;
  for (int plane = 0; plane < 4; plane++) {
    port_out(0x3CE, 0x04);
    port_out(0x3CF, static_cast<uint8_t>(plane));
    for (uint32_t o = 0; o < 0x10000; o++) {
      const uint8_t b = mem_load8(VGA_WINDOW + o);
      if (b == 0) continue;
      if (b == GUARD) check.guard++;
      if (o >= page && o < page + PAGE_BYTES) {
        const int y = static_cast<int>(o - page) / PAGE_ROW_BYTES;
        const int x = static_cast<int>(o - page) % PAGE_ROW_BYTES * 4 + plane;
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) continue;
      }
      check.outside++;
    }
  }
  return check;
}

const Region WHOLE_PAGE = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
const Region NOTHING = {0, 0, 0, 0};

struct TexturedFill : ::testing::Test {
  std::vector<uint8_t> storage;  // guard bytes, the frame of width * height + 1, guard bytes

  void SetUp() override {
    start_planar_page(1);
    restore_shared_values();
    texture_shift = 7;
    for (int c = 0; c < SHADE_COLOURS; c++)
      for (int k = 0; k < SHADE_LEVELS; k++) shade_table[c * SHADE_LEVELS + k] = (c + k) & 255;
    shade_table_changed();
    use_frame(128, 64, U_DIGITS);
  }
  void TearDown() override { texture = Bitmap{}; }

  // Frame 0 of the texture becomes a width x height frame of the pattern; its spare last byte
  // is a guard byte too, since no texel lies there.
  void use_frame(int width, int height, Pattern pattern) {
    const size_t size = static_cast<size_t>(width) * height + 1;
    storage.assign(GUARD_BYTES + size + GUARD_BYTES, GUARD);
    uint8_t* frame = storage.data() + GUARD_BYTES;
    for (int v = 0; v < height; v++)
      for (int u = 0; u < width; u++) {
        uint8_t t = 0;
        if (pattern == U_DIGITS) t = static_cast<uint8_t>('0' + u % 10);
        if (pattern == V_DIGITS) t = static_cast<uint8_t>('0' + v % 10);
        if (pattern == INSIDE_128_BY_64)
          t = u < 128 && v < 64 ? static_cast<uint8_t>(1 + (u + 3 * v) % 200) : GUARD;
        frame[v * width + u] = t;
      }
    texture = Bitmap{};
    texture.width = width;
    texture.height = height;
    texture.frames[0] = frame;
    texture.current_frame = 0;
  }

  // Draws with the u-digit and then the v-digit texture; returns what the region shows each
  // time and counts what either drawing left outside it.
  template <typename Draw>
  void draw_both(Draw draw, const Region& r, std::string* u, std::string* v, WindowCheck* check) {
    const Pattern patterns[2] = {U_DIGITS, V_DIGITS};
    std::string* shown_as[2] = {u, v};
    *check = WindowCheck();
    for (int i = 0; i < 2; i++) {
      use_frame(128, 64, patterns[i]);
      clear_window();
      draw();
      *shown_as[i] = r.width > 1 ? grid(r) : column(r.x, r.y, r.height);
      const WindowCheck c = check_window(r);
      check->outside += c.outside;
      check->guard += c.guard;
    }
  }
};

// Both column routines on columns inside the screen rows, and the clipped one beyond them.
// Column 5, u and v of each row written top to bottom as digits.
struct ColumnCase {
  const char* name;
  int y_long, y_short, u_long, u_short, v_long, v_short;
  int first_row, rows;  // the rows shown
  const char* u;
  const char* v;
  bool clipped_only;
};

const ColumnCase COLUMN_CASES[] = {
    {"u 0 to 4 over rows 10..13 stops short of 4", 10, 13, 0, 4, 0, 0, 8, 8, "..0123..",
     "..0000..", false},
    {"v 0 to 2 over four rows", 10, 13, 0, 0, 0, 2, 8, 8, "..0000..", "..0011..", false},
    {"short end above the long end is the top", 13, 10, 4, 0, 0, 0, 8, 8, "..0123..",
     "..0000..", false},
    {"one row: the long end is the top", 12, 12, 5, 9, 3, 7, 10, 5, "..5..", "..3..", false},
    {"u falling 4 to 0", 10, 13, 4, 0, 0, 0, 8, 8, "..4321..", "..0000..", false},
    {"fractional step: u 0 to 3", 10, 13, 0, 3, 0, 0, 8, 8, "..0012..", "..0000..", false},
    {"falling fractional step rounds down: u 2 to 0", 10, 13, 2, 0, 0, 0, 8, 8, "..2110..",
     "..0000..", false},
    {"u beyond 127 wraps to the same row", 10, 13, 126, 130, 0, 0, 8, 8, "..6701..", "..0000..",
     false},
    {"v beyond 63 wraps to the first rows", 10, 13, 3, 3, 62, 66, 8, 8, "..3333..", "..2301..",
     false},
    {"negative u wraps from the end of the row", 10, 13, -2, 2, 0, 0, 8, 8, "..6701..",
     "..0000..", false},
    {"u near 10^9 keeps its place in the row", 10, 13, 1000000006, 1000000010, 0, 0, 8, 8,
     "..6789..", "..0000..", false},
    {"rows -2..1, u 0 to 8: rows 0 and 1 with u 4 and 6", -2, 1, 0, 8, 0, 0, 0, 4, "46..",
     "00..", true},
    {"rows 398..401 draw rows 398 and 399", 398, 401, 0, 4, 0, 0, 396, 4, "..01", "..00", true},
    {"wholly above row 0", -10, -3, 0, 4, 0, 0, 0, 4, "....", "....", true},
    {"wholly below row 399", 400, 410, 0, 4, 0, 0, 396, 4, "....", "....", true},
};

TEST_F(TexturedFill, ColumnsSampleTheirRows) {
  const ColumnDrawer routines[2] = {draw_texture_column, draw_texture_column_clipped};
  const char* routine_names[2] = {"draw_texture_column", "draw_texture_column_clipped"};
  for (const ColumnCase& c : COLUMN_CASES)
    for (int i = c.clipped_only ? 1 : 0; i < 2; i++) {
      SCOPED_TRACE(std::string(routine_names[i]) + ": " + c.name);
      const Region r = {5, c.first_row, 1, c.rows};
      std::string u, v;
      WindowCheck check;
      draw_both([&] { routines[i](5, c.y_long, c.y_short, c.u_long, c.u_short, c.v_long,
                                  c.v_short, 0); },
                r, &u, &v, &check);
      EXPECT_EQ(c.u, u);
      EXPECT_EQ(c.v, v);
      EXPECT_EQ(0, check.outside) << "pixels drawn outside the rows shown";
      EXPECT_EQ(0, check.guard) << "texels read from outside the frame";
    }
}

// A column far taller than the screen: only rows 0..399 are walked, and its top row starts the
// skipped rows' steps down (u 0 to 120 over 2400 rows: du 3276/65536, 1000 rows skipped).
TEST_F(TexturedFill, ClippedColumnTallerThanTheScreen) {
  clear_window();
  draw_texture_column_clipped(6, -1000, 1399, 0, 120, 0, 0, 0);
  const Region r = {6, 0, 1, SCREEN_HEIGHT};
  const std::string drawn = column(6, 0, SCREEN_HEIGHT);
  EXPECT_EQ(std::string::npos, drawn.find('.')) << drawn;
  // u 49 at row 0 (3276000 / 65536 = 49.99), 50 at row 1, 69 at row 399.
  EXPECT_EQ("900", drawn.substr(0, 3));
  EXPECT_EQ('9', drawn[399]);
  EXPECT_EQ(0, check_window(r).outside);
}

// Triangles, written out as the digits of the u and the v each pixel samples.
struct TriangleCase {
  const char* name;
  int x[3], y[3];  // corners a, b, c
  int u[3], v[3];  // their texture coordinates
  Region region;
  const char* u_grid;
  const char* v_grid;
};

const TriangleCase TRIANGLE_CASES[] = {
    {"(0,0) (4,4) (8,0): first half columns 0..3, second 4..8",
     {0, 4, 8}, {0, 4, 0}, {0, 4, 8}, {0, 4, 0}, {0, 0, 9, 5},
     "012345678\n"
     ".1234567.\n"
     "..23456..\n"
     "...345...\n"
     "....4....\n",
     "000000000\n"
     ".0000000.\n"
     "..11111..\n"
     "...222...\n"
     "....3....\n"},
    {"corner order does not matter",
     {8, 0, 4}, {0, 0, 4}, {8, 0, 4}, {0, 0, 4}, {0, 0, 9, 5},
     "012345678\n"
     ".1234567.\n"
     "..23456..\n"
     "...345...\n"
     "....4....\n",
     "000000000\n"
     ".0000000.\n"
     "..11111..\n"
     "...222...\n"
     "....3....\n"},
    {"two rightmost corners share a column: drawn with the first half's end values",
     {0, 4, 4}, {0, 0, 4}, {0, 4, 4}, {0, 0, 4}, {0, 0, 5, 5},
     "01234\n"
     ".1234\n"
     "..234\n"
     "...34\n"
     "....4\n",
     "00000\n"
     ".0000\n"
     "..111\n"
     "...22\n"
     "....3\n"},
    {"two leftmost corners share a column: no first half",
     {0, 0, 4}, {0, 4, 0}, {0, 0, 4}, {0, 4, 0}, {0, 0, 5, 5},
     "01234\n"
     "0123.\n"
     "012..\n"
     "01...\n"
     "0....\n",
     "00000\n"
     "0000.\n"
     "111..\n"
     "22...\n"
     "3....\n"},
    {"corner left of column 0: the first half starts at 0, advanced by 2 columns",
     {-2, 2, 6}, {0, 4, 0}, {0, 4, 8}, {0, 4, 0}, {0, 0, 7, 5},
     "2345678\n"
     "234567.\n"
     "23456..\n"
     ".345...\n"
     "..4....\n",
     "0000000\n"
     "000000.\n"
     "11111..\n"
     ".222...\n"
     "..3....\n"},
    {"middle corner left of column 0: the second half starts at 0",
     {-6, -2, 2}, {0, 4, 0}, {0, 4, 8}, {0, 4, 0}, {0, 0, 3, 5},
     "678\n"
     "67.\n"
     "6..\n"
     "...\n"
     "...\n",
     "000\n"
     "00.\n"
     "1..\n"
     "...\n"
     "...\n"},
    {"middle corner right of column 319: first half up to 319, no second half",
     {314, 322, 330}, {0, 8, 0}, {0, 8, 16}, {0, 8, 0}, {314, 0, 6, 6},
     "012345\n"
     ".12345\n"
     "..2345\n"
     "...345\n"
     "....45\n"
     ".....5\n",
     "000000\n"
     ".00000\n"
     "..1111\n"
     "...222\n"
     "....33\n"
     ".....4\n"},
    {"corners above row 0: columns cut at row 0, u and v stepped past the cut rows",
     {0, 2, 4}, {-2, 2, -2}, {0, 2, 4}, {0, 4, 0}, {0, 0, 5, 3},
     ".123.\n"
     "..2..\n"
     "..2..\n",
     ".111.\n"
     "..2..\n"
     "..3..\n"},
};

TEST_F(TexturedFill, TrianglesSampleTheirPixels) {
  for (const TriangleCase& c : TRIANGLE_CASES) {
    SCOPED_TRACE(c.name);
    std::string u, v;
    WindowCheck check;
    draw_both([&] { fill_textured_triangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2],
                                           c.u[0], c.v[0], c.u[1], c.v[1], c.u[2], c.v[2], 0); },
              c.region, &u, &v, &check);
    EXPECT_EQ(c.u_grid, u);
    EXPECT_EQ(c.v_grid, v);
    EXPECT_EQ(0, check.outside) << "pixels drawn outside the region shown";
  }
}

// Texture coordinates enter as truncate(c + 0.5): -1 becomes 0, -3 becomes -2, which then
// wraps to u 126 and v 62.
TEST_F(TexturedFill, TextureCoordinatesAreRoundedOnEntry) {
  const struct {
    int coordinate;
    char u, v;
  } cases[] = {{-1, '0', '0'}, {5, '5', '5'}, {-3, '6', '2'}, {130, '2', '2'}};
  const Region r = {0, 0, 5, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE("every corner at u = v = " + std::to_string(c.coordinate));
    const int t = c.coordinate;
    std::string u, v;
    WindowCheck check;
    draw_both([&] { fill_textured_triangle(0, 0, 2, 2, 4, 0, t, t, t, t, t, t, 0); }, r, &u, &v,
              &check);
    std::string expect_u = "XXXXX\n.XXX.\n..X..\n", expect_v = expect_u;
    for (char& ch : expect_u) if (ch == 'X') ch = c.u;
    for (char& ch : expect_v) if (ch == 'X') ch = c.v;
    EXPECT_EQ(expect_u, u);
    EXPECT_EQ(expect_v, v);
  }
}

// Pixels of page 1 with the value given, and those not 0.
struct PageCount {
  int with_value = 0, drawn = 0;
};
PageCount count_page(int value) {
  PageCount count;
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) {
      const uint8_t p = pixel(x, y);
      count.drawn += p != 0;
      count.with_value += p == value;
    }
  return count;
}

// A triangle of 1,600 pixels at the shade given, every pixel texel '0'.
void fill_large_triangle(int shade) {
  fill_textured_triangle(0, 0, 40, 40, 80, 0, 0, 0, 0, 0, 0, 0, shade);
}

// Every texel goes through the shade table at the one shade of the triangle (32 in mode 5); a
// shade outside 0..63 is clamped. Texel '0' (48) at shade k shows 48 + k. The same for a small
// and a large triangle.
TEST_F(TexturedFill, ShadeSelectsTheTableColumn) {
  const struct {
    int shade;
    int pixel;
  } cases[] = {{32, 80}, {0, 48}, {63, 111}, {64, 111}, {-1, 48}, {INT_MAX, 111}, {INT_MIN, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE("shade " + std::to_string(c.shade));
    clear_window();
    fill_textured_triangle(0, 0, 2, 2, 4, 0, 0, 0, 0, 0, 0, 0, c.shade);
    std::string expect = "XXXXX\n.XXX.\n..X..\n";
    for (char& ch : expect) if (ch == 'X') ch = static_cast<char>(c.pixel);
    EXPECT_EQ(expect, grid({0, 0, 5, 3}));
    clear_window();
    fill_large_triangle(c.shade);
    const PageCount large = count_page(c.pixel);
    EXPECT_GT(large.drawn, 1500);
    EXPECT_EQ(large.with_value, large.drawn);
  }
}

// The shaded colours made for a shade serve every later triangle of that shade until the table
// changes: every shade in turn still gets its own column, and a change is seen whether the
// table's writer counts it (shade_table_changed), reads the table file or computes the table.
// Small and large triangles in turn, so that colours made for one are met by the other.
TEST_F(TexturedFill, ShadedColoursKeptUntilTheTableChanges) {
  const auto drawn_at = [](int shade, bool large) {
    clear_window();
    if (large)
      fill_large_triangle(shade);
    else
      fill_textured_triangle(0, 0, 2, 2, 4, 0, 0, 0, 0, 0, 0, 0, shade);
    return static_cast<int>(pixel(2, 0));
  };
  const struct {
    int shade;
    int pixel;
  } cases[] = {{32, 80}, {32, 80}, {32, 80}, {0, 48}, {63, 111}, {64, 111},
               {-1, 48}, {0, 48},  {32, 80}, {32, 80}, {5, 53}};
  bool large = false;
  for (const auto& c : cases) {
    EXPECT_EQ(drawn_at(c.shade, large), c.pixel) << "shade " << c.shade;
    large = !large;
  }
  const auto set_level = [](int level, int value) {
    for (int c = 0; c < SHADE_COLOURS; c++) shade_table[c * SHADE_LEVELS + level] = value;
  };
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    for (int value : {200, 201, 202}) {
      set_level(32, value);
      shade_table_changed();
      EXPECT_EQ(drawn_at(32, large), value);
      EXPECT_EQ(drawn_at(32, !large), value);
      EXPECT_EQ(drawn_at(31, large), 48 + 31) << "another shade unchanged";
    }
  }

  // The table's file read and the table computed from the palette: each in a folder of its
  // own, since the table's file lives in the current directory.
  TempDir dir;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  std::string text;
  for (int i = 0; i < SHADE_ENTRIES; i++) text += "\n" + std::to_string(i % SHADE_LEVELS == 32 ? 7 : 9);
  write_file(SHADE_TABLE_FILE, text);
  EXPECT_EQ(drawn_at(32, true), 202);
  ASSERT_EQ(load_shade_table(), 1);
  EXPECT_EQ(drawn_at(32, true), 7) << "the table read from its file";
  EXPECT_EQ(drawn_at(32, false), 7);
  EXPECT_EQ(drawn_at(20, false), 9);
  // A palette of one colour but for entry 48 (texel '0'), which is the brightest: the table
  // computed maps every shade of it to one colour or another of the palette, never to 7.
  for (int e = 0; e < SHADE_COLOURS; e++) {
    const RgbColour colour = e == 48 ? RgbColour{63, 63, 63} : RgbColour{0, 0, 0};
    set_palette_entry(e, &colour);
  }
  pcx_palette_in_dac = false;
  build_shade_table();
  const int computed = shade_table[48 * SHADE_LEVELS + 32] & 0xFF;
  EXPECT_NE(computed, 7);
  EXPECT_EQ(drawn_at(32, true), computed) << "the table computed from the palette";
  EXPECT_EQ(drawn_at(32, false), computed);
  EXPECT_EQ(chdir(previous), 0);
}

TEST_F(TexturedFill, TrianglesThatDrawNothing) {
  const struct {
    const char* name;
    int x[3], y[3];
  } cases[] = {
      {"corners in one column", {5, 5, 5}, {10, 20, 30}},
      {"all left of column 0", {-9, -5, -1}, {0, 4, 0}},
      {"all right of column 319", {320, 324, 330}, {0, 4, 0}},
      {"all above row 0", {0, 4, 8}, {-9, -5, -9}},
      {"all below row 399", {0, 4, 8}, {400, 420, 400}},
      {"far left of the screen", {INT_MIN, INT_MIN + 5, -1}, {0, 100, 50}},
      {"far right of the screen", {320, INT_MAX - 5, INT_MAX}, {0, 100, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_window();
    fill_textured_triangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], 0, 0, 127, 63, 0,
                           63, 0);
    EXPECT_EQ(0, check_window(NOTHING).outside);
  }
}

// However the columns are ordered while drawing, a triangle leaves the Map Mask enabling the
// plane of the last column its walk reaches (the rightmost column of the screen it spans),
// as drawing column by column from the left does, where every column selects its plane
// before it finds whether it has a row on the screen; a triangle whose walk reaches no column
// leaves it as it was. The column routine called alone does the same.
TEST_F(TexturedFill, MapMaskIsLeftAtTheLastWalkedColumnsPlane) {
  const uint8_t before = 0x0A;  // no single plane
  const struct {
    const char* name;
    int x[3], y[3];
    uint8_t mask;
  } cases[] = {
      {"inside", {10, 41, 20}, {10, 30, 60}, 0x02},
      {"inside, ending in plane 0", {10, 40, 20}, {10, 30, 60}, 0x01},
      {"one column", {77, 77, 78}, {10, 30, 20}, 0x04},
      {"crossing column 319", {300, 340, 310}, {100, 120, 150}, 0x08},
      {"middle corner right of column 319", {301, 330, 341}, {100, 120, 150}, 0x08},
      {"right columns below row 399", {100, 130, 171}, {380, 395, 470}, 0x08},
      {"right columns above row 0", {100, 130, 170}, {20, 5, -90}, 0x04},
      {"all below row 399", {0, 4, 8}, {400, 420, 400}, 0x01},
      {"all above row 0", {0, 4, 9}, {-9, -5, -9}, 0x02},
      {"all left of column 0", {-9, -5, -1}, {0, 4, 0}, before},
      {"corners in one column", {5, 5, 5}, {10, 20, 30}, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_window();
    set_map_mask(before);
    fill_textured_triangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], 0, 0, 127, 63, 0,
                           63, 5);
    port_out(0x3C4, 0x02);
    EXPECT_EQ(port_in(0x3C5), c.mask);
  }
  for (int x : {5, 6}) {
    SCOPED_TRACE("clipped column " + std::to_string(x) + " wholly above row 0");
    set_map_mask(before);
    draw_texture_column_clipped(x, -10, -3, 0, 4, 0, 0, 0);
    port_out(0x3C4, 0x02);
    EXPECT_EQ(port_in(0x3C5), 1 << (x & 3));
  }
}

// The frame's masks are worked out once and kept while the frame, the texture's size and the
// row length stay the same; a change of any of them is seen by the next column. U_DIGITS at
// row 1 column 0 reads '0' in rows of 128 and '4' in rows of 64 (byte 64); u 70 reads '0'
// where u wraps at 128 and '6' where it wraps at 64; V_DIGITS at v 3 reads '3', and '1' where
// v wraps at 2.
TEST_F(TexturedFill, FrameChangesAreSeenByTheNextColumn) {
  const auto drawn = [](int u, int v) {
    clear_window();
    draw_texture_column(10, 0, 3, u, u, v, v, 0);
    return column(10, 0, 4);
  };
  EXPECT_EQ(drawn(0, 1), "0000");
  EXPECT_EQ(drawn(0, 1), "0000");
  texture_shift = 6;
  EXPECT_EQ(drawn(0, 1), "4444") << "row length";
  texture_shift = 7;
  EXPECT_EQ(drawn(70, 0), "0000");
  texture.width = 100;  // the same frame, its rows read as 100 texels
  EXPECT_EQ(drawn(70, 0), "6666") << "width";
  texture.width = 128;
  std::vector<uint8_t> other(128 * 64 + 1);
  for (int v = 0; v < 64; v++)
    for (int u = 0; u < 128; u++) other[v * 128 + u] = static_cast<uint8_t>('0' + v % 10);
  texture.frames[1] = other.data();
  texture.current_frame = 1;
  EXPECT_EQ(drawn(0, 3), "3333") << "frame";
  texture.height = 2;
  EXPECT_EQ(drawn(0, 3), "1111") << "height";
  texture.height = 64;
  texture.current_frame = 0;
  EXPECT_EQ(drawn(0, 3), "0000") << "back to frame 0";
  texture.frames[1] = nullptr;
}

// Every byte of the video window, plane by plane.
std::vector<uint8_t> window_bytes() {
  std::vector<uint8_t> bytes;
  for (int plane = 0; plane < 4; plane++) {
    port_out(0x3CE, 0x04);
    port_out(0x3CF, static_cast<uint8_t>(plane));
    for (uint32_t o = 0; o < 0x10000; o++) bytes.push_back(mem_load8(VGA_WINDOW + o));
  }
  return bytes;
}

// A column goes straight into the plane when it lies in the draw page, and otherwise byte by
// byte as before: either way the window ends up as after one byte store a row at the pixel's
// address, including a column running past the page's last row (into the other page, or out
// of the window), one above its first, and columns of both pages' edges. Every texel of
// U_DIGITS at u 0 is '0', shaded at 0 to 48.
TEST_F(TexturedFill, ColumnsStoreAsByteStoresWouldInsideAndPastThePage) {
  const struct {
    int page, x, top, bottom;
  } cases[] = {{1, 0, 0, 399},   {1, 319, 0, 399}, {0, 318, 0, 399}, {1, 5, 390, 410},
               {0, 6, 390, 420}, {1, 7, -5, 3},    {0, 8, -3, 2},    {1, 9, 399, 399},
               {0, 10, 0, 0},    {1, 11, 380, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page) + ", column " + std::to_string(c.x) +
                 " rows " + std::to_string(c.top) + ".." + std::to_string(c.bottom));
    select_draw_page(c.page);
    clear_window();
    select_column_plane(c.x);
    for (int y = c.top; y <= c.bottom; y++) store_video_byte(pixel_address(c.x, y), 48);
    const std::vector<uint8_t> expected = window_bytes();
    clear_window();
    draw_texture_column(c.x, c.top, c.bottom, 0, 0, 0, 9, 0);
    EXPECT_TRUE(window_bytes() == expected);
  }
  select_draw_page(1);
}

// A corner left of column 0 moves every running value on by the skipped columns in one step,
// the exact sum rounded once to single precision: u 100 plus 65 times the long edge's slope
// of -1/17039360 lies just beyond the midpoint below 100 and becomes 99.9999924, so the
// column's top samples u 99 (a sum rounded to double first lands on the midpoint and goes to
// 100).
TEST_F(TexturedFill, SkippedColumnsAreAddedWithOneRounding) {
  const Region r = {0, 100, 1, 1};
  std::string u, v;
  WindowCheck check;
  draw_both([&] { fill_textured_triangle(-65, 100, 10, 300, 17039295, 100, 100, 10, 50, 10, 99,
                                         10, 0); },
            r, &u, &v, &check);
  EXPECT_EQ("9", u);
  EXPECT_EQ("0", v);
}

TEST_F(TexturedFill, MissingFrameDrawsNothing) {
  for (int frame : {1, -1, BITMAP_MAX_FRAMES}) {
    SCOPED_TRACE("current_frame " + std::to_string(frame));
    texture.current_frame = frame;
    clear_window();
    fill_textured_triangle(0, 0, 40, 40, 80, 0, 0, 0, 64, 63, 127, 0, 0);
    draw_texture_column(5, 10, 20, 0, 9, 0, 9, 0);
    draw_texture_column_clipped(5, -10, 420, 0, 9, 0, 9, 0);
    EXPECT_EQ(0, check_window(NOTHING).outside);
  }
}

// The unclipped column routine is taken exactly when all three corner rows are inside rows
// 0..399.
TEST_F(TexturedFill, ClippedRoutineOnlyWhenACornerRowIsOutside) {
  const struct {
    int y[3];
    bool clipped;
  } cases[] = {{{0, 399, 200}, false}, {{-1, 10, 10}, true}, {{10, 400, 10}, true},
               {{10, 10, INT_MIN}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("corner rows " + std::to_string(c.y[0]) + ", " + std::to_string(c.y[1]) +
                 ", " + std::to_string(c.y[2]));
    column_drawer = nullptr;
    fill_textured_triangle(0, c.y[0], 4, c.y[1], 8, c.y[2], 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(c.clipped ? draw_texture_column_clipped : draw_texture_column, column_drawer);
  }
}

// Corners and texture coordinates at the ends of the int range, with frames of other sizes and
// rows of other lengths: every read stays inside the frame (no guard byte is drawn) and every
// store inside the draw page.
TEST_F(TexturedFill, ExtremeInputsStayInsideFrameAndPage) {
  const struct {
    int width, height, shift;
  } frames[] = {{128, 64, 7}, {128, 64, 6}, {128, 64, 8}, {128, 64, 0},
                {128, 64, 15}, {100, 50, 7}, {1, 1, 7},   {256, 128, 8}};
  const int big = INT_MAX, small = INT_MIN;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                 ", texture_shift " + std::to_string(f.shift));
    use_frame(f.width, f.height, U_DIGITS);
    texture_shift = f.shift;
    clear_window();
    draw_texture_column_clipped(0, small, big, small, big, big, small, 0);
    draw_texture_column_clipped(1, big, small, big, small, small, big, 0);
    draw_texture_column_clipped(2, 0, 399, 0, big, 0, big, 0);
    draw_texture_column(3, 0, 399, small, big, big, small, 0);
    draw_texture_column(4, 399, 0, -1, 128, -1, 64, 0);
    fill_textured_triangle(small, small, big, 0, 0, big, 0, 0, 127, 63, 0, 63, 0);
    fill_textured_triangle(-50, 10, 160, 390, 370, 20, small, big, big, small, small, small, 0);
    fill_textured_triangle(10, -1000000000, 20, 1000000000, 300, 5, big, big, small, small, big,
                           small, 0);
    const WindowCheck check = check_window(WHOLE_PAGE);
    EXPECT_EQ(0, check.outside) << "stores outside the draw page";
    EXPECT_EQ(0, check.guard) << "texels read from outside the frame";
    EXPECT_NE('.', shown(pixel(160, 200))) << "the big triangles draw";
  }
}

// Every row of a column samples texel ((v >> 16) & v_mask) * (1 << texture_shift) +
// ((u >> 16) & u_mask) of the frame, u and v 32-bit 16.16 values wrapping modulo 2^32, for row
// lengths from 1 to 2^15 and coordinates far beyond the frame: the masks are those the frame
// and row length allow (v's smaller where rows longer than the frame's leave fewer of them).
TEST_F(TexturedFill, ColumnsSampleTheTexelOfTheirWrappedCoordinates) {
  const struct {
    int width, height, shift;
    uint32_t u_mask, v_mask;
  } frames[] = {{128, 64, 7, 127, 63},   {128, 64, 0, 127, 63},  {128, 64, 6, 127, 63},
                {128, 64, 8, 127, 31},   {128, 64, 15, 127, 0},  {256, 128, 8, 255, 127},
                {64, 256, 3, 63, 255},   {4, 4, 2, 3, 3},
                {512, 512, 9, 511, 511},  // v's bits past 32 once scaled by the row length
                {1, 8, 0, 0, 7},          // no bit of u
                {32768, 2, 15, 32767, 1}};  // every bit of u's integer part
  // Columns whose u stays in 0..2^32-1 in 16.16 (u 0..65535), the bit extract's, and columns
  // that leave it, at either end, by a step or by far (u falling below 0 under a whole v shows
  // a borrow into v).
  const struct {
    int top, bottom, u_top, u_bottom, v_top, v_bottom;
  } columns[] = {{0, 399, -30000, 30000, 30000, -30000}, {17, 250, 5, 9000, -32768, 32767},
                 {3, 3, -7, 7, 1000, 1000},             {100, 131, 65535, -65535, 12345, -2},
                 {0, 399, 65535, 65535, 0, 399},        {0, 399, 65000, 65535, -3, 17},
                 {40, 90, 65530, 65541, 7, 70},         {40, 90, 3, -1, 5, 5},
                 {0, 0, 65535, 0, -1, -1},              {200, 399, 0, 65535, 65535, -65535}};
  // Both ways of forming the texel index, where the processor has the bit extract.
  const bool processor_has_it = texel_index_by_bit_extract;
  for (const bool extract : {false, true}) {
    if (extract && !processor_has_it) continue;
    texel_index_by_bit_extract = extract;
    for (const auto& f : frames) {
      SCOPED_TRACE(std::string(extract ? "bit extract, " : "plain arithmetic, ") + "frame " +
                   std::to_string(f.width) + "x" + std::to_string(f.height) + ", texture_shift " +
                   std::to_string(f.shift));
      use_frame(f.width, f.height, U_DIGITS);
      uint8_t* texels = texture.frames[0];
      for (int i = 0; i < f.width * f.height; i++)
        texels[i] = static_cast<uint8_t>(1 + (i * 37 + i / 251) % 255);
      texture_shift = f.shift;
      for (const auto& c : columns) {
        clear_window();
        const int x = 6;
        draw_texture_column(x, c.top, c.bottom, c.u_top, c.u_bottom, c.v_top, c.v_bottom, 0);
        const int64_t rows = c.bottom - c.top + 1;
        const int64_t du = (int64_t{c.u_bottom} - c.u_top) * 65536 / rows;
        const int64_t dv = (int64_t{c.v_bottom} - c.v_top) * 65536 / rows;
        int wrong = 0;
        for (int64_t i = 0; i < rows; i++) {
          const uint32_t u = static_cast<uint32_t>(int64_t{c.u_top} * 65536 + i * du);
          const uint32_t v = static_cast<uint32_t>(int64_t{c.v_top} * 65536 + i * dv);
          const uint32_t index = ((v >> 16) & f.v_mask) * (uint32_t{1} << f.shift) +
                                 ((u >> 16) & f.u_mask);
          wrong += pixel(x, c.top + static_cast<int>(i)) != texels[index];
        }
        EXPECT_EQ(0, wrong) << "rows " << c.top << ".." << c.bottom << ", u " << c.u_top
                            << ".." << c.u_bottom;
      }
    }
  }
  texel_index_by_bit_extract = processor_has_it;
}

// A row length that cannot be addressed draws nothing instead of shifting by it.
TEST_F(TexturedFill, UnusableRowLengthDrawsNothing) {
  for (int shift : {-1, 16, 31, INT_MIN}) {
    SCOPED_TRACE("texture_shift " + std::to_string(shift));
    texture_shift = shift;
    clear_window();
    fill_textured_triangle(0, 0, 40, 40, 80, 0, 0, 0, 64, 63, 127, 0, 0);
    EXPECT_EQ(0, check_window(NOTHING).outside);
  }
}

// Corners within u 0..127 and v 0..63 never sample outside that range, so the wrapping changes
// no pixel of such a triangle. The frame here is 256 x 128 with everything beyond 128 x 64 set
// to the guard value, so a sample that stepped outside (even by one, and either way) shows.
TEST_F(TexturedFill, InRangeCornersSampleOnlyInsideTheFrame) {
  use_frame(256, 128, INSIDE_128_BY_64);
  texture_shift = 8;
  std::mt19937 random(12345);
  auto pick = [&](int lo, int hi) {
    return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1));
  };
  // Mostly the frame's edges, where a step past them would first show.
  auto coordinate = [&](int last) {
    const int r = pick(0, 3);
    return r == 0 ? 0 : r == 1 ? last : pick(0, last);
  };
  for (int n = 0; n < 400; n++) {
    const int cx = pick(-20, 340), cy = pick(-20, 420);
    int x[3], y[3], u[3], v[3];
    for (int i = 0; i < 3; i++) {
      x[i] = cx + pick(-40, 40);
      y[i] = cy + pick(-40, 40);
      u[i] = coordinate(127);
      v[i] = coordinate(63);
    }
    clear_window();
    fill_textured_triangle(x[0], y[0], x[1], y[1], x[2], y[2], u[0], v[0], u[1], v[1], u[2],
                           v[2], 0);
    int outside = 0;
    for (int py = cy - 40; py <= cy + 40; py++)
      for (int px = cx - 40; px <= cx + 40; px++)
        if (px >= 0 && px < SCREEN_WIDTH && py >= 0 && py < SCREEN_HEIGHT &&
            pixel(px, py) == GUARD)
          outside++;
    ASSERT_EQ(0, outside) << "triangle " << n << ": (" << x[0] << "," << y[0] << " u" << u[0]
                          << " v" << v[0] << ") (" << x[1] << "," << y[1] << " u" << u[1]
                          << " v" << v[1] << ") (" << x[2] << "," << y[2] << " u" << u[2]
                          << " v" << v[2] << ")";
  }
}

// "Add k times the slope" for the float running values rounds the exact sum once: the cases
// where the sum rounded to double falls on a midpoint between two floats, either side, and
// ordinary ones.
TEST(FillArithmetic, SkipRoundsTheExactSumOnce) {
  volatile float down = static_cast<float>(-1.0 / 17039360.0);  // as single_slope makes it
  const struct {
    float value;
    double k;
    float slope;
    float want;
  } cases[] = {
      {100.0f, 65, down, 99.99999237060546875f},
      {-100.0f, 65, -down, -99.99999237060546875f},
      {100.0f, 65, -down, 100.00000762939453125f},
      {100.0f, 0, down, 100.0f},
      {1.5f, 3, 0.25f, 2.25f},
      {0.0f, 10, 0.1f, 1.0f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(advanced_by(c.value, c.k, c.slope), c.want)
        << c.value << " + " << c.k << " * " << c.slope;
}

// The column set-up's shortcuts give exactly what the double arithmetic they stand for gives,
// at the edges of their ranges and on random operands.
TEST(FillArithmetic, ShortcutsMatchTheDoubleArithmetic) {
  const float floats[] = {0.0f, -0.0f, 0.999f, -0.999f, 1.5f, -1.5f, 2147483520.0f,
                          2147483648.0f, -2147483648.0f, -2147483904.0f, 1e30f, -1e30f,
                          INFINITY, -INFINITY, NAN};
  for (float f : floats)
    EXPECT_EQ(truncate_float(f), truncate_to_int(static_cast<double>(f))) << f;
  const int64_t big = int64_t{1} << 31, tall = int64_t{1} << 22;
  const int64_t numerators[] = {0, 65536, -65536, big - 1, -(big - 1), big, -big, big * 65536,
                                -big * 65536, 127 * 65536, -127 * 65536, 3 * 65536 - 1};
  const int64_t rows[] = {1, 2, 3, 7, 399, 400, 401, 65535, tall - 1, tall, tall + 1, big};
  for (int64_t n : numerators)
    for (int64_t r : rows)
      EXPECT_EQ(exact_quotient(n, r),
                truncate_to_int(static_cast<double>(n) / static_cast<double>(r)))
          << n << " / " << r;
  std::mt19937_64 random(9);
  for (int i = 0; i < 200000; i++) {
    const int64_t n = static_cast<int64_t>(random() % (big * 2)) - big + 1;
    const int64_t r = 1 + static_cast<int64_t>(random() % (i % 2 ? 1000 : tall - 1));
    ASSERT_EQ(exact_quotient(n, r),
              truncate_to_int(static_cast<double>(n) / static_cast<double>(r)))
        << n << " / " << r;
  }
}

// The division by a column's rows without a divide gives the integer quotient for every row
// count it covers: numerators at the ends of its range, exact multiples of the rows and one on
// either side of them (where a reciprocal rounded the wrong way, or a shift one too short,
// shows), and random ones; beyond its range it hands over to exact_quotient.
TEST(FillArithmetic, QuotientByRowsIsTheIntegerQuotient) {
  const int64_t most = (int64_t{1} << 31) - 1;
  std::mt19937_64 random(23);
  for (int64_t rows = 1; rows <= RECIPROCAL_ROWS; rows++) {
    const int64_t top = most / rows * rows;
    const int64_t numerators[] = {0, 1, rows - 1, rows, rows + 1, 65536, top - rows, top - 1,
                                  top, most, int64_t{16383} * 65536, int64_t{32767} * 65536};
    for (int64_t n : numerators) {
      ASSERT_EQ(quotient_by_rows(n, rows), n / rows) << n << " / " << rows;
      int64_t up = 0, down = 0;  // the pair the column set-up divides
      quotients_by_rows(n, -n, rows, &up, &down);
      ASSERT_EQ(up, n / rows) << n << " / " << rows;
      ASSERT_EQ(down, -n / rows) << -n << " / " << rows;
    }
    for (int i = 0; i < 2000; i++) {
      const int64_t n = static_cast<int64_t>(random() % (2 * most + 1)) - most;
      ASSERT_EQ(quotient_by_rows(n, rows), n / rows) << n << " / " << rows;
    }
  }
  const int64_t big = int64_t{1} << 31;
  const int64_t outside[][2] = {{big, 3},          {-big, 3},        {big * 65536, 7},
                                {100 * 65536, 513}, {-5 * 65536, 400000}, {INT64_MIN / 2, 1}};
  for (const auto& c : outside)
    EXPECT_EQ(quotient_by_rows(c[0], c[1]), exact_quotient(c[0], c[1])) << c[0] << " / " << c[1];
  // The pair over one row count: each as exact_quotient gives it, one of them in range or not.
  const int64_t pairs[][3] = {{7 * 65536, -3 * 65536, 5},  {-(big - 1), big - 1, 512},
                              {big, 100 * 65536, 9},        {-5 * 65536, -big, 400},
                              {64 * 65536, 2 * 65536, 513}, {0, -1, 1}};
  for (const auto& c : pairs) {
    int64_t first = 0, second = 0;
    quotients_by_rows(c[0], c[1], c[2], &first, &second);
    EXPECT_EQ(first, exact_quotient(c[0], c[2])) << c[0] << " / " << c[2];
    EXPECT_EQ(second, exact_quotient(c[1], c[2])) << c[1] << " / " << c[2];
  }
}

}  // namespace
