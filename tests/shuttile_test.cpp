// The demo's texture picture, assets/shuttile.pcx: its generator reproduces it byte for byte,
// netpbm reads it as the loader does, and it has what the program relies on: a black entry 0,
// star and text colours that show on black, two clearly different textures in the cells that
// start-up cuts, and a palette in which the shade table finds near neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/pcx.h"
#include "test_support.h"

namespace {

struct Picture {
  PcxPicture pcx = {};
  Picture() { load_pcx(asset_path("shuttile.pcx").c_str(), &pcx, 320, 200, 0); }
  ~Picture() { free_pcx_pixels(&pcx); }
  int at(int x, int y) const { return pcx.pixels[y * 320 + x]; }
};

int brightest(const RgbColour& c) {
  int m = c.red > c.green ? c.red : c.green;
  return m > c.blue ? m : c.blue;
}

TEST(ShuttilePicture, IsWhatItsGeneratorWrites) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(run_command("'" POLYDEMO_MAKE_SHUTTILE "' made.pcx", dir.path, &out, &err), 0) << err;
  const std::string made = read_file(dir.file("made.pcx"));
  const std::string committed = read_file(asset_path("shuttile.pcx"));
  ASSERT_EQ(made.size(), committed.size());
  size_t first = 0;
  while (first < made.size() && made[first] == committed[first]) first++;
  EXPECT_EQ(first, made.size()) << "first differing byte at offset " << first
                                << "; run make_shuttile assets/shuttile.pcx and commit it";
}

TEST(ShuttilePicture, IsAWellFormed256ColourPcxThatNetpbmReadsAsWeDo) {
  const std::string bytes = read_file(asset_path("shuttile.pcx"));
  ASSERT_GT(bytes.size(), 128u + 769u);
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  EXPECT_EQ(byte(0), 0x0A);
  EXPECT_EQ(byte(1), 5) << "version";
  EXPECT_EQ(byte(3), 8) << "bits per pixel";
  EXPECT_EQ(byte(8) | byte(9) << 8, 319) << "xmax";
  EXPECT_EQ(byte(10) | byte(11) << 8, 199) << "ymax";
  EXPECT_EQ(byte(65), 1) << "planes";
  EXPECT_EQ(byte(66) | byte(67) << 8, 320) << "bytes per line";
  EXPECT_EQ(byte(bytes.size() - 769), 0x0C) << "palette marker";

  std::string ppm, err;
  ASSERT_EQ(run_command("pcxtoppm '" + asset_path("shuttile.pcx") + "'", "", &ppm, &err), 0) << err;
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  ASSERT_EQ(ppm.size(), header.size() + 320 * 200 * 3);
  Picture picture;
  ASSERT_NE(picture.pcx.pixels, nullptr);
  EXPECT_EQ(picture.pcx.pixels[320 * 200], 0x0C) << "the spare byte holds the marker";
  int wrong = 0;
  for (int i = 0; i < 320 * 200; i++) {
    const RgbColour& c = picture.pcx.palette[picture.pcx.pixels[i]];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(ppm.data() + header.size() + 3 * i);
    // Dropping the low bits of netpbm's 8-bit values gives the loader's 6-bit ones.
    if (c.red != p[0] >> 2 || c.green != p[1] >> 2 || c.blue != p[2] >> 2) wrong++;
  }
  EXPECT_EQ(wrong, 0) << "pixels where netpbm sees another colour";
}

TEST(ShuttilePicture, HasBlackAndReadableStarAndTextColours) {
  Picture picture;
  const RgbColour& black = picture.pcx.palette[0];
  EXPECT_EQ(brightest(black), 0) << "entry 0, the background, is black";
  for (int index : {32, 48, 64, 170}) {
    EXPECT_GE(brightest(picture.pcx.palette[index]), 45) << "entry " << index << " on black";
  }
}

TEST(ShuttilePicture, HoldsTwoDifferentTexturesInTheCutCells) {
  Picture picture;
  // Each texture uses many colours, and the two hardly share a texel.
  std::vector<int> uses0(256, 0), uses1(256, 0);
  int same = 0;
  for (int v = 0; v < 64; v++)
    for (int u = 0; u < 128; u++) {
      const int a = picture.at(1 + u, 1 + v), b = picture.at(130 + u, 1 + v);
      uses0[a]++;
      uses1[b]++;
      same += a == b;
    }
  int colours0 = 0, colours1 = 0, shared = 0;
  for (int c = 0; c < 256; c++) {
    colours0 += uses0[c] > 0;
    colours1 += uses1[c] > 0;
    shared += uses0[c] > 0 && uses1[c] > 0;
  }
  EXPECT_GE(colours0, 8);
  EXPECT_GE(colours1, 8);
  EXPECT_LT(same, 128 * 64 / 20) << "texels that are equal in both textures";
  EXPECT_LE(shared, 2) << "colours used by both textures";
}

// Every colour scaled by (k + 1) / 32 (capped at 63) should have a palette entry close by, at
// every intensity k, or shading turns colours into others.
TEST(ShuttilePicture, PaletteGivesTheShadeTableNearNeighbours) {
  Picture picture;
  const RgbColour* palette = picture.pcx.palette;
  double worst_mean = 0;
  int worst_k = -1;
  for (int k = 0; k < 64; k++) {
    double sum = 0;
    for (int c = 0; c < 256; c++) {
      int t[3] = {palette[c].red * (k + 1) / 32, palette[c].green * (k + 1) / 32,
                  palette[c].blue * (k + 1) / 32};
      for (int& v : t) v = v > 63 ? 63 : v;
      int best = 1 << 30;
      for (int e = 0; e < 256; e++) {
        const int dr = t[0] - palette[e].red, dg = t[1] - palette[e].green,
                  db = t[2] - palette[e].blue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d;
      }
      sum += std::sqrt(static_cast<double>(best));
    }
    if (sum / 256 > worst_mean) {
      worst_mean = sum / 256;
      worst_k = k;
    }
  }
  EXPECT_LE(worst_mean, 3.0) << "mean distance (6-bit units) to the nearest entry at intensity "
                             << worst_k;
}

}  // namespace
