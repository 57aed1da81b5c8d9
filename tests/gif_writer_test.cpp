// The GIF writer on pictures made to reach its edges, read back by Python's imaging library (a
// decoder nobody here wrote): noise that fills the LZW table again and again, text screens of
// 16 colours, a palette that changes, a picture held longer than one frame's longest delay;
// and the same file byte for byte whether frames are compressed by workers or not.
#include "host/common/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// Frames of few colours carry a small table of just those, renumbered: each decodes to its
// picture. The pictures: a few colours (tables of 4, 8, 32 and 64 entries, one of them perhaps
// for "unchanged"), a small change on a still picture (its unchanged pixels transparent: one
// more entry, so 3 colours need a table of 4 and 4 need 8), and 65 colours (the global table).
TEST(GifWriter, FewColoursDecodeThroughTheirSmallTables) {
  TempDir dir;
  GifSettings settings;
  settings.fps = GIF_FPS_RETRACES;
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(gif_open(&writer, dir.file("t.gif").c_str(), &settings, &error)) << error;
  struct Step {
    int colours;     // bands of this many colours, each of colour numbers spread over 0..255
    bool dot;        // the picture before with one square changed
    const char* table;  // the frame's own table's entries that are wanted, or "global"
  } steps[] = {{2, false, "4"},   {5, false, "8"},   {3, true, "4"},       {4, true, "8"},
               {17, false, "32"}, {63, false, "64"}, {65, false, "global"}, {1, false, "4"}};
  std::unique_ptr<ScanFrame> f = picture(0, false, false, 7);
  int n = 0;
  for (const Step& s : steps) {
    f->number = static_cast<uint64_t>(n) * 2;
    if (!s.dot) {
      for (int i = 0; i < 320 * 400; ++i)
        f->index[i] = static_cast<uint8_t>(((i / 320 / 3 + i % 320 / 5) % s.colours) * 251 % 256);
    } else {
      // A square of colours already in the picture over one more of them, far from the edges.
      for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 150; ++x)
          f->index[y * 320 + x] = static_cast<uint8_t>(((x + y) % s.colours) * 251 % 256);
    }
    ASSERT_TRUE(gif_add_frame(&writer, f.get(), false)) << writer.error;
    write_expected(f.get(), dir.file("expected-" + std::to_string(n++) + ".rgb"));
  }
  ASSERT_TRUE(gif_close(&writer, gif_dots_after(static_cast<uint64_t>(n) * 2, 0), &error)) << error;

  // Pillow's frames against the pictures, and each frame's own table and transparency as the
  // file has them.
  std::string script =
      "from PIL import Image\n"
      "b = open('" + dir.file("t.gif") + "', 'rb').read()\n"
      "at = 13 + (3 << ((b[10] & 7) + 1) if b[10] & 0x80 else 0)\n"
      "transparent = False\n"
      "while b[at] != 0x3B:\n"
      "  kind = b[at]; at += 1\n"
      "  if kind == 0x21:\n"
      "    if b[at] == 0xF9: transparent = bool(b[at + 2] & 1)\n"
      "    at += 1\n"
      "    while b[at]: at += b[at] + 1\n"
      "    at += 1\n"
      "  else:\n"
      "    flags = b[at + 8]; at += 9\n"
      "    print('table', (1 << ((flags & 7) + 1)) if flags & 0x80 else 'global')\n"
      "    if transparent: print('transparent')\n"
      "    if flags & 0x80: at += 3 << ((flags & 7) + 1)\n"
      "    at += 1\n"
      "    while b[at]: at += b[at] + 1\n"
      "    at += 1\n"
      "im = Image.open('" + dir.file("t.gif") + "')\n"
      "for k in range(" + std::to_string(n) + "):\n"
      "  im.seek(k)\n"
      "  want = open('" + dir.path + "/expected-%d.rgb' % k, 'rb').read()\n"
      "  print('frame', k, 'same' if im.convert('RGB').tobytes() == want else 'differs')\n";
  write_file(dir.file("check.py"), script);
  std::string out, err;
  ASSERT_EQ(run_command("/usr/bin/python3 check.py", dir.path, &out, &err), 0) << out << err;
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_NE(out.find("frame " + std::to_string(k) + " same\n"), std::string::npos) << out;
    std::string table = std::string("table ") + steps[k].table + "\n";
    ASSERT_EQ(out.compare(at, table.size(), table), 0) << out;
    at += table.size();
    bool transparent = out.compare(at, 12, "transparent\n") == 0;
    if (transparent) at += 12;
    if (steps[k].dot) {
      EXPECT_TRUE(transparent) << out;
    }
  }
}

// Workers compress frames out of the caller's order of calls, several at once: the file is
// still the one the writer makes alone, byte for byte, at every scale and rate, with text
// screens before the first graphics picture (frames the writer keeps until it has the global
// table), repeated pictures, a palette change, moving squares, noise and a long hold, and over
// more frames than the ring of frames holds.
TEST(GifWriter, WorkersWriteTheBytesTheWriterWritesAlone) {
  struct Kind {
    const char* name;
    GifScale scale;
    bool with_text;
    int fps;
  } kinds[] = {{"4:3, 35 a second", GIF_SCALE_4X3, true, GIF_FPS_DEFAULT},
               {"native, every retrace", GIF_SCALE_NATIVE, true, GIF_FPS_RETRACES},
               {"graphics only, 50 a second", GIF_SCALE_NATIVE, false, 50}};
  // The pictures, one every other retrace: text, graphics bands with a square moving over
  // them, noise now and then, a new palette halfway.
  std::vector<std::unique_ptr<ScanFrame>> pictures;
  for (int k = 0; k < 40; ++k) {
    const bool text = k < 4 || (k >= 20 && k < 22);
    const bool noise = k % 9 == 5;
    std::unique_ptr<ScanFrame> f = picture(static_cast<uint64_t>(k) * 2, text, noise,
                                           text ? 1 + k / 2 : k < 28 ? 4 : 9);
    if (!text && !noise)
      for (int y = 60 + 5 * k; y < 100 + 5 * k; ++y)
        for (int x = 7 * k; x < 7 * k + 30; ++x) f->index[y * 320 + x] = static_cast<uint8_t>(k * 3);
    pictures.push_back(std::move(f));
  }
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string alone;
    for (int workers : {0, 1, 3}) {
      SCOPED_TRACE("workers " + std::to_string(workers));
      TempDir dir;
      GifSettings settings;
      settings.scale = kind.scale;
      settings.with_text = kind.with_text;
      settings.fps = kind.fps;
      settings.workers = workers;
      GifWriter writer;
      std::string error;
      ASSERT_TRUE(gif_open(&writer, dir.file("t.gif").c_str(), &settings, &error)) << error;
      ASSERT_EQ(gif_workers_count(writer.workers), workers);
      for (size_t k = 0; k < pictures.size(); ++k) {
        // Every picture offered twice, the second time as the same (retraces that repeat it).
        ASSERT_TRUE(gif_add_frame(&writer, pictures[k].get(), false)) << writer.error;
        pictures[k]->number += 1;
        ASSERT_TRUE(gif_add_frame(&writer, pictures[k].get(), true)) << writer.error;
        pictures[k]->number -= 1;
      }
      // The last picture held for 700 s.
      ASSERT_TRUE(gif_close(&writer, gif_dots_after(80 + 700ull * 25175000 / 359200, 0), &error))
          << error;
      const std::string bytes = read_file(dir.file("t.gif"));
      ASSERT_GT(bytes.size(), 1000u);
      if (workers == 0)
        alone = bytes;
      else
        EXPECT_TRUE(bytes == alone) << bytes.size() << " bytes against " << alone.size();
    }
  }
}

// A write that fails while workers hold frames (a full disk): the writer stops them, takes
// no more pictures and reports the failure at the close, for every number of workers.
TEST(GifWriter, AFailedWriteStopsTheWorkersAndFailsTheClose) {
  for (int workers : {0, 3}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    GifSettings settings;
    settings.fps = GIF_FPS_RETRACES;
    settings.workers = workers;
    GifWriter writer;
    std::string error;
    ASSERT_TRUE(gif_open(&writer, "/dev/full", &settings, &error)) << error;
    bool refused = false;
    for (uint64_t k = 0; k < 60 && !refused; ++k) {
      std::unique_ptr<ScanFrame> f = picture(k, false, true, static_cast<uint32_t>(k));
      refused = !gif_add_frame(&writer, f.get(), false);
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(writer.workers, nullptr);
    EXPECT_FALSE(gif_close(&writer, gif_dots_after(60, 0), &error));
    EXPECT_NE(error.find("cannot write /dev/full"), std::string::npos) << error;
  }
}

}  // namespace
