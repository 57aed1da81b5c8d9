// The GIF writer on pictures made to reach its edges, read back by Python's imaging library (a
// decoder nobody here wrote): noise that fills the LZW table again and again, text screens of
// 16 colours, a palette that changes, a picture held longer than one frame's longest delay.
#include "host/common/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "test_support.h"

namespace {

// A 320x400 graphics picture or 640x400 text screen from a seed: noise, or bands.
std::unique_ptr<ScanFrame> picture(uint64_t number, bool text, bool noise, uint32_t seed) {
  std::unique_ptr<ScanFrame> f(new ScanFrame());
  f->width = text ? 640 : 320;
  f->height = 400;
  f->text_mode = text;
  f->number = number;
  f->palette_size = text ? 16 : 256;
  for (int i = 0; i < f->palette_size; ++i)
    f->palette[i] = 0xFF000000u | ((i * 37 + seed) & 0xFF) | ((i * 11 + seed * 3) & 0xFF) << 8 |
                    ((i * 5) & 0xFF) << 16;
  uint32_t x = seed * 2654435761u + 1;
  for (int i = 0; i < f->width * f->height; ++i) {
    x = x * 1103515245u + 12345u;
    f->index[i] = noise ? (x >> 16) % f->palette_size : (i / f->width / 7 + seed) % f->palette_size;
  }
  return f;
}

// Writes the RGB the GIF should show for a picture, at 640x480 (the default scale).
void write_expected(const ScanFrame* f, const std::string& path) {
  std::string rgb;
  for (int y = 0; y < 480; ++y) {
    int sy = (y / 6) * 5 + (y % 6 < 5 ? y % 6 : 4);
    for (int x = 0; x < 640; ++x) {
      int sx = f->width == 640 ? x : x / 2;
      uint32_t c = f->palette[f->index[sy * f->width + sx]];
      rgb += static_cast<char>(c & 0xFF);
      rgb += static_cast<char>(c >> 8 & 0xFF);
      rgb += static_cast<char>(c >> 16 & 0xFF);
    }
  }
  write_file(path, rgb);
}

TEST(GifWriter, EdgeCasesDecodeToThePicturesAndTheirTimes) {
  TempDir dir;
  GifSettings settings;
  settings.fps = GIF_FPS_RETRACES;  // a frame for every picture, so each is seen
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(gif_open(&writer, dir.file("t.gif").c_str(), &settings, &error)) << error;
  // Retrace numbers and pictures: text (16 colours), noise, bands with a new palette, noise
  // again, a band picture held for 700 s (past 655.35 s, the longest delay).
  struct Step {
    uint64_t number;
    bool text, noise;
    uint32_t seed;
  } steps[] = {{0, true, false, 1}, {3, true, true, 2},   {5, false, true, 3},
               {6, false, false, 4}, {9, false, true, 5}, {10, false, false, 6}};
  int n = 0;
  for (const Step& s : steps) {
    std::unique_ptr<ScanFrame> f = picture(s.number, s.text, s.noise, s.seed);
    ASSERT_TRUE(gif_add_frame(&writer, f.get(), false)) << writer.error;
    write_expected(f.get(), dir.file("expected-" + std::to_string(n++) + ".rgb"));
  }
  // 700 s after the last picture began.
  const uint64_t end = 10 + 700ull * 25175000 / 359200;
  ASSERT_TRUE(gif_close(&writer, gif_dots_after(end, 0), &error)) << error;

  std::string script =
      "from PIL import Image\n"
      "im = Image.open('" + dir.file("t.gif") + "')\n"
      "frames = []\n"
      "for k in range(im.n_frames):\n"
      "  im.seek(k); frames.append((im.convert('RGB').tobytes(), im.info['duration']))\n"
      "for k in range(" + std::to_string(n) + "):\n"
      "  want = open('" + dir.path + "/expected-%d.rgb' % k, 'rb').read()\n"
      "  print('frame', k, 'same' if frames[k][0] == want else 'differs', frames[k][1])\n"
      "print('extra', [d for _, d in frames[" + std::to_string(n) + ":]],\n"
      "      all(f == frames[" + std::to_string(n - 1) + "][0] for f, _ in frames[" + std::to_string(n) + ":]))\n";
  write_file(dir.file("check.py"), script);
  std::string out, err;
  ASSERT_EQ(run_command("/usr/bin/python3 check.py", dir.path, &out, &err), 0) << out << err;
  // Delays in milliseconds: the retraces 0, 3, 5, 6, 9 and 10 (14.27 ms each) at 0, 4, 7, 9,
  // 13 and 14 hundredths.
  EXPECT_NE(out.find("frame 0 same 40\n"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 1 same 30\n"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 2 same 20\n"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 3 same 40\n"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 4 same 10\n"), std::string::npos) << out;
  // The held picture: 655.35 s, then the rest of its 700 s in frames that change nothing.
  EXPECT_NE(out.find("frame 5 same 655350\n"), std::string::npos) << out;
  EXPECT_NE(out.find("extra [44650] True"), std::string::npos) << out;
  // Renamed into place: no temporary file is left.
  std::string listing;
  run_command("ls -A | grep -c tmp", dir.path, &listing, &err);
  EXPECT_EQ(listing, "0\n");
}

}  // namespace
