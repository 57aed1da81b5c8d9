// Tests of the hosts' PNG output: images written and read back with libpng, and failed writes.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <sys/resource.h>

#include <csignal>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/common/png_writer.h"
#include "test_support.h"

namespace {

// What libpng found in one file. ok stays false unless both the header and the pixels were read;
// has_alpha tells how the file stores its colours, while rgba holds four bytes a pixel either way.
struct ReadImage {
  bool ok = false;
  int width = 0;
  int height = 0;
  bool has_alpha = false;
  std::vector<uint8_t> rgba;
};

// Reads in libpng's two steps: the begin call takes the size and stored format from the header,
// the finish call decodes into a buffer sized here. A file that cannot be opened or is no PNG
// comes back with ok false and no pixels.
ReadImage read_png(const std::string& path) {
  ReadImage out;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Must be taken before the next line, which replaces the stored format with the one wanted for
  // the decoded pixels.
  out.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE works from width, height and format, so the format has to be set first: 5x3 in
  // RGBA gives 60 bytes.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
  return out;
}

// Pixels that differ in every channel from their neighbours, so a swapped channel, a lost row
// or a shifted column shows.
std::vector<uint8_t> pattern(int width, int height, bool opaque) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 13 + 1);
      p[2] = static_cast<uint8_t>((x ^ y) * 3 + 2);
      // Pixel (0, 0) gets alpha 0 when opaque is false, so even the smallest translucent picture
      // has a pixel that needs the alpha channel.
      p[3] = opaque ? 255 : static_cast<uint8_t>(x * 31 + y * 17);
    }
  return rgba;
}

// The first differing pixel, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& expected,
                             const std::vector<uint8_t>& actual, int width) {
  if (expected.size() != actual.size())
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
  for (size_t i = 0; i < expected.size(); i += 4)
    if (memcmp(&expected[i], &actual[i], 4) != 0) {
      // With width 5, a difference at byte 28 is pixel 7, reported as (2, 1).
      size_t pixel = i / 4;
      char text[160];
      snprintf(text, sizeof text, "pixel (%zu, %zu): expected %d,%d,%d,%d, read %d,%d,%d,%d",
               pixel % width, pixel / width, expected[i], expected[i + 1], expected[i + 2],
               expected[i + 3], actual[i], actual[i + 1], actual[i + 2], actual[i + 3]);
      return text;
    }
  return "";
}

TEST(HeadlessPng, ImagesReadBackPixelForPixel) {
  struct Case {
    int width, height;
    bool opaque;
  };
  const Case cases[] = {{1, 1, true}, {5, 3, true}, {3, 5, false}, {320, 400, true},
                        {640, 400, true}, {17, 2, false}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.opaque ? " opaque" : " translucent"));
    std::vector<uint8_t> rgba = pattern(c.width, c.height, c.opaque);
    std::string path = dir.file("image.png");
    std::string error;
    ASSERT_TRUE(png_write_rgba(path.c_str(), rgba.data(), c.width, c.height, &error)) << error;
    ReadImage back = read_png(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    // The writer is given no flag for this; it can only learn it from the pixels' alpha values.
    EXPECT_EQ(back.has_alpha, !c.opaque) << "opaque images are stored without alpha";
    EXPECT_EQ(first_difference(rgba, back.rgba, c.width), "");
  }
}

TEST(HeadlessPng, ScanFramesWriteOnlyTheirOwnSize) {
  std::unique_ptr<ScanFrame> frame(new ScanFrame);
  memset(frame->rgba, 0xEE, sizeof frame->rgba);  // beyond the picture: must not be written
  frame->width = 320;
  frame->height = 400;
  frame->text_mode = false;
  frame->number = 7;
  std::vector<uint8_t> picture = pattern(320, 400, true);
  memcpy(frame->rgba, picture.data(), picture.size());

  TempDir dir;
  std::string path = dir.file("frame.png");
  std::string error;
  ASSERT_TRUE(png_write_scan_frame(path.c_str(), frame.get(), &error)) << error;
  ReadImage back = read_png(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 400);
  EXPECT_EQ(first_difference(picture, back.rgba, 320), "");
}

// The file's chunks as zlib checks them: each chunk's CRC, and the IDAT data one zlib stream
// whose Adler-32 zlib verifies, inflating to each row after filter byte 0. Pictures whose
// rows are short and long, odd and even, and bright enough that both of Adler-32's sums wrap
// many times, in all three colour types.
TEST(HeadlessPng, StreamsAreZlibsWithTheirChecksums) {
  struct Case {
    const char* what;
    int width, height, channels;  // channels 1: a scan-out frame's colour numbers
    bool bright;
  } cases[] = {
      {"one RGB pixel", 1, 1, 3, false},
      {"odd RGB rows", 17, 3, 3, false},
      {"RGBA rows", 333, 5, 4, false},
      {"bright wide RGBA rows", 2000, 120, 4, true},
      {"a palette frame", 320, 400, 1, false},
      {"a bright palette frame", 640, 400, 1, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("frame.png");
    std::string error;
    // Only the four-channel cases get varied alpha. The three-channel ones are opaque, so their
    // files are expected to hold three bytes a pixel.
    std::vector<uint8_t> rgba = pattern(c.width, c.height, c.channels != 4);
    // Bytes near 255 make the sums grow fastest: 960000 of them averaging 254 in the 2000x120
    // picture take Adler-32's first sum past its modulus 65521 more than 3000 times. Alpha 254
    // rather than 255 keeps that picture from counting as opaque.
    if (c.bright)
      for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 && c.channels == 4 ? 254 : static_cast<uint8_t>(255 - i % 3);
    std::vector<uint8_t> rows;  // what the IDAT stream must inflate to
    if (c.channels == 1) {
      std::unique_ptr<ScanFrame> frame(new ScanFrame);
      frame->width = c.width;
      frame->height = c.height;
      frame->text_mode = false;
      frame->number = 1;
      frame->palette_size = 256;
      // The lowest byte is 3 * i modulo 256, which differs for all 256 entries, so no two colour
      // numbers share a colour. Entry 2 is 0xFF020406.
      for (int i = 0; i < 256; ++i)
        frame->palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
      for (int y = 0; y < c.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < c.width; ++x) {
          const uint8_t v = c.bright ? static_cast<uint8_t>(255 - (x / 50) % 2)
                                     : rgba[(static_cast<size_t>(y) * c.width + x) * 4];
          frame->index[static_cast<size_t>(y) * c.width + x] = v;
          rows.push_back(v);
        }
      }
      ASSERT_TRUE(png_write_scan_frame(path.c_str(), frame.get(), &error)) << error;
    } else {
      for (int y = 0; y < c.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < c.width; ++x)
          for (int k = 0; k < c.channels; ++k)
            rows.push_back(rgba[(static_cast<size_t>(y) * c.width + x) * 4 + k]);
      }
      ASSERT_TRUE(png_write_rgba(path.c_str(), rgba.data(), c.width, c.height, &error)) << error;
    }
    const std::string file = read_file(path);
    ASSERT_GT(file.size(), 8u);
    std::string idat;
    // Walks the chunks behind the eight-byte signature. Each is a big-endian length, a four-byte
    // type, the data and a CRC, so a 13-byte IHDR takes 25 bytes and the next chunk starts at 33.
    // The loop condition makes sure the fixed 12 bytes are there.
    for (size_t at = 8; at + 12 <= file.size();) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data()) + at;
      const size_t length = static_cast<size_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
      // Has to hold before the CRC is read, since its place depends on a length taken from the
      // file.
      ASSERT_LE(at + 12 + length, file.size());
      const uint32_t crc = static_cast<uint32_t>(b[8 + length]) << 24 | b[9 + length] << 16 |
                           b[10 + length] << 8 | b[11 + length];
      EXPECT_EQ(crc, crc32(0, b + 4, static_cast<uInt>(length + 4)))
          << std::string(file, at + 4, 4);
      if (file.compare(at + 4, 4, "IDAT") == 0) idat.append(file, at + 8, length);
      at += 12 + length;
    }
    // One byte more than expected lets a stream that is a byte too long inflate and then fail the
    // comparison; a longer one makes uncompress return an error.
    std::vector<uint8_t> back(rows.size() + 1);
    uLongf back_size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &back_size, reinterpret_cast<const Bytef*>(idat.data()),
                         static_cast<uLong>(idat.size())),
              Z_OK)
        << "zlib refuses the stream (a wrong Adler-32 is refused)";
    back.resize(back_size);
    EXPECT_TRUE(back == rows);
  }
}

TEST(HeadlessPng, FailedWritesSaySoAndLeaveNoFile) {
  TempDir dir;
  std::vector<uint8_t> rgba = pattern(4, 4, true);
  std::string error;

  std::string no_folder = dir.file("missing/frame.png");
  EXPECT_FALSE(png_write_rgba(no_folder.c_str(), rgba.data(), 4, 4, &error));
  EXPECT_EQ(error, "cannot write " + no_folder + ": No such file or directory");

  struct Size {
    int width, height;
  };
  // The vector holds only 4x4 pixels, so a width of 1 << 20 has to be refused before any row is
  // read.
  for (Size size : {Size{0, 4}, Size{4, 0}, Size{-1, 4}, Size{1 << 20, 1}}) {
    std::string path = dir.file("bad.png");
    error.clear();
    EXPECT_FALSE(png_write_rgba(path.c_str(), rgba.data(), size.width, size.height, &error))
        << size.width << "x" << size.height;
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
    EXPECT_FALSE(file_exists(path)) << size.width << "x" << size.height;
  }
  EXPECT_FALSE(png_write_rgba(dir.file("null.png").c_str(), nullptr, 4, 4, nullptr));

  // A file that cannot grow: the write fails while encoding, and the part written is removed.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ ends the process by default when a write passes the limit. Ignored, it leaves the
  // write to fail with an error the writer can report.
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<uint8_t> big = pattern(64, 64, false);
  std::string path = dir.file("big.png");
  error.clear();
  // The result is kept, not checked at once, so that the limit and the handler, which hold for the
  // whole process, are restored before a check prints anything.
  bool written = png_write_rgba(path.c_str(), big.data(), 64, 64, &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
  EXPECT_FALSE(file_exists(path));
}

}  // namespace
