// Animated GIF output for every host (gif_writer.h).
#include "host/common/gif_writer.h"

#include <cstring>

#include "host/common/changed_rect.h"
#include "host/common/gif_lzw.h"

namespace {

const int64_t FRAME_DOTS = DISPLAY_FRAME_DOTS;  // 359,200
const int64_t DOT_HZ = DISPLAY_DOT_CLOCK_HZ;    // 25,175,000
const size_t MAX_PIXELS = static_cast<size_t>(SCAN_MAX_WIDTH) * SCAN_MAX_HEIGHT;
const size_t GIF_MAX_PIXELS = 640 * 480;
// The widest colour numbers of a frame's small table of the colours it uses (write_candidate):
// a table of 2^6 colours costs 192 bytes, well below what its narrower codes save.
const int SMALL_TABLE_MAX_BITS = 6;
// Frames before the first graphics one wait in memory for the global table up to this much;
// beyond it the screen is written with the palette on show.
const size_t EARLY_LIMIT = 8u << 20;

// Pixel-aspect bytes: (byte + 15) / 64 is a pixel's width over its height. A 320x400 picture
// shown at 4:3 has pixels 5/3 as wide as high (byte 92 gives 1.672); a 640x400 one 5/6 (38
// gives 0.828).
const uint8_t ASPECT_320X400 = 92;
const uint8_t ASPECT_640X400 = 38;

void put16(std::vector<uint8_t>* out, int value) {
  out->push_back(static_cast<uint8_t>(value & 0xFF));
  out->push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// The table size's exponent: the smallest 2^(bits) >= size, bits 1..8.
int table_bits(int size) {
  int bits = 1;
  while ((1 << bits) < size) ++bits;
  return bits;
}

void put_table(std::vector<uint8_t>* out, const uint32_t* palette, int size) {
  int entries = 1 << table_bits(size);
  for (int i = 0; i < entries; ++i) {
    uint32_t c = i < size ? palette[i] : 0;
    out->push_back(static_cast<uint8_t>(c & 0xFF));
    out->push_back(static_cast<uint8_t>(c >> 8 & 0xFF));
    out->push_back(static_cast<uint8_t>(c >> 16 & 0xFF));
  }
}

void stop_workers(GifWriter* w);

// Stops the writer for good: nothing is left under the GIF's name or a temporary one.
bool give_up(GifWriter* w, const std::string& why) {
  if (!w->failed) {
    w->failed = true;
    w->error = why;
  }
  output_discard(&w->out);
  stop_workers(w);
  return false;
}

// Bytes that are final: into the file, or, before the screen is written, into the early
// bytes.
bool emit(GifWriter* w, const std::vector<uint8_t>& bytes) {
  if (!w->header_written) {
    w->early.insert(w->early.end(), bytes.begin(), bytes.end());
    return true;
  }
  output_write(&w->out, bytes.data(), bytes.size());
  if (w->out.write_errno)
    return give_up(w, "cannot write " + w->path + ": " + strerror(w->out.write_errno));
  return true;
}

// The screen descriptor, the global table, the loop for ever, then the early frames.
bool write_header(GifWriter* w, const uint32_t* palette, int size) {
  w->global_size = size;
  memcpy(w->global_palette, palette, sizeof(uint32_t) * static_cast<size_t>(size));
  std::vector<uint8_t> head;
  head.reserve(13 + 3 * 256 + 19);  // the screen descriptor, the largest table, the loop
  const char* signature = "GIF89a";
  head.insert(head.end(), signature, signature + 6);
  put16(&head, w->width);
  put16(&head, w->height);
  head.push_back(static_cast<uint8_t>(0x80 | 0x70 | (table_bits(size) - 1)));
  head.push_back(0);  // background colour
  head.push_back(w->settings.scale == GIF_SCALE_4X3 ? 0
                 : w->width == 320                 ? ASPECT_320X400
                                                   : ASPECT_640X400);
  put_table(&head, palette, size);
  static const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                                 '2', '.', '0', 3, 1, 0, 0, 0};
  head.insert(head.end(), loop, loop + sizeof loop);
  w->header_written = true;
  if (!emit(w, head) || !emit(w, w->early)) return false;
  w->early.clear();
  w->early.shrink_to_fit();
  return true;
}

// A graphic control extension: do not dispose, the delay, and the transparent colour or -1.
void put_control(std::vector<uint8_t>* out, int delay, int transparent) {
  out->push_back(0x21);
  out->push_back(0xF9);
  out->push_back(4);
  out->push_back(static_cast<uint8_t>(1 << 2 | (transparent >= 0 ? 1 : 0)));
  put16(out, delay);
  out->push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
  out->push_back(0);
}
const size_t DELAY_AT = 4;  // the delay's offset in a frame's bytes

// A frame becomes final with the delay that brings the GIF to end_cs; a delay beyond one
// frame's is continued by frames of one transparent pixel.
bool release_frame(GifWriter* w, GifFrame* frame, int64_t end_cs) {
  int64_t delay = end_cs - frame->start_cs;
  int first = delay > GIF_MAX_DELAY_CS ? GIF_MAX_DELAY_CS : static_cast<int>(delay);
  frame->bytes[DELAY_AT] = static_cast<uint8_t>(first & 0xFF);
  frame->bytes[DELAY_AT + 1] = static_cast<uint8_t>(first >> 8);
  if (!emit(w, frame->bytes)) return false;
  ++w->frames_written;
  w->written_cs += first;
  delay -= first;
  while (delay > 0) {
    int part = delay > GIF_MAX_DELAY_CS ? GIF_MAX_DELAY_CS : static_cast<int>(delay);
    std::vector<uint8_t>& bytes = w->filler;
    bytes.clear();
    put_control(&bytes, part, 0);
    // One pixel of colour 0 (the transparent one): codes clear, 0, end in 3 bits.
    static const uint8_t pixel[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    bytes.insert(bytes.end(), pixel, pixel + sizeof pixel);
    if (!emit(w, bytes)) return false;
    ++w->frames_written;
    w->written_cs += part;
    delay -= part;
  }
  return true;
}

// Stops the workers (their frames are then dropped) and forgets the frames made.
void stop_workers(GifWriter* w) {
  gif_workers_stop(w->workers);
  w->workers = nullptr;
  w->queued = 0;
}

GifFrame* frame_at(GifWriter* w, size_t k) {
  return &w->frames[(w->oldest + k) % w->frames.size()];
}

bool frame_done(GifWriter* w, const GifFrame* frame, bool wait) {
  if (!w->workers) return true;
  if (wait) {
    gif_workers_wait(w->workers, &frame->job);
    return true;
  }
  return gif_workers_done(w->workers, &frame->job);
}

// Writes out the oldest frames that are compressed, each ending where the next starts: all
// but the newest one, which waits for its end (with wait, waiting for each to be compressed;
// without, stopping at the first that is not). Before the screen is written every one is
// waited for, so that the early bytes grow as they do without workers.
bool release_done(GifWriter* w, bool wait) {
  if (!w->header_written) wait = true;
  while (w->queued >= 2) {
    GifFrame* frame = frame_at(w, 0);
    if (!frame_done(w, frame, wait)) return true;
    if (!release_frame(w, frame, frame_at(w, 1)->start_cs)) return false;
    w->oldest = (w->oldest + 1) % w->frames.size();
    --w->queued;
  }
  return true;
}

// Hundredths of a second, rounded to nearest, of tick k and of a time in dots.
int64_t tick_cs(const GifWriter* w, int64_t k) {
  return (2 * k * w->tick_num * 100 + w->tick_den * DOT_HZ) / (2 * w->tick_den * DOT_HZ);
}
int64_t dots_cs(int64_t dots) { return (2 * dots * 100 + DOT_HZ) / (2 * DOT_HZ); }
// The first tick at or after retrace r (counted as the writer counts).
int64_t tick_at_or_after(const GifWriter* w, int64_t r) {
  int64_t num = r * FRAME_DOTS * w->tick_den;
  return (num + w->tick_num - 1) / w->tick_num;
}

// The first GIF row that shows source row s, and the end of the GIF rows that show source
// rows [.., s_end).
int gif_row(const GifWriter* w, int s, int src_height) {
  return w->height == src_height ? s : s / 5 * 6 + s % 5;
}
int gif_row_end(const GifWriter* w, int s_end, int src_height) {
  if (w->height == src_height) return s_end;
  int last = s_end - 1;
  return gif_row(w, last, src_height) + (last % 5 == 4 ? 2 : 1);
}

// A source row of n colour numbers at the GIF's width (each column xr times, 1 or 2), through
// number. The loops are made for each case: one loop deciding per pixel took a third of a
// frame's making before LZW.
void number_row(uint8_t* to, const uint8_t* a, int n, const uint8_t* number, int xr) {
  if (xr == 1) {
    for (int x = 0; x < n; ++x) to[x] = number[a[x]];
    return;
  }
  for (int x = 0; x < n; ++x) {
    const uint16_t v = static_cast<uint16_t>(number[a[x]] * 0x0101);
    memcpy(to + 2 * x, &v, 2);
  }
}
// The same with the pixels unchanged from b (the canvas's row) as the transparent number:
// unchanged colour numbers, or with palette (the row's own; nullptr when it is the canvas's)
// unchanged colours.
void transparent_row(uint8_t* to, const uint8_t* a, const uint8_t* b, int n,
                     const uint8_t* number, uint8_t transparent, const uint32_t* palette,
                     const uint32_t* canvas_palette, int xr) {
  for (int x = 0; x < n; ++x) {
    const bool same = palette ? palette[a[x]] == canvas_palette[b[x]] : a[x] == b[x];
    const uint8_t v = same ? transparent : number[a[x]];
    if (xr == 1) {
      to[x] = v;
    } else {
      to[2 * x] = v;
      to[2 * x + 1] = v;
    }
  }
}

// Makes a frame's bytes from what write_candidate decided (frame->in): its colour table, its
// rectangle's rows at the GIF's size and their LZW data. On the caller's thread, or on a
// worker's with the frame's own copies of the rectangle and the palettes.
void make_frame(GifFrame* frame, GifLzw* lzw) {
  const GifFrameInput& in = frame->in;
  const int sw = in.x1 - in.x0;  // the source rectangle's width
  auto row_of = [&](const uint8_t* base, int y) {
    return base + static_cast<size_t>(y - in.y0) * in.stride;
  };
  // The colours the rectangle uses. A rectangle of few colours gets a small table of its own,
  // its colour numbers renumbered in the order of the palette: LZW's codes start one bit wider
  // than the table's colour numbers and its table has room for more strings before it is
  // cleared. On the turning cube a rectangle has 17 to 64 colours; 5 or 6 bits instead of 8
  // make the GIF about 1.5% smaller, its table of 32 or 64 colours counted. (Keeping a full
  // string table instead of clearing it, while its ratio holds, made the GIF larger there: the
  // strings of a turning texture go stale within a frame.)
  bool used[256] = {};
  for (int y = in.y0; y < in.y1; ++y) {
    const uint8_t* a = row_of(in.picture, y);
    for (int x = 0; x < sw; ++x) used[a[x]] = true;
  }
  int used_count = 0;
  for (int i = 0; i < 256; ++i) used_count += used[i];

  // A colour number the rectangle does not use stands for "unchanged", where that makes the
  // codes fewer: LZW's output grows with the changes of colour along the rows, so the
  // rectangle is made transparent only when that has fewer of them (on a turning textured
  // cube, where almost every pixel changes, it has more).
  bool want_transparent = false;
  if (in.canvas) {
    // Every fourth row tells well enough.
    int64_t opaque_changes = 0, transparent_changes = 0;
    for (int y = in.y0; y < in.y1; y += 4) {
      const uint8_t* a = row_of(in.picture, y);
      const uint8_t* b = row_of(in.canvas, y);
      int last_opaque = -1, last_transparent = -1;
      for (int x = 0; x < sw; ++x) {
        int v = a[x];
        bool same = in.same_palette ? v == b[x] : in.palette[v] == in.canvas_palette[b[x]];
        int t = same ? 256 : v;
        opaque_changes += v != last_opaque;
        transparent_changes += t != last_transparent;
        last_opaque = v;
        last_transparent = t;
      }
    }
    want_transparent = transparent_changes < opaque_changes;
  }

  // The table the frame's numbers refer to: the global or the frame's palette, or a small one
  // of the colours used (and one more for "unchanged").
  const int table_size = in.table_size;
  const int needed = used_count + (want_transparent ? 1 : 0);
  const int small_bits = table_bits(needed < 4 ? 4 : needed);
  const bool small = (1 << small_bits) < table_size && small_bits <= SMALL_TABLE_MAX_BITS;
  uint8_t number[256];
  uint32_t small_palette[256];
  int transparent = -1;
  if (small) {
    int n = 0;
    for (int i = 0; i < 256; ++i)
      if (used[i]) {
        number[i] = static_cast<uint8_t>(n);
        small_palette[n++] = in.palette[i];
      }
    if (want_transparent) {
      transparent = n;
      small_palette[n++] = 0xFF000000u;
    }
    while (n < (1 << small_bits)) small_palette[n++] = 0xFF000000u;
  } else {
    for (int i = 0; i < 256; ++i) number[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < table_size && want_transparent && transparent < 0; ++i)
      if (!used[i]) transparent = i;
  }

  // The rectangle at the GIF's size.
  const int xr = in.xr;
  const int gx0 = in.x0 * xr, gx1 = in.x1 * xr;
  const int gy0 = in.gy0, gy1 = in.gy1;
  const int gw = gx1 - gx0, gh = gy1 - gy0;
  uint8_t* out = frame->rect.get();
  // One source row made once, then copied for a repeated GIF row.
  int previous_src = -1;
  const uint8_t* previous_row = nullptr;
  for (int gy = gy0; gy < gy1; ++gy) {
    int sy = !in.rows_repeated ? gy : (gy / 6) * 5 + (gy % 6 < 5 ? gy % 6 : 4);
    uint8_t* to = out + static_cast<size_t>(gy - gy0) * gw;
    if (sy == previous_src) {
      memcpy(to, previous_row, static_cast<size_t>(gw));
      continue;
    }
    if (transparent < 0)
      number_row(to, row_of(in.picture, sy), sw, number, xr);
    else
      transparent_row(to, row_of(in.picture, sy), row_of(in.canvas, sy), sw, number,
                      static_cast<uint8_t>(transparent),
                      in.same_palette ? nullptr : in.palette, in.canvas_palette, xr);
    previous_src = sy;
    previous_row = to;
  }

  std::vector<uint8_t>& bytes = frame->bytes;
  bytes.clear();
  put_control(&bytes, 0, transparent);
  bytes.push_back(0x2C);
  put16(&bytes, gx0);
  put16(&bytes, gy0);
  put16(&bytes, gw);
  put16(&bytes, gh);
  if (small) {
    bytes.push_back(static_cast<uint8_t>(0x80 | (small_bits - 1)));
    put_table(&bytes, small_palette, 1 << small_bits);
  } else if (in.local) {
    bytes.push_back(static_cast<uint8_t>(0x80 | (table_bits(in.palette_size) - 1)));
    put_table(&bytes, in.palette, in.palette_size);
  } else {
    bytes.push_back(0);
  }
  int min_code = small ? small_bits : table_bits(table_size);
  if (min_code < 2) min_code = 2;
  gif_lzw_encode(lzw, out, static_cast<size_t>(gw) * gh, min_code, &bytes);
}

void make_frame_job(void* frame, GifLzw* lzw) { make_frame(static_cast<GifFrame*>(frame), lzw); }

// Makes the candidate the next frame, starting at start_cs, drawn over the canvas: its bytes
// are made, and it is compressed now or handed to the workers. Nothing is made when nothing
// visible changed (the frame before then lasts longer).
bool write_candidate(GifWriter* w, int64_t start_cs) {
  GifPicture* p = w->candidate;
  GifPicture* c = w->canvas;
  const int sw = p->width, sh = p->height;
  const bool same_shape = w->have_canvas && c->width == sw && c->height == sh &&
                          c->text_mode == p->text_mode;
  const bool same_palette =
      same_shape && c->palette_size == p->palette_size &&
      memcmp(c->palette, p->palette, sizeof(uint32_t) * static_cast<size_t>(p->palette_size)) ==
          0;
  // The changed rectangle in source pixels, [x0, x1) x [y0, y1).
  int x0 = 0, y0 = 0, x1 = sw, y1 = sh;
  if (same_shape) {
    x0 = sw;
    y0 = sh;
    x1 = y1 = 0;
    if (same_palette) {
      const ChangedRect changed = changed_rect(p->index.get(), c->index.get(), sw, sh);
      if (changed.width > 0) {
        x0 = changed.x;
        y0 = changed.y;
        x1 = changed.x + changed.width;
        y1 = changed.y + changed.height;
      }
    } else {
      // Another palette: what changed is a pixel's colour, whatever its number.
      for (int y = 0; y < sh; ++y) {
        const uint8_t* a = p->index.get() + static_cast<size_t>(y) * sw;
        const uint8_t* b = c->index.get() + static_cast<size_t>(y) * sw;
        int first = -1, last = -1;
        for (int x = 0; x < sw; ++x) {
          if (p->palette[a[x]] != c->palette[b[x]]) {
            if (first < 0) first = x;
            last = x;
          }
        }
        if (first < 0) continue;
        if (y < y0) y0 = y;
        y1 = y + 1;
        if (first < x0) x0 = first;
        if (last + 1 > x1) x1 = last + 1;
      }
    }
    if (x1 <= x0) {
      w->have_candidate = false;
      return true;
    }
  }
  if (!w->header_written && !p->text_mode) {
    if (!write_header(w, p->palette, p->palette_size)) return false;
  }
  const bool local =
      !w->header_written || p->palette_size != w->global_size ||
      memcmp(p->palette, w->global_palette,
             sizeof(uint32_t) * static_cast<size_t>(p->palette_size)) != 0;
  const int table_size = 1 << table_bits(local ? p->palette_size : w->global_size);

  // A frame of the ring: the oldest is written out first when every one is taken.
  if (w->queued == w->frames.size() && !release_done(w, true)) return false;
  GifFrame* frame = frame_at(w, w->queued);
  GifFrameInput& in = frame->in;
  in.x0 = x0;
  in.x1 = x1;
  in.y0 = y0;
  in.y1 = y1;
  in.xr = w->width / sw;
  in.gy0 = gif_row(w, y0, sh);
  in.gy1 = gif_row_end(w, y1, sh);
  in.rows_repeated = w->height != sh;
  in.same_palette = same_palette;
  in.local = local;
  in.table_size = table_size;
  in.palette_size = p->palette_size;
  const bool under = same_shape && w->settings.transparency;
  const size_t first = static_cast<size_t>(y0) * sw + static_cast<size_t>(x0);
  if (w->workers) {
    // The worker's own copies: the pictures change before it is done.
    const size_t width = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
      const size_t from = static_cast<size_t>(y) * sw + static_cast<size_t>(x0);
      const size_t to = static_cast<size_t>(y - y0) * width;
      memcpy(frame->picture.get() + to, p->index.get() + from, width);
      if (under) memcpy(frame->canvas.get() + to, c->index.get() + from, width);
    }
    memcpy(frame->palette, p->palette, sizeof frame->palette);
    memcpy(frame->canvas_palette, c->palette, sizeof frame->canvas_palette);
    in.picture = frame->picture.get();
    in.canvas = under ? frame->canvas.get() : nullptr;
    in.stride = width;
    in.palette = frame->palette;
    in.canvas_palette = frame->canvas_palette;
  } else {
    in.picture = p->index.get() + first;
    in.canvas = under ? c->index.get() + first : nullptr;
    in.stride = static_cast<size_t>(sw);
    in.palette = p->palette;
    in.canvas_palette = c->palette;
  }
  frame->start_cs = start_cs;
  if (w->workers) {
    frame->job.run = make_frame_job;
    frame->job.context = frame;
    gif_workers_submit(w->workers, &frame->job);
  } else {
    make_frame(frame, w->lzw);
  }
  ++w->queued;
  // The canvas is now the candidate; its buffer takes the next candidate.
  w->canvas = p;
  w->candidate = c;
  w->have_canvas = true;
  w->have_candidate = false;
  return true;
}

// The candidate was on show at its tick: it becomes a frame starting there, and the frame
// before ends there.
bool confirm_candidate(GifWriter* w) {
  if (!w->have_candidate) return true;
  if (!write_candidate(w, tick_cs(w, w->candidate_tick))) return false;
  return release_done(w, false);
}

}  // namespace

bool gif_fps_valid(int fps) {
  return (fps >= 1 && fps <= GIF_FPS_MAX_SAMPLED) || fps == GIF_FPS_RETRACES;
}

int64_t gif_dots_after(uint64_t number, int64_t ns_after) {
  return static_cast<int64_t>(number) * FRAME_DOTS + ns_after * (DOT_HZ / 1000) / 1000000;
}

bool gif_open(GifWriter* w, const char* path, const GifSettings* settings, std::string* error) {
  w->settings = *settings;
  w->path = path;
  w->failed = false;
  w->error.clear();
  if (!gif_fps_valid(settings->fps)) {
    w->failed = true;
    w->error = "cannot write " + w->path + ": no such GIF frame rate";
    if (error) *error = w->error;
    return false;
  }
  if (settings->fps == GIF_FPS_RETRACES) {
    w->tick_num = FRAME_DOTS;
    w->tick_den = 1;
  } else {
    w->tick_num = DOT_HZ;
    w->tick_den = settings->fps;
  }
  if (settings->scale == GIF_SCALE_4X3) {
    w->width = 640;
    w->height = 480;
  } else {
    w->width = settings->with_text ? 640 : 320;
    w->height = 400;
  }
  w->have_first = w->in_gap = false;
  w->skipped = w->gap_start = w->first_number = 0;
  w->have_candidate = w->have_canvas = false;
  w->header_written = false;
  w->early.clear();
  w->global_size = 0;
  w->written_cs = w->total_cs = 0;
  w->frames_written = 0;
  for (GifPicture& p : w->pictures) p.index = zeroed_buffer<uint8_t>(MAX_PIXELS);
  w->candidate = &w->pictures[0];
  w->canvas = &w->pictures[1];
  // The ring of frames: two without workers (the frame held back and the next), with them
  // two for each, so that each has one to compress while the caller makes the next.
  stop_workers(w);
  const int workers = settings->workers < 0 ? 0 : settings->workers;
  const size_t ring = 2 + 2 * static_cast<size_t>(workers);
  if (workers > 0) w->workers = gif_workers_start(workers, static_cast<int>(ring));
  w->frames.resize(w->workers ? ring : 2);
  w->oldest = w->queued = 0;
  for (GifFrame& frame : w->frames) {
    frame.rect = zeroed_buffer<uint8_t>(GIF_MAX_PIXELS);
    if (w->workers) {
      frame.picture = zeroed_buffer<uint8_t>(MAX_PIXELS);
      frame.canvas = zeroed_buffer<uint8_t>(MAX_PIXELS);
    }
    // A frame's bytes: its table and codes of at most 12 bits a pixel, with block lengths.
    frame.bytes.clear();
    frame.bytes.reserve(GIF_MAX_PIXELS * 2);
  }
  w->filler.reserve(64);
  if (!w->workers) {
    if (!w->lzw) w->lzw = new GifLzw;
    gif_lzw_init(w->lzw);
  }
  if (!output_open(&w->out, path, error)) {
    stop_workers(w);
    w->failed = true;
    if (error) w->error = *error;
    return false;
  }
  return true;
}

bool gif_add_frame(GifWriter* w, const ScanFrame* frame, bool same_as_before) {
  if (w->failed || !w->out.file) return false;
  if (frame->text_mode && !w->settings.with_text) {
    if (w->have_first && !w->in_gap) {
      w->in_gap = true;
      w->gap_start = frame->number;
    }
    return true;
  }
  if (frame->width <= 0 || frame->height <= 0 || frame->width > SCAN_MAX_WIDTH ||
      frame->height > SCAN_MAX_HEIGHT || w->width % frame->width != 0 ||
      frame->palette_size <= 0 || frame->palette_size > 256)
    return true;  // no picture a GIF of this size holds
  if (!w->have_first) {
    w->have_first = true;
    w->first_number = frame->number;
  }
  if (frame->number < w->first_number) return true;
  if (w->in_gap) {
    w->skipped += frame->number - w->gap_start;
    w->in_gap = false;
  } else if (same_as_before && w->have_candidate) {
    return true;
  }
  const int64_t r = static_cast<int64_t>(frame->number - w->first_number - w->skipped);
  const int64_t tick = tick_at_or_after(w, r);
  if (w->have_candidate && tick > w->candidate_tick && !confirm_candidate(w)) return false;
  if (w->have_candidate && tick > w->candidate_tick) w->have_candidate = false;
  // The candidate is now this picture (one shown from the same tick on replaces it).
  GifPicture* p = w->candidate;
  p->width = frame->width;
  p->height = frame->height;
  p->text_mode = frame->text_mode;
  p->palette_size = frame->palette_size;
  memcpy(p->palette, frame->palette, sizeof(uint32_t) * static_cast<size_t>(frame->palette_size));
  memcpy(p->index.get(), frame->index,
         static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height));
  w->have_candidate = true;
  w->candidate_tick = tick;
  if (!w->header_written && w->early.size() > EARLY_LIMIT &&
      !write_header(w, p->palette, p->palette_size))
    return false;
  return true;
}

bool gif_needs_picture(const GifWriter* w, uint64_t number) {
  if (w->failed || !w->out.file) return false;
  if (!w->have_first || w->in_gap || number < w->first_number + w->skipped) return true;
  const int64_t r = static_cast<int64_t>(number - w->first_number - w->skipped);
  return tick_at_or_after(w, r + 1) > tick_at_or_after(w, r);
}

bool gif_close(GifWriter* w, int64_t end_dots, std::string* error) {
  if (!w->failed && w->out.file) {
    int64_t end = 0;
    if (w->have_first) {
      uint64_t stop = w->in_gap ? w->gap_start : 0;
      end = w->in_gap ? static_cast<int64_t>(stop - w->first_number - w->skipped) * FRAME_DOTS
                      : end_dots - static_cast<int64_t>(w->first_number + w->skipped) *
                                       FRAME_DOTS;
    }
    // The candidate is a frame if the run lasted past its tick.
    if (w->have_candidate && end * w->tick_den > w->candidate_tick * w->tick_num)
      confirm_candidate(w);
    // Every frame but the last to the file.
    if (!w->failed) release_done(w, true);
    int64_t end_cs = dots_cs(end);
    if (!w->failed && w->queued == 1) {
      GifFrame* held = frame_at(w, 0);
      frame_done(w, held, true);
      int64_t last = end_cs - held->start_cs;
      // A last frame too short for players to honour: it is left out when it would show for
      // no hundredth at all, else it lasts the shortest delay they keep.
      if (w->frames_written > 0 && last <= 0)
        w->queued = 0;
      else if (last < 2)
        end_cs = held->start_cs + 2;
    }
    if (!w->failed && !w->header_written) {
      if (w->canvas && w->have_canvas) {
        write_header(w, w->canvas->palette, w->canvas->palette_size);
      } else {
        const uint32_t black[2] = {0xFF000000u, 0xFF000000u};
        write_header(w, black, 2);
      }
    }
    if (!w->failed && w->queued == 1) release_frame(w, frame_at(w, 0), end_cs);
    w->queued = 0;
    if (!w->failed) {
      const std::vector<uint8_t> trailer = {0x3B};
      emit(w, trailer);
    }
    w->total_cs = w->written_cs;
    if (!w->failed && !output_commit(&w->out, &w->error)) w->failed = true;
  }
  stop_workers(w);
  delete w->lzw;
  w->lzw = nullptr;
  if (w->failed) {
    output_discard(&w->out);
    if (error) *error = w->error;
    return false;
  }
  return true;
}

void gif_abandon(GifWriter* w) {
  output_discard(&w->out);
  stop_workers(w);
  delete w->lzw;
  w->lzw = nullptr;
}
