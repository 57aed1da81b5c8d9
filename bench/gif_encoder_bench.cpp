// The GIF encoders side by side on the same pictures: two seconds of the demo turning in mode 6
// (every retrace, as --png-every-retrace writes them), each made 640x480 as --gif-scale 4x3
// does, one GIF frame a picture.
//
//   BM_GifEncoder/ours     the hosts' writer (gif_writer.h): changed rectangles, transparency
//                          where it is smaller, our LZW (gif_lzw.h)
//   BM_GifEncoder/cgif     Debian's cgif with its changed window and transparency
//   BM_GifEncoder/giflib   Debian's giflib on whole frames (what the hosts wrote before)
//   BM_GifEncoder/giflib_rect  giflib given our changed rectangles (the same pixels ours
//                          compresses), to compare the LZW coders alone
//
// Counters: us_per_frame and kib_per_frame.
//
//   BM_GifLzw              our LZW alone on the rectangles the writer compresses from the same
//                          pictures (each the rectangle that changed, at 640x480, its colours
//                          renumbered into a small table as the writer does, without
//                          transparency): s_per_pixel (shown as, e.g., 4.5n) and pixels.
//
//   BM_GifSize/one_axis    file size a second of the ten seconds BM_Recording/gif runs (mode 6,
//                          the objects turning about one axis), from the same pictures: the
//                          writer the hosts had before (giflib, whole 640x400 frames, one for
//                          every retrace that changed the picture) against ours at its settings;
//                          the ratios are ours over the old one's. Graphics retraces only (the
//                          run's first 150 ms of text screen are left out of both).
//                          Where the size comes from: wide_kib_per_s is ours at 640x400
//                          (columns doubled, no row repeated), so that native (320x400),
//                          wide and 4:3 part the cost of each step of the scaling; of the
//                          pictures the GIF's ticks show, rect_share is the changed
//                          rectangles' share of the picture, changed_share the share of their
//                          pixels that changed, and bits_per_changed_px (native_, wide_) a
//                          file's bits over the changed scanned-out pixels.
#include <benchmark/benchmark.h>
#include <cgif.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/common/changed_rect.h"
#include "host/common/gif_lzw.h"
#include "host/common/gif_writer.h"
#include "run_folder.h"

namespace {

struct Pictures {
  std::vector<std::unique_ptr<ScanFrame>> frames;  // 320x400 as scanned out
  std::vector<std::vector<uint8_t>> scaled;         // 640x480 colour numbers
};

bool read_palette_png(const std::string& path, ScanFrame* frame) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(png, info, &colours, &count) && png_get_image_width(png, info) == 320 &&
        png_get_image_height(png, info) == 400) {
      frame->width = 320;
      frame->height = 400;
      frame->text_mode = false;
      frame->palette_size = 256;
      for (int i = 0; i < 256; ++i)
        frame->palette[i] = i < count ? (0xFF000000u | colours[i].red | colours[i].green << 8 |
                                         colours[i].blue << 16)
                                      : 0xFF000000u;
      for (int y = 0; y < 400; ++y) png_read_row(png, frame->index + y * 320, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return ok;
}

// The pictures of every retrace of a run of the keys given (printf's format).
Pictures load_pictures(const char* keys) {
  Pictures p;
  const std::string dir = make_run_folder("polydemo-gif-bench");
  if (dir.empty()) return p;
  std::string command = "cd " + dir + " && printf '" + keys +
                        "' > keys.txt && '" POLYDEMO_HEADLESS
                        "' --script keys.txt --png frames --png-every-retrace > /dev/null";
  if (system(command.c_str()) != 0) return p;
  for (int n = 0;; ++n) {
    char file[64];
    snprintf(file, sizeof file, "/frames/frame-%05d.png", n);
    std::unique_ptr<ScanFrame> frame(new ScanFrame());
    if (!read_palette_png(dir + file, frame.get())) break;
    frame->number = static_cast<uint64_t>(n);
    std::vector<uint8_t> big(640 * 480);
    for (int y = 0; y < 480; ++y) {
      int sy = (y / 6) * 5 + (y % 6 < 5 ? y % 6 : 4);
      for (int x = 0; x < 640; ++x) big[y * 640 + x] = frame->index[sy * 320 + x / 2];
    }
    p.frames.push_back(std::move(frame));
    p.scaled.push_back(std::move(big));
  }
  return p;
}

// Two seconds with both axes turning.
const Pictures& pictures() {
  static Pictures p;
  if (p.frames.empty())
    p = load_pictures("at 150 tap 6\\nat 300 down e\\nat 300 down w\\nat 2300 tap esc\\n");
  return p;
}

void report(benchmark::State& state, size_t frames, size_t bytes) {
  double n = static_cast<double>(state.iterations()) * static_cast<double>(frames);
  state.counters["us_per_frame"] =
      benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["kib_per_frame"] = static_cast<double>(bytes) / 1024 / static_cast<double>(frames);
}

void BM_GifEncoder_ours(benchmark::State& state) {
  const Pictures& p = pictures();
  if (p.frames.empty()) return state.SkipWithError("no pictures");
  GifSettings settings;
  settings.fps = GIF_FPS_RETRACES;
  size_t bytes = 0;
  for (auto _ : state) {
    GifWriter writer;
    std::string error;
    if (!gif_open(&writer, "/dev/null", &settings, &error)) return state.SkipWithError(error.c_str());
    for (const auto& frame : p.frames) gif_add_frame(&writer, frame.get(), false);
    gif_close(&writer, gif_dots_after(p.frames.size(), 0), &error);
  }
  {
    // The size, from the same writing into a file once more.
    GifWriter writer;
    std::string error;
    std::string path = "/tmp/polydemo-gif-bench-ours.gif";
    gif_open(&writer, path.c_str(), &settings, &error);
    for (const auto& frame : p.frames) gif_add_frame(&writer, frame.get(), false);
    gif_close(&writer, gif_dots_after(p.frames.size(), 0), &error);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) bytes = static_cast<size_t>(st.st_size);
    unlink(path.c_str());
  }
  report(state, p.frames.size(), bytes);
}

int count_bytes(void* context, const uint8_t*, const size_t length) {
  *static_cast<size_t*>(context) += length;
  return 0;
}

// The changed rectangles of the pictures at 640x480, their colours numbered in a table of the
// colours used (at least 4), and each one's code size.
struct Rectangles {
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<int> code_sizes;
  size_t total = 0;
};

Rectangles changed_rectangles(const Pictures& p) {
  Rectangles r;
  for (size_t k = 1; k < p.frames.size(); ++k) {
    const ChangedRect c = changed_rect(p.frames[k]->index, p.frames[k - 1]->index, 320, 400);
    if (c.width <= 0) continue;
    const int gy0 = c.y / 5 * 6 + c.y % 5, last = c.y + c.height - 1;
    const int gy1 = last / 5 * 6 + last % 5 + (last % 5 == 4 ? 2 : 1);
    const uint8_t* big = p.scaled[k].data();
    bool used[256] = {};
    for (int y = gy0; y < gy1; ++y)
      for (int x = 2 * c.x; x < 2 * (c.x + c.width); ++x) used[big[y * 640 + x]] = true;
    uint8_t number[256];
    int n = 0;
    for (int i = 0; i < 256; ++i)
      if (used[i]) number[i] = static_cast<uint8_t>(n++);
    int bits = 2;
    while ((1 << bits) < n) ++bits;
    std::vector<uint8_t> rect;
    for (int y = gy0; y < gy1; ++y)
      for (int x = 2 * c.x; x < 2 * (c.x + c.width); ++x) rect.push_back(number[big[y * 640 + x]]);
    r.total += rect.size();
    r.pixels.push_back(std::move(rect));
    r.code_sizes.push_back(bits);
  }
  return r;
}

void BM_GifLzw(benchmark::State& state) {
  const Pictures& p = pictures();
  if (p.frames.empty()) return state.SkipWithError("no pictures");
  static const Rectangles r = changed_rectangles(p);
  GifLzw lzw;
  gif_lzw_init(&lzw);
  std::vector<uint8_t> out;
  out.reserve(1 << 20);
  for (auto _ : state) {
    for (size_t k = 0; k < r.pixels.size(); ++k) {
      out.clear();
      gif_lzw_encode(&lzw, r.pixels[k].data(), r.pixels[k].size(), r.code_sizes[k], &out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["s_per_pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(r.total),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pixels"] = static_cast<double>(r.total);
}

void BM_GifEncoder_cgif(benchmark::State& state) {
  const Pictures& p = pictures();
  if (p.frames.empty()) return state.SkipWithError("no pictures");
  uint8_t palette[256 * 3];
  for (int i = 0; i < 256; ++i) {
    uint32_t c = p.frames[0]->palette[i];
    palette[3 * i] = c & 0xFF;
    palette[3 * i + 1] = c >> 8 & 0xFF;
    palette[3 * i + 2] = c >> 16 & 0xFF;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    CGIF_Config config = {};
    config.pGlobalPalette = palette;
    config.numGlobalPaletteEntries = 256;
    config.attrFlags = CGIF_ATTR_IS_ANIMATED;
    config.width = 640;
    config.height = 480;
    config.pWriteFn = count_bytes;
    config.pContext = &bytes;
    CGIF* gif = cgif_newgif(&config);
    for (const auto& picture : p.scaled) {
      CGIF_FrameConfig frame = {};
      frame.pImageData = const_cast<uint8_t*>(picture.data());
      frame.genFlags = CGIF_FRAME_GEN_USE_DIFF_WINDOW | CGIF_FRAME_GEN_USE_TRANSPARENCY;
      frame.delay = 2;
      cgif_addframe(gif, &frame);
    }
    cgif_close(gif);
  }
  report(state, p.frames.size(), bytes);
}

int giflib_count(GifFileType* gif, const GifByteType*, int length) {
  *static_cast<size_t*>(gif->UserData) += static_cast<size_t>(length);
  return length;
}

// giflib's colour map of the first picture's palette (the run's pictures share it).
ColorMapObject* giflib_map(const Pictures& p) {
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    uint32_t c = p.frames[0]->palette[i];
    map->Colors[i] = {static_cast<GifByteType>(c & 0xFF), static_cast<GifByteType>(c >> 8 & 0xFF),
                      static_cast<GifByteType>(c >> 16 & 0xFF)};
  }
  return map;
}

// giflib on whole frames, or on the rectangle that changed from the frame before.
void giflib_run(benchmark::State& state, bool rectangles) {
  const Pictures& p = pictures();
  if (p.frames.empty()) return state.SkipWithError("no pictures");
  ColorMapObject* map = giflib_map(p);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, giflib_count, &error);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 640, 480, 8, 0, map);
    const uint8_t* before = nullptr;
    for (const auto& picture : p.scaled) {
      int x0 = 0, y0 = 0, x1 = 640, y1 = 480;
      if (rectangles && before) {
        x0 = 640, y0 = 480, x1 = 0, y1 = 0;
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x)
            if (picture[y * 640 + x] != before[y * 640 + x]) {
              if (x < x0) x0 = x;
              if (x >= x1) x1 = x + 1;
              if (y < y0) y0 = y;
              y1 = y + 1;
            }
        if (x1 <= x0) x0 = y0 = 0, x1 = y1 = 1;
      }
      EGifPutImageDesc(gif, x0, y0, x1 - x0, y1 - y0, false, nullptr);
      for (int y = y0; y < y1; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(picture.data() + y * 640 + x0), x1 - x0);
      before = picture.data();
    }
    EGifCloseFile(gif, &error);
  }
  GifFreeMapObject(map);
  report(state, p.frames.size(), bytes);
}

void BM_GifEncoder_giflib(benchmark::State& state) { giflib_run(state, false); }
void BM_GifEncoder_giflib_rect(benchmark::State& state) { giflib_run(state, true); }

// Bytes of giflib's GIF of whole 640x400 frames, one for every picture that differs from the
// one before, as the hosts wrote before our writer.
size_t old_writer_bytes(const Pictures& p) {
  ColorMapObject* map = giflib_map(p);
  size_t bytes = 0;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, giflib_count, &error);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 640, 400, 8, 0, map);
  std::vector<uint8_t> row(640);
  const ScanFrame* before = nullptr;
  for (const auto& frame : p.frames) {
    if (before && memcmp(before->index, frame->index, 320 * 400) == 0) continue;
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = 1;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, 640, 400, false, nullptr);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 320; ++x) row[2 * x] = row[2 * x + 1] = frame->index[y * 320 + x];
      EGifPutLine(gif, row.data(), 640);
    }
    before = frame.get();
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

size_t our_bytes(const Pictures& p, GifScale scale, int fps, bool with_text = false) {
  GifSettings settings;
  settings.scale = scale;
  settings.fps = fps;
  settings.with_text = with_text;
  std::string path = "/tmp/polydemo-gif-bench-size.gif";
  GifWriter writer;
  std::string error;
  if (!gif_open(&writer, path.c_str(), &settings, &error)) return 0;
  const ScanFrame* before = nullptr;
  for (const auto& frame : p.frames) {
    bool same = before && memcmp(before->index, frame->index, 320 * 400) == 0;
    gif_add_frame(&writer, frame.get(), same);
    before = frame.get();
  }
  gif_close(&writer, gif_dots_after(p.frames.size(), 0), &error);
  struct stat st;
  size_t bytes = stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  unlink(path.c_str());
  return bytes;
}

// What changes between the pictures a GIF of fps frames a second shows (the retrace on show at
// each tick): the changed rectangles' pixels and the changed pixels among them, as scanned out.
struct Changes {
  double rect_pixels = 0, changed_pixels = 0, picture_pixels = 0;
};

Changes sampled_changes(const Pictures& p, int fps) {
  Changes c;
  const ScanFrame* before = nullptr;
  for (int64_t tick = 0;; ++tick) {
    const size_t r = static_cast<size_t>(tick * DISPLAY_DOT_CLOCK_HZ /
                                         (static_cast<int64_t>(DISPLAY_FRAME_DOTS) * fps));
    if (r >= p.frames.size()) break;
    const ScanFrame* frame = p.frames[r].get();
    c.picture_pixels += 320 * 400;
    if (before) {
      const ChangedRect rect = changed_rect(frame->index, before->index, 320, 400);
      c.rect_pixels += static_cast<double>(rect.width) * rect.height;
      for (int i = 0; i < 320 * 400; ++i) c.changed_pixels += frame->index[i] != before->index[i];
    }
    before = frame;
  }
  return c;
}

void BM_GifSize_one_axis(benchmark::State& state) {
  static Pictures p;
  if (p.frames.empty()) p = load_pictures("at 150 tap 6\\nat 300 down e\\nat 10150 tap esc\\n");
  if (p.frames.empty()) return state.SkipWithError("no pictures");
  size_t old_bytes = 0, ours = 0, native = 0, wide = 0;
  for (auto _ : state) {
    old_bytes = old_writer_bytes(p);
    ours = our_bytes(p, GIF_SCALE_4X3, GIF_FPS_DEFAULT);
    native = our_bytes(p, GIF_SCALE_NATIVE, GIF_FPS_DEFAULT);
    wide = our_bytes(p, GIF_SCALE_NATIVE, GIF_FPS_DEFAULT, true);
  }
  const Changes changes = sampled_changes(p, GIF_FPS_DEFAULT);
  state.counters["rect_share"] = changes.rect_pixels / changes.picture_pixels;
  state.counters["changed_share"] = changes.changed_pixels / changes.rect_pixels;
  state.counters["bits_per_changed_px"] = 8.0 * static_cast<double>(ours) / changes.changed_pixels;
  state.counters["native_bits_per_changed_px"] =
      8.0 * static_cast<double>(native) / changes.changed_pixels;
  state.counters["wide_bits_per_changed_px"] =
      8.0 * static_cast<double>(wide) / changes.changed_pixels;
  // The pictures' time: one a retrace.
  double seconds = static_cast<double>(p.frames.size()) * DISPLAY_FRAME_DOTS / DISPLAY_DOT_CLOCK_HZ;
  state.counters["old_kib_per_s"] = static_cast<double>(old_bytes) / 1024 / seconds;
  state.counters["kib_per_s"] = static_cast<double>(ours) / 1024 / seconds;
  state.counters["native_kib_per_s"] = static_cast<double>(native) / 1024 / seconds;
  state.counters["wide_kib_per_s"] = static_cast<double>(wide) / 1024 / seconds;
  state.counters["ratio"] = static_cast<double>(ours) / static_cast<double>(old_bytes);
  state.counters["native_ratio"] = static_cast<double>(native) / static_cast<double>(old_bytes);
}

BENCHMARK(BM_GifSize_one_axis)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GifEncoder_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncoder_cgif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncoder_giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncoder_giflib_rect)->Unit(benchmark::kMillisecond);

}  // namespace
