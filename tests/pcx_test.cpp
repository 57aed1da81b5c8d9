// The PCX loader and the texture bitmaps: the run-length decoder on small hand-made files, the
// palette and the DAC, a picture that cannot be opened, pictures from encoders that nobody here
// wrote (netpbm's, and real-world files) against netpbm's own decoder, and cutting frames out of
// a picture, also where the cell or the picture is not what the caller expects.
#include "display/pcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/screen.h"
#include "machine/machine.h"
#include "test_support.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes run_of(int count, int value) {
  return Bytes(static_cast<size_t>(count), static_cast<uint8_t>(value));
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A header of 128 bytes (its contents are never looked at: 0xEE everywhere), the image data,
// and the palette bytes when given.
std::string pcx_file(const Bytes& data, const Bytes& palette) {
  std::string s(PCX_HEADER_BYTES, '\xEE');
  s.append(data.begin(), data.end());
  s.append(palette.begin(), palette.end());
  return s;
}

// Palette bytes whose entry e is (e, 255 - e, 3e mod 256).
Bytes ramp_palette_bytes() {
  Bytes p;
  for (int e = 0; e < 256; e++) {
    p.push_back(static_cast<uint8_t>(e));
    p.push_back(static_cast<uint8_t>(255 - e));
    p.push_back(static_cast<uint8_t>(3 * e));
  }
  return p;
}

std::string rgb_text(const RgbColour& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// The first differing positions of two byte strings, for failure messages.
std::string differences(const Bytes& expected, const Bytes& actual) {
  std::string s;
  if (expected.size() != actual.size())
    s += "size " + std::to_string(expected.size()) + " -> " + std::to_string(actual.size()) + " ";
  int shown = 0;
  for (size_t i = 0; i < expected.size() && i < actual.size(); i++)
    if (expected[i] != actual[i] && shown++ < 8)
      s += "[" + std::to_string(i) + "] " + std::to_string(expected[i]) + "->" +
           std::to_string(actual[i]) + " ";
  return s;
}

struct Loaded {
  bool has_pixels = false;
  Bytes pixels;  // width * height + 1 bytes
  RgbColour palette[256];
  std::string console;
};

Loaded load(const std::string& path, int width, int height, int set_palette) {
  PcxPicture picture = {};
  Loaded result;
  {
    ConsoleCapture console;
    load_pcx(path.c_str(), &picture, width, height, set_palette);
    result.console = console.text;
  }
  result.has_pixels = picture.pixels != nullptr;
  if (picture.pixels) {
    result.pixels.assign(picture.pixels, picture.pixels + width * height + 1);
    for (int e = 0; e < 256; e++) result.palette[e] = picture.palette[e];
  }
  free_pcx_pixels(&picture);
  return result;
}

struct PcxLoader : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
  }
  Loaded load_bytes(const std::string& contents, int width, int height, int set_palette = 0) {
    write_file(dir.file("picture.pcx"), contents);
    return load(dir.file("picture.pcx"), width, height, set_palette);
  }
};

TEST_F(PcxLoader, DecodesRunsAndLiteralsIntoTheWholeBuffer) {
  struct Case {
    const char* name;
    int width, height;
    Bytes data;
    bool palette;  // the 768 palette bytes follow the data
    Bytes pixels;  // width * height + 1
  };
  const Case cases[] = {
      {"bytes up to 0xBF are one pixel each; the marker fills the spare byte",
       4,
       1,
       {0x00, 0x01, 0xBF, 0x7F, 0x0C},
       true,
       {0x00, 0x01, 0xBF, 0x7F, 0x0C}},
      {"0xC1 stores one copy, 0xC0 none but still eats its value",
       3,
       1,
       {0xC1, 0xC8, 0xC0, 0x55, 0xC1, 0xFF, 0x02, 0x0C},
       true,
       {0xC8, 0xFF, 0x02, 0x0C}},
      {"0xFF stores 63 copies",
       64,
       1,
       {0xFF, 0x07, 0x09, 0x0C},
       true,
       run_of(63, 7) + Bytes{9, 12}},
      {"runs cross row ends",
       4,
       2,
       {0xC6, 0x03, 0x01, 0x02, 0x0C},
       true,
       run_of(6, 3) + Bytes{1, 2, 12}},
      {"a run past the buffer is cut at its end",
       4,
       1,
       {0xC8, 0x05, 0x01, 0x02},
       true,
       run_of(5, 5)},
      {"image data left over behind the image is not read",
       2,
       1,
       {0x05, 0x06, 0x0C, 0x01, 0x02, 0x03},
       true,
       {0x05, 0x06, 0x0C}},
      {"the spare byte may take the palette's first byte when there is no marker",
       2,
       1,
       {0x05, 0x06},
       true,
       {0x05, 0x06, 0x00}},
      {"a last run may overshoot the image by a byte",
       3,
       1,
       {0x01, 0xC3, 0x04},
       true,
       {0x01, 0x04, 0x04, 0x04}},
  };
  for (const Case& c : cases) {
    const Loaded l =
        load_bytes(pcx_file(c.data, c.palette ? ramp_palette_bytes() : Bytes()), c.width, c.height);
    ASSERT_TRUE(l.has_pixels) << c.name;
    EXPECT_EQ(differences(c.pixels, l.pixels), "") << c.name;
    EXPECT_EQ(l.console, "") << c.name;
    if (c.palette) {
      EXPECT_EQ(rgb_text(l.palette[255]), "63,0,63") << c.name << ": palette";
    }
  }
}

TEST_F(PcxLoader, ReducesThePaletteToSixBitsAndWritesItToTheDacOnlyWhenAsked) {
  // The data ends in 0x00, not the marker 12: the palette is the last 768 bytes regardless.
  const std::string file = pcx_file({0xC4, 0x09, 0x00}, ramp_palette_bytes());
  const RgbColour grey = {21, 21, 21};
  for (int e = 0; e < 256; e++) set_palette_entry(e, &grey);

  const Loaded quiet = load_bytes(file, 2, 2, 0);
  RgbColour dac;
  get_palette_entry(200, &dac);
  EXPECT_EQ(rgb_text(dac), "21,21,21") << "set_palette 0 must leave the DAC alone";

  const Loaded l = load_bytes(file, 2, 2, 1);
  for (int e = 0; e < 256; e++) {
    const RgbColour expected = {static_cast<uint8_t>(e >> 2), static_cast<uint8_t>((255 - e) >> 2),
                                static_cast<uint8_t>((3 * e & 0xFF) >> 2)};
    get_palette_entry(e, &dac);
    EXPECT_EQ(rgb_text(l.palette[e]), rgb_text(expected)) << "picture palette entry " << e;
    EXPECT_EQ(rgb_text(quiet.palette[e]), rgb_text(expected)) << "palette entry " << e;
    EXPECT_EQ(rgb_text(dac), rgb_text(expected)) << "DAC entry " << e;
  }
}

// A picture too short for its header, its image data and its palette says so and is not used:
// no pixels, the DAC as it was, and nothing that would let its palette pass for the picture's.
TEST_F(PcxLoader, APictureTooShortForItsPartsSaysSoAndIsNotUsed) {
  const Bytes data = run_of(10, 0x01) + Bytes{0xFF, 0x02, 0xFF, 0x03, 0x0C};  // 8x17 + spare
  const std::string whole = pcx_file(data, ramp_palette_bytes());
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"empty", ""},
      {"only part of the header", whole.substr(0, 100)},
      {"a header and a palette's worth of bytes, no image data",
       pcx_file({}, ramp_palette_bytes())},
      {"the image data cut off", pcx_file(Bytes(data.begin(), data.begin() + 11), {})},
      {"half the file", whole.substr(0, whole.size() / 2)},
      // (One byte less would be a file without the marker, which is sound.)
      {"the palette cut short by two bytes", whole.substr(0, whole.size() - 2)},
  };
  const RgbColour grey = {21, 21, 21};
  for (const auto& c : cases) {
    ASSERT_EQ(load_bytes(whole, 8, 17, 1).console, "") << "the whole file is sound";
    EXPECT_EQ(pcx_palette_in_dac, 1);
    set_palette_entry(200, &grey);
    const Loaded l = load_bytes(c.contents, 8, 17, 1);
    EXPECT_FALSE(l.has_pixels) << c.name;
    EXPECT_EQ(l.console, "\nError with PCX file " + dir.file("picture.pcx") +
                             " (too short for its header, image data and palette)")
        << c.name;
    RgbColour dac;
    get_palette_entry(200, &dac);
    EXPECT_EQ(rgb_text(dac), "21,21,21") << c.name;
    EXPECT_EQ(pcx_palette_in_dac, 0) << c.name;
  }
  const Loaded zero = load("/dev/zero", 8, 17, 1);
  EXPECT_FALSE(zero.has_pixels);
  EXPECT_EQ(zero.console.rfind("\nError with PCX file /dev/zero (", 0), 0u) << zero.console;
}

TEST_F(PcxLoader, APictureThatCannotBeOpenedSaysSoAndLeavesNoPixelsNorPalette) {
  const RgbColour grey = {21, 21, 21};
  set_palette_entry(7, &grey);
  const Loaded l = load(dir.file("missing.pcx"), 320, 200, 1);
  EXPECT_FALSE(l.has_pixels);
  EXPECT_EQ(l.console, "\nCouldn't open file " + dir.file("missing.pcx"));
  RgbColour dac;
  get_palette_entry(7, &dac);
  EXPECT_EQ(rgb_text(dac), "21,21,21");
}

// A binary PPM (P6, maxval 255) as read back: width, height and RGB bytes.
struct Ppm {
  int width = 0, height = 0;
  Bytes rgb;
};

bool parse_ppm(const std::string& text, Ppm* ppm) {
  int maxval = 0, consumed = 0;
  if (sscanf(text.c_str(), "P6 %d %d %d%n", &ppm->width, &ppm->height, &maxval, &consumed) != 3 ||
      maxval != 255)
    return false;
  const size_t bytes = static_cast<size_t>(ppm->width) * ppm->height * 3;
  if (text.size() < consumed + 1 + bytes) return false;
  ppm->rgb.assign(text.begin() + consumed + 1, text.begin() + consumed + 1 + bytes);
  return true;
}

// netpbm's own reading of a PCX file.
Ppm netpbm_decode(const std::string& path) {
  std::string out, err;
  Ppm ppm;
  const int status = run_command("pcxtoppm '" + path + "'", "", &out, &err);
  EXPECT_EQ(status, 0) << "pcxtoppm (netpbm) failed: " << err;
  EXPECT_TRUE(parse_ppm(out, &ppm)) << "pcxtoppm gave no P6 picture";
  return ppm;
}

// Compares the first rows of netpbm's decoding with ours, pixel by pixel through the palette
// (netpbm gives 8-bit values, the loader 6-bit ones).
void expect_same_picture(const Ppm& reference, const Loaded& ours, int width, int height,
                         const std::string& name) {
  ASSERT_TRUE(ours.has_pixels) << name;
  ASSERT_EQ(reference.width, width) << name;
  ASSERT_GE(reference.height, height) << name;
  int wrong = 0;
  std::string first;
  for (int i = 0; i < width * height; i++) {
    const RgbColour& c = ours.palette[ours.pixels[i]];
    const uint8_t* r = &reference.rgb[static_cast<size_t>(i) * 3];
    if (c.red != r[0] >> 2 || c.green != r[1] >> 2 || c.blue != r[2] >> 2) {
      if (wrong++ == 0)
        first = "(" + std::to_string(i % width) + "," + std::to_string(i / width) + ") netpbm " +
                std::to_string(r[0] >> 2) + "," + std::to_string(r[1] >> 2) + "," +
                std::to_string(r[2] >> 2) + ", ours index " + std::to_string(ours.pixels[i]) +
                " = " + rgb_text(c);
    }
  }
  EXPECT_EQ(wrong, 0) << name << ": first difference at " << first;
}

TEST_F(PcxLoader, ReadsWhatNetpbmWritesAsNetpbmReadsIt) {
  // 256 distinct colours, each value a multiple of 4 so that 6 bits hold it exactly: long
  // bands (runs longer than 63, runs of indices of 0xC0 and up) and a stretch of noise.
  const int w = 320, h = 200;
  std::string ppm = "P6\n320 200\n255\n";
  uint32_t seed = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int c;
      if (y < 100) {
        c = (y * 3 + x / 80) & 0xFF;
      } else {
        seed = seed * 1103515245u + 12345u;
        c = (seed >> 16) & 0xFF;
      }
      ppm += static_cast<char>((c % 64) * 4);
      ppm += static_cast<char>((c / 64) * 80);
      ppm += static_cast<char>(((c * 5) % 64) * 4);
    }
  write_file(dir.file("in.ppm"), ppm);
  std::string encoded, err;
  ASSERT_EQ(run_command("ppmtopcx -8bit in.ppm", dir.path, &encoded, &err), 0)
      << "ppmtopcx (netpbm) failed: " << err;
  write_file(dir.file("encoded.pcx"), encoded);

  const Loaded ours = load(dir.file("encoded.pcx"), w, h, 0);
  expect_same_picture(netpbm_decode(dir.file("encoded.pcx")), ours, w, h, "netpbm's encoding");
}

TEST_F(PcxLoader, ReadsRealWorldPicturesAsNetpbmDoesTheLargerOneCut) {
  SKIP_WITHOUT_TESTDATA();
  for (const char* name : {"TITLE.PCX", "CREDIT.PCX", "BAR.PCX", "SPR.PCX", "FMJ1000.PCX"}) {
    const std::string path = testdata_path(std::string("pcx/") + name);
    ASSERT_TRUE(file_exists(path)) << path;
    const Loaded ours = load(path, 320, 200, 1);
    EXPECT_EQ(ours.console, "") << name;
    expect_same_picture(netpbm_decode(path), ours, 320, 200, name);
  }
}

// A 320 x 200 picture whose pixel (x, y) is (x + 3y) mod 256.
struct TemplatePicture {
  PcxPicture picture = {};
  TemplatePicture() {
    allocate_pcx_pixels(&picture, 320, 200);
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) picture.pixels[y * 320 + x] = pixel(x, y);
  }
  ~TemplatePicture() { free_pcx_pixels(&picture); }
  static uint8_t pixel(int x, int y) { return static_cast<uint8_t>(x + 3 * y); }
};

struct TextureBitmap {
  Bitmap bitmap = {};
  TextureBitmap() { bitmap_create(&bitmap, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0); }
  ~TextureBitmap() { bitmap_destroy(&bitmap); }
};

// Frame f of a 128 x 64 bitmap as cut from picture area (x0.., y0..): pixels inside the
// 320 x 200 template, 0 elsewhere; the spare byte 0.
Bytes expected_frame(int x0, int y0) {
  Bytes frame(128 * 64 + 1, 0);
  for (int v = 0; v < 64; v++)
    for (int u = 0; u < 128; u++) {
      const int x = x0 + u, y = y0 + v;
      if (x >= 0 && x < 320 && y >= 0 && y < 200) frame[v * 128 + u] = TemplatePicture::pixel(x, y);
    }
  return frame;
}

Bytes frame_bytes(const Bitmap& bitmap, int frame) {
  const uint8_t* f = bitmap_frame(&bitmap, frame);
  return f ? Bytes(f, f + 128 * 64 + 1) : Bytes();
}

TEST(BitmapGrab, CutsTheTwoTexturesFromTheTopRowOfCells) {
  TemplatePicture source;
  TextureBitmap texture;
  bitmap_grab(&source.picture, &texture.bitmap, 0, 0, 0);
  bitmap_grab(&source.picture, &texture.bitmap, 1, 1, 0);
  EXPECT_EQ(differences(expected_frame(1, 1), frame_bytes(texture.bitmap, 0)), "") << "cell (0, 0)";
  EXPECT_EQ(differences(expected_frame(130, 1), frame_bytes(texture.bitmap, 1)), "")
      << "cell (1, 0)";
  EXPECT_EQ(texture.bitmap.grabbed_frames, 2);
  EXPECT_EQ(texture.bitmap.current_frame, 0);
  for (int f = 2; f < BITMAP_MAX_FRAMES; f++)
    EXPECT_EQ(bitmap_frame(&texture.bitmap, f), nullptr) << f;
}

TEST(BitmapGrab, CellsBeyondThePictureComeOutBlankAndNothingOutsideTheBuffersIsTouched) {
  TemplatePicture source;
  PcxPicture no_pixels = {};
  no_pixels.width = 320;
  no_pixels.height = 200;
  struct Case {
    const char* name;
    const PcxPicture* picture;
    int cell_x, cell_y;
    int x0, y0;  // picture corner of the expected image
    bool blank;  // nothing of the picture lands in the frame
  };
  const Case cases[] = {
      {"cell (2, 0) reaches past column 319", &source.picture, 2, 0, 259, 1, false},
      {"cell (0, 3) reaches past the last row", &source.picture, 0, 3, 1, 196, false},
      {"cell (5, 9) lies wholly outside", &source.picture, 5, 9, 0, 0, true},
      {"cell (-1, -1) lies before the picture", &source.picture, -1, -1, 0, 0, true},
      {"a picture without pixels", &no_pixels, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    TextureBitmap texture;
    bitmap_grab(c.picture, &texture.bitmap, 3, c.cell_x, c.cell_y);
    const Bytes expected = c.blank ? Bytes(128 * 64 + 1, 0) : expected_frame(c.x0, c.y0);
    EXPECT_EQ(differences(expected, frame_bytes(texture.bitmap, 3)), "") << c.name;
    EXPECT_EQ(texture.bitmap.grabbed_frames, 1) << c.name;
  }

  TextureBitmap texture;
  for (int frame : {-1, BITMAP_MAX_FRAMES, 1000}) {
    bitmap_grab(&source.picture, &texture.bitmap, frame, 0, 0);
    EXPECT_EQ(bitmap_frame(&texture.bitmap, frame), nullptr) << "frame " << frame;
  }
  EXPECT_EQ(texture.bitmap.grabbed_frames, 0)
      << "grabs into frames outside 0..31 count for nothing";

  // A second grab into a filled slot replaces its image (and, under the leak checker, leaks
  // nothing).
  bitmap_grab(&source.picture, &texture.bitmap, 0, 0, 0);
  bitmap_grab(&source.picture, &texture.bitmap, 0, 1, 0);
  EXPECT_EQ(differences(expected_frame(130, 1), frame_bytes(texture.bitmap, 0)), "");
  EXPECT_EQ(texture.bitmap.grabbed_frames, 2);
}

}  // namespace
