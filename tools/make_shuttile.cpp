// Writes the demo's texture picture, shuttile.pcx: a 320x200 256-colour PCX (version 5, 8 bits,
// one plane, rows run-length coded, then the 0x0C marker and the 768-byte palette).
//
//   make_shuttile OUTPUT.pcx
//
// The picture is a template of bordered cells of 129 x 65 pixels. The demo cuts two 128 x 64
// textures from the top row of cells: x 1..128 (texture 0, heat-shield tiles) and x 130..257
// (texture 1, a brick wall), rows 1..64. A cube face usually shows a whole texture, so the
// texels end up twice as tall as wide on screen; the patterns are drawn half as tall as they
// are wide to look right there. Below the cells the picture shows its palette, one ramp a row.
//
// The palette is made of ramps from dark to bright, so that the shade table (which scales every
// colour by 1/32 up to 2) finds a near neighbour at every intensity:
//   index 0          black (cleared pages, text background)
//   16r+1 .. 16r+16  ramp r (r = 0..15; ramp 15 has 15 entries): grey, then 15 hues, each rising
//                    from near black to its full colour in 12 steps, then brighter in 4 more
//   32, 48, 64       the tops of the steel, ice and cream ramps: the three star colours
//   170              the amber ramp's step 10: the colour of the start-up texts
// Everything is integer arithmetic, so the output is the same byte for byte on every machine.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int WIDTH = 320;
const int HEIGHT = 200;
const int TEXTURE_WIDTH = 128;
const int TEXTURE_HEIGHT = 64;
const int RAMP_LENGTH = 16;
const int RAMP_RISE = 12;  // steps from near black to the full colour; the rest pale it

struct Colour {
  int red, green, blue;  // 0..63
};

// Full colours of the ramps, in palette order.
enum Ramp {
  GREY, STEEL, ICE, CREAM, BLUE, GREEN, YELLOW, ORANGE, RED, BRICK, AMBER, SAND, VIOLET, PINK,
  TEAL, BROWN, RAMP_COUNT
};
const Colour RAMP_COLOURS[RAMP_COUNT] = {
    {63, 63, 63},  // grey: 16 even steps from near black to white
    {36, 44, 56},  // steel
    {16, 50, 58},  // ice
    {60, 56, 40},  // cream
    {12, 20, 63},  // blue
    {12, 56, 12},  // green
    {63, 60, 0},   // yellow
    {63, 36, 0},   // orange
    {63, 6, 4},    // red
    {50, 20, 10},  // brick
    {63, 50, 16},  // amber
    {54, 46, 32},  // sand
    {44, 12, 60},  // violet
    {63, 16, 40},  // pink
    {16, 50, 36},  // teal
    {44, 28, 12},  // brown
};

Colour palette[256];
uint8_t image[WIDTH * HEIGHT];

int ramp_index(int ramp, int step) { return ramp * RAMP_LENGTH + 1 + step; }

// Value v raised by p eighths of itself and capped, then with `pale` set moved p eighths of the
// way on to 63.
int brighter(int v, int p, int pale) {
  int raised = v * (8 + p) / 8;
  if (raised > 63) raised = 63;
  return pale ? raised + (63 - raised) * p / 8 : raised;
}

void build_palette() {
  palette[0] = {0, 0, 0};
  for (int r = 0; r < RAMP_COUNT; r++) {
    const Colour full = RAMP_COLOURS[r];
    for (int s = 0; s < RAMP_LENGTH; s++) {
      const int index = ramp_index(r, s);
      if (index > 255) break;
      Colour c;
      if (r == GREY) {
        const int v = (s + 1) * 63 / RAMP_LENGTH;
        c = {v, v, v};
      } else if (s < RAMP_RISE) {
        // Rounded, so that the darkest step of every hue still shows its hue a little.
        c.red = (full.red * (s + 1) + RAMP_RISE / 2) / RAMP_RISE;
        c.green = (full.green * (s + 1) + RAMP_RISE / 2) / RAMP_RISE;
        c.blue = (full.blue * (s + 1) + RAMP_RISE / 2) / RAMP_RISE;
      } else {
        // Beyond the full colour: along the path the shade table brightens it on (the colour
        // scaled up, each value capped at 63) to half as bright again, or, where that path is
        // already stuck at the cap, towards white.
        const int p = s - RAMP_RISE + 1;  // 1..4
        c.red = brighter(full.red, p, 0);
        c.green = brighter(full.green, p, 0);
        c.blue = brighter(full.blue, p, 0);
        const Colour last = palette[index - 1];
        if (c.red == last.red && c.green == last.green && c.blue == last.blue) {
          c.red = brighter(full.red, p, 1);
          c.green = brighter(full.green, p, 1);
          c.blue = brighter(full.blue, p, 1);
        }
      }
      palette[index] = c;
    }
  }
}

// A well-mixed integer hash of a position and a seed, 0..255.
int noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
               static_cast<uint32_t>(seed) * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return static_cast<int>(h & 0xFF);
}

int clamp_step(int step) { return step < 0 ? 0 : step > RAMP_LENGTH - 1 ? RAMP_LENGTH - 1 : step; }

void put(int x, int y, int index) { image[y * WIDTH + x] = static_cast<uint8_t>(index); }

// Texture 0: a grid of heat-shield tiles, 16 x 8 texels each, in dark greys with a few steel
// tiles, each tile bevelled (lit from the top left) and a little mottled, with dark joints.
void draw_tiles(int left, int top) {
  const int tile_w = 16, tile_h = 8;
  for (int v = 0; v < TEXTURE_HEIGHT; v++) {
    for (int u = 0; u < TEXTURE_WIDTH; u++) {
      const int tu = u / tile_w, tv = v / tile_h;
      const int iu = u % tile_w, iv = v % tile_h;
      const int kind = noise(tu, tv, 1);
      const int ramp = kind < 40 ? STEEL : GREY;
      int step = 3 + noise(tu, tv, 2) % 4;  // the tile's own shade
      if (kind > 230) step += 5;            // an odd pale replacement tile
      int index;
      if (iu == tile_w - 1 || iv == tile_h - 1) {
        index = ramp_index(GREY, 0);  // joint
      } else {
        if (iu == 0 || iv == 0) step += 2;                    // lit edge
        if (iu == tile_w - 2 || iv == tile_h - 2) step -= 2;  // shadowed edge
        const int n = noise(u, v, 3);
        if (n < 40) step -= 1;
        if (n > 225) step += 1;
        index = ramp_index(ramp, clamp_step(step));
      }
      put(left + u, top + v, index);
    }
  }
}

// Texture 1: a brick wall in running bond, bricks of 32 x 8 texels in reds and browns with
// speckles, sand mortar between them.
void draw_bricks(int left, int top) {
  const int brick_w = 32, brick_h = 8;
  for (int v = 0; v < TEXTURE_HEIGHT; v++) {
    const int row = v / brick_h;
    const int shift = (row & 1) * (brick_w / 2);
    for (int u = 0; u < TEXTURE_WIDTH; u++) {
      const int bu = (u + shift) % brick_w;
      const int bv = v % brick_h;
      const int column = (u + shift) / brick_w;
      const int n = noise(u, v, 7);
      int index;
      if (bv == brick_h - 1 || bu >= brick_w - 2) {
        index = ramp_index(SAND, clamp_step(6 + (n < 60 ? -1 : n > 200 ? 1 : 0)));
      } else {
        const int kind = noise(column, row, 5);
        const int ramp = kind < 50 ? BROWN : BRICK;
        int step = 7 + noise(column, row, 6) % 4;
        if (bv == 0) step += 1;                                 // upper edge catches the light
        if (bv == brick_h - 2 || bu == brick_w - 3) step -= 2;  // lower and right edges
        if (n < 30) {
          step -= 2;
        } else if (n < 80) {
          step -= 1;
        } else if (n > 240) {
          step += 2;
        }
        index = ramp_index(ramp, clamp_step(step));
      }
      put(left + u, top + v, index);
    }
  }
}

void draw_picture() {
  // Cell borders of the template row, in a mid grey.
  const int border = ramp_index(GREY, 7);
  for (int x = 0; x < WIDTH; x++) put(x, 0, border);
  for (int x = 0; x < 2 * (TEXTURE_WIDTH + 1) + 1; x++) put(x, TEXTURE_HEIGHT + 1, border);
  for (int y = 0; y <= TEXTURE_HEIGHT + 1; y++) {
    put(0, y, border);
    put(TEXTURE_WIDTH + 1, y, border);
    put(2 * (TEXTURE_WIDTH + 1), y, border);
  }
  draw_tiles(1, 1);
  draw_bricks(TEXTURE_WIDTH + 2, 1);

  // The palette: ramp r on swatch row r, 20 x 8 pixels a swatch; the 16th swatch of the last
  // row, beyond the palette's 255 entries, shows index 0.
  const int chart_top = 70;
  for (int r = 0; r < RAMP_COUNT; r++) {
    for (int s = 0; s < RAMP_LENGTH; s++) {
      int index = ramp_index(r, s);
      if (index > 255) index = 0;
      for (int y = 0; y < 7; y++)
        for (int x = 0; x < 19; x++) put(s * 20 + x, chart_top + r * 8 + y, index);
    }
  }
}

// One row, run-length coded: runs of up to 63 equal bytes as 0xC0 + count and the value; a
// single byte below 0xC0 as itself.
void encode_row(const uint8_t* row, std::vector<uint8_t>* out) {
  int x = 0;
  while (x < WIDTH) {
    int run = 1;
    while (x + run < WIDTH && run < 63 && row[x + run] == row[x]) run++;
    if (run > 1 || row[x] >= 0xC0) out->push_back(static_cast<uint8_t>(0xC0 | run));
    out->push_back(row[x]);
    x += run;
  }
}

void put16(std::vector<uint8_t>* out, size_t at, int value) {
  (*out)[at] = static_cast<uint8_t>(value & 0xFF);
  (*out)[at + 1] = static_cast<uint8_t>(value >> 8);
}

// 6-bit DAC value to the file's 8 bits, so that dropping the low two bits gives it back.
uint8_t full_byte(int value) { return static_cast<uint8_t>((value << 2) | (value >> 4)); }

std::vector<uint8_t> encode_pcx() {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version: with a 256-colour palette
  out[2] = 1;     // run-length coding
  out[3] = 8;     // bits per pixel
  put16(&out, 4, 0);
  put16(&out, 6, 0);
  put16(&out, 8, WIDTH - 1);
  put16(&out, 10, HEIGHT - 1);
  put16(&out, 12, 72);  // dots per inch
  put16(&out, 14, 72);
  for (int e = 0; e < 16; e++) {  // the 16-colour palette: the first entries of the real one
    out[16 + 3 * e] = full_byte(palette[e].red);
    out[17 + 3 * e] = full_byte(palette[e].green);
    out[18 + 3 * e] = full_byte(palette[e].blue);
  }
  out[65] = 1;             // planes
  put16(&out, 66, WIDTH);  // bytes per line
  put16(&out, 68, 1);      // palette: colour
  for (int y = 0; y < HEIGHT; y++) encode_row(image + y * WIDTH, &out);
  out.push_back(0x0C);
  for (int e = 0; e < 256; e++) {
    out.push_back(full_byte(palette[e].red));
    out.push_back(full_byte(palette[e].green));
    out.push_back(full_byte(palette[e].blue));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT.pcx\nwrites the demo's 320x200 texture picture\n", argv[0]);
    return 2;
  }
  build_palette();
  draw_picture();
  const std::vector<uint8_t> bytes = encode_pcx();
  FILE* file = fopen(argv[1], "wb");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (fclose(file) != 0 || !written) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
