// Overlays of the frame inspector (inspect_overlay.h).
#include "host/common/inspect_overlay.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs with R in the low byte and alpha forced to 255: rgba(255, 40, 40) is 0xFF2828FF. Channels
// must be 0..255, since nothing masks them and a larger one would spill into its neighbour.
uint32_t rgba(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b) << 16 | 0xFF000000u;
}

// Weights red, green and blue 3:6:1 in integers, so white gives 255 and pure green 153.
int luminance_of(uint32_t c) {
  return (static_cast<int>(c & 0xFF) * 3 + static_cast<int>((c >> 8) & 0xFF) * 6 +
          static_cast<int>((c >> 16) & 0xFF)) / 10;
}

// Rebuilds one pixel's RGBA from its colour number, so the index and the palette entry must both
// be final before the call.
void put_rgba(ScanFrame* frame, int i) {
  const uint32_t c = frame->palette[frame->index[i]];
  uint8_t* p = &frame->rgba[i * 4];
  p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF, p[3] = 0xFF;
}

// Palette entries for the overlay's own colours: unused ones where there are, else the
// nearest existing colour.
struct Pens {
  int index[4];
};

// Smallest squared RGB distance; a negative best_d means nothing compared yet, and a tie keeps the
// lowest entry.
int nearest(const ScanFrame* frame, uint32_t want) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < frame->palette_size; ++i) {
    const uint32_t c = frame->palette[i];
    const long dr = static_cast<long>(c & 0xFF) - (want & 0xFF);
    const long dg = static_cast<long>((c >> 8) & 0xFF) - ((want >> 8) & 0xFF);
    const long db = static_cast<long>((c >> 16) & 0xFF) - ((want >> 16) & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

// Marks the colour numbers in use, then hands out free entries from 255 downwards. Overwriting a
// free entry changes no pixel of the picture. count may be at most 4, the size of Pens.
Pens take_pens(ScanFrame* frame, const uint32_t* colours, int count) {
  bool used[256] = {};
  const int pixels = frame->width * frame->height;
  for (int i = 0; i < pixels; ++i) used[frame->index[i]] = true;
  Pens pens = {};
  int next = 255;
  for (int k = 0; k < count; ++k) {
    while (next >= 0 && used[next]) --next;
    if (next >= 0) {
      frame->palette[next] = colours[k];
      // The step down keeps the next colour from overwriting this entry. Once next reaches -1, the
      // remaining colours fall to nearest.
      pens.index[k] = next--;
    } else {
      pens.index[k] = nearest(frame, colours[k]);
    }
  }
  return pens;
}

// Drops points outside the frame, so callers may draw across its border.
void plot(ScanFrame* frame, int x, int y, int pen) {
  if (x < 0 || y < 0 || x >= frame->width || y >= frame->height) return;
  const int i = y * frame->width + x;
  frame->index[i] = static_cast<uint8_t>(pen);
  put_rgba(frame, i);
}

// The segment clipped to the picture (Liang-Barsky in double), then stepped one pixel at a
// time along its longer axis. Corners may lie anywhere in the int range.
void line(ScanFrame* frame, int ax, int ay, int bx, int by, int pen) {
  // Doubles, because the difference of two far-apart int corners could overflow an int.
  double x0 = ax, y0 = ay, x1 = bx, y1 = by;
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  // One p, q pair per border: left, right, top, bottom. The part of the segment inside a border
  // has p * t <= q. From x = -10 to 10 the left border gives -20 and -10, so t0 becomes 0.5 and
  // drawing starts at x = 0.
  const double q[4] = {x0, frame->width - 1 - x0, y0, frame->height - 1 - y0};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this border: either wholly outside it or not limited by it, and the division
    // below must be skipped.
    if (p[k] == 0) {
      if (q[k] < 0) return;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      if (t > t1) return;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return;
      if (t < t1) t1 = t;
    }
  }
  const double sx = x0 + t0 * dx, sy = y0 + t0 * dy, ex = x0 + t1 * dx, ey = y0 + t1 * dy;
  // Rounding up keeps neighbouring points at most one pixel apart on the longer axis. Having
  // clipped first bounds the steps by the picture's size, however far away the corners lie.
  const int steps = static_cast<int>(std::ceil(std::fmax(std::fabs(ex - sx), std::fabs(ey - sy))));
  for (int i = 0; i <= steps; ++i) {
    const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
    plot(frame, static_cast<int>(std::lround(sx + (ex - sx) * t)),
         static_cast<int>(std::lround(sy + (ey - sy) * t)), pen);
  }
}

void outline(ScanFrame* frame, const InspectCorners& c, int pen) {
  // At most four corners are read; a count of zero or less draws nothing.
  const int n = c.vertex_count < 3 ? c.vertex_count : c.vertex_count > 4 ? 4 : c.vertex_count;
  for (int k = 0; k < n; ++k) {
    const int j = (k + 1) % n;
    line(frame, c.screen_x[k], c.screen_y[k], c.screen_x[j], c.screen_y[j], pen);
  }
}

void draw_overdraw(ScanFrame* frame, const InspectFrame* record) {
  std::vector<uint16_t> counts;
  inspect_overdraw(record, &counts);
  // The colour numbers still refer to the old palette while the loop below converts them, so it is
  // copied before being overwritten.
  uint32_t old_palette[256];
  memcpy(old_palette, frame->palette, sizeof old_palette);
  for (int level = 0; level < 16; ++level)
    for (int lum = 0; lum < 16; ++lum)
      frame->palette[level * 16 + lum] = overdraw_colour(level, lum * 17);
  frame->palette_size = 256;
  // Three writes over luminance 200 become level 3, step 200 >> 4 = 12, entry 3 * 16 + 12 = 60,
  // which the loop above filled with overdraw_colour(3, 204).
  for (int i = 0; i < INSPECT_WIDTH * INSPECT_HEIGHT; ++i) {
    const int level = counts[i] > 15 ? 15 : counts[i];
    const int lum = luminance_of(old_palette[frame->index[i]]) >> 4;
    frame->index[i] = static_cast<uint8_t>(level * 16 + lum);
    put_rgba(frame, i);
  }
}

void draw_outlines(ScanFrame* frame, const InspectFrame* record) {
  const uint32_t colours[4] = {rgba(0, 200, 0), rgba(0, 230, 230), rgba(255, 40, 40),
                               rgba(255, 230, 0)};
  const Pens pens = take_pens(frame, colours, 4);
  // Rows first, so that the rejected polygons' red and yellow lie on top where edges meet.
  for (const InspectRow& r : record->rows)
    outline(frame, r.corners, pens.index[r.near_crossing ? 1 : 0]);
  for (const InspectRejected& r : record->rejected) {
    if (r.reason == REJECT_OBJECT) continue;
    outline(frame, r.corners, pens.index[r.reason == REJECT_BACK_FACE ? 2 : 3]);
  }
}

// A number in the ROM font, centred on (cx, cy), each glyph pixel with a black edge around.
void draw_number(ScanFrame* frame, int number, int cx, int cy, int ink, int edge) {
  const std::string text = std::to_string(number);
  const int width = static_cast<int>(text.size()) * 8;
  const int left = cx - width / 2, top = cy - 4;
  // All the edges go down before any ink, else a digit's black edge could cover ink of the digit
  // beside it.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t c = 0; c < text.size(); ++c) {
      const uint8_t* glyph = machine_font_glyph(text[c]);
      for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          // The high bit of a glyph row is its leftmost pixel.
          if (!(glyph[gy] & (0x80 >> gx))) continue;
          const int x = left + static_cast<int>(c) * 8 + gx, y = top + gy;
          if (pass == 0) {
            for (int ey = -1; ey <= 1; ++ey)
              for (int ex = -1; ex <= 1; ++ex) plot(frame, x + ex, y + ey, edge);
          } else {
            plot(frame, x, y, ink);
          }
        }
    }
}

void draw_order(ScanFrame* frame, const InspectFrame* record) {
  const uint32_t colours[2] = {rgba(255, 255, 255), rgba(0, 0, 0)};
  const Pens pens = take_pens(frame, colours, 2);
  // Each number at the middle of the pixels its row still shows.
  const size_t n = record->rows.size();
  // Later writes replace earlier ones, leaving the row each pixel finally shows, or -1 where
  // nothing was drawn.
  std::vector<int> last(INSPECT_WIDTH * INSPECT_HEIGHT, -1);
  for (const InspectWrite& w : record->writes)
    if (w.x >= 0 && w.y >= 0 && w.x < INSPECT_WIDTH && w.y < INSPECT_HEIGHT)
      last[w.y * INSPECT_WIDTH + w.x] = w.row;
  // Sums of the visible pixels' coordinates; divided by count they give the mean position, which
  // for a partly covered face can lie on another row's pixels.
  std::vector<double> sx(n, 0), sy(n, 0);
  std::vector<long> count(n, 0);
  for (int i = 0; i < INSPECT_WIDTH * INSPECT_HEIGHT; ++i) {
    const int row = last[i];
    if (row < 0 || static_cast<size_t>(row) >= n) continue;
    sx[row] += i % INSPECT_WIDTH, sy[row] += i / INSPECT_WIDTH, ++count[row];
  }
  for (size_t r = 0; r < n; ++r) {
    // A wholly hidden row gets no number, and the division below never sees zero.
    if (count[r] == 0) continue;
    draw_number(frame, static_cast<int>(r), static_cast<int>(sx[r] / count[r]),
                static_cast<int>(sy[r] / count[r]), pens.index[0], pens.index[1]);
  }
}

}  // namespace

// Names match exactly, case included; *kind is untouched on false. name must not be null.
bool parse_overlay(const char* name, OverlayKind* kind) {
  const std::string n = name;
  if (n == "none") *kind = OVERLAY_NONE;
  else if (n == "overdraw") *kind = OVERLAY_OVERDRAW;
  else if (n == "outlines") *kind = OVERLAY_OUTLINES;
  else if (n == "order") *kind = OVERLAY_ORDER;
  else return false;
  return true;
}

// count must not be negative, as it indexes the table directly.
uint32_t overdraw_colour(int count, int luminance) {
  static const int heat[7][3] = {{160, 160, 160}, {40, 90, 255}, {0, 200, 90}, {240, 220, 0},
                                 {255, 140, 0},   {255, 30, 30}, {255, 40, 255}};
  int r, g, b;
  if (count <= 6) {
    r = heat[count][0], g = heat[count][1], b = heat[count][2];
  } else {
    // Beyond six writes: from magenta towards white.
    const int k = count > 15 ? 15 : count;
    // Green rises by 20 a write: 60 at 7 writes, 220 at 15 and beyond.
    r = 255, g = 40 + (k - 6) * 20, b = 255;
  }
  // Black keeps 40% of the heat colour, so the count stays readable over dark parts while brighter
  // ones still show the picture's shading.
  const double scale = 0.4 + 0.6 * luminance / 255.0;
  return rgba(static_cast<int>(r * scale), static_cast<int>(g * scale),
              static_cast<int>(b * scale));
}

void draw_overlay(ScanFrame* frame, const InspectFrame* record, OverlayKind kind) {
  // The overlays loop over and index by the INSPECT_WIDTH and INSPECT_HEIGHT constants, so a frame
  // of another size must not get past here.
  if (frame->text_mode || frame->width != INSPECT_WIDTH || frame->height != INSPECT_HEIGHT) return;
  switch (kind) {
    case OVERLAY_OVERDRAW: draw_overdraw(frame, record); break;
    case OVERLAY_OUTLINES: draw_outlines(frame, record); break;
    case OVERLAY_ORDER: draw_order(frame, record); break;
    case OVERLAY_NONE: break;
  }
}
