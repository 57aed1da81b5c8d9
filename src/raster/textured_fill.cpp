// The textured and shaded triangle fill: the triangle is walked one screen column at a time (a
// column of the planar page lies in one plane), carrying the row, u and v of its two bounding
// edges in single precision; each column is then drawn top to bottom, stepping u and v in 16.16
// fixed point, every texel passed through the shade table at the triangle's one shade. The
// columns of both halves are set up in order and drawn plane by plane. Which rows a column owns,
// the 16.16 steps and what is truncated: raster/CONVENTIONS.md.
//
// Safety of texel and table reads:
// - Texel coordinates wrap: u at the frame's width, v at its height (each taken down to a power
//   of two, so the wrap is a mask), and v further where the row length (1 << texture_shift)
//   differs from the width, so that no index reaches past the frame's texels. The sampling of a
//   triangle whose corners lie within 0..127 x 0..63 never leaves that range (edge values are
//   interpolations truncated toward zero, and a column's fixed-point steps stop short of its
//   bottom end), so for such triangles the wrap changes no pixel.
// - The 16.16 accumulators are 32-bit unsigned and wrap modulo 2^32; the masked texel index
//   depends only on their low bits, so coordinates of any size sample the same texel as exact
//   arithmetic would (up to a step that saturates beyond 32768 texels a row).
// - A shade outside 0..63 is clamped to that range.
// - A missing frame draws nothing.
#include "raster/textured_fill.h"

#include <cstdint>
#include <cstring>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "geometry/vectors.h"
#include "inspect/inspect.h"
#include "raster/fill_arithmetic.h"
#include "raster/texture_source.h"

// The unclipped routine's columns are set up four at a time with SSE2 (every x86-64
// processor has it); elsewhere, or with POLYDEMO_FILL_ONE_COLUMN_AT_A_TIME defined (the tests
// build a copy so, to compare the two), one at a time, with the same results.
#if defined(__SSE2__) && !defined(POLYDEMO_FILL_ONE_COLUMN_AT_A_TIME)
#define FOUR_COLUMNS_AT_ONCE 1
#include <emmintrin.h>
#else
#define FOUR_COLUMNS_AT_ONCE 0
#endif

// Where the processor has a fast bit-extract instruction (x86-64 with BMI2, but for the AMD
// processors before family 19h, which run it as microcode), a column whose u stays in one
// 32-bit word forms its texel index with it; POLYDEMO_FILL_NO_BIT_EXTRACT leaves it out (the
// tests build a copy so, to compare the two).
#if defined(__x86_64__) && !defined(POLYDEMO_FILL_NO_BIT_EXTRACT)
#define BIT_EXTRACT 1
#include <cpuid.h>
#else
#define BIT_EXTRACT 0
#endif

ColumnDrawer column_drawer = draw_texture_column_clipped;

namespace {

bool processor_extracts_bits_fast() {
#if BIT_EXTRACT
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("bmi2")) return false;
  unsigned a, b, c, d;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return false;
  // "AuthenticAMD" and "HygonGenuine", as the vendor words ebx, edx, ecx spell them.
  const bool amd = b == 0x68747541 && d == 0x69746e65 && c == 0x444d4163;
  const bool hygon = b == 0x6f677948 && d == 0x6e65476e && c == 0x656e6975;
  if (!amd && !hygon) return true;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  unsigned family = (a >> 8) & 0xF;
  if (family == 0xF) family += (a >> 20) & 0xFF;
  return family >= 0x19;
#else
  return false;
#endif
}

}  // namespace

bool texel_index_by_bit_extract = processor_extracts_bits_fast();

namespace {

const int FIXED_SHIFT = 16;
const int64_t FIXED_ONE = int64_t{1} << FIXED_SHIFT;
// Texel coordinates are the 16-bit integer parts of the accumulators; rows longer than that
// cannot be addressed.
const int MAX_TEXTURE_SHIFT = 15;
const int64_t MAX_TEXEL_SPAN = FIXED_ONE;

// Where one column reads its texels: the frame, the row length and the wrap masks, and the
// palette index that each texel value becomes at the triangle's shade.
struct TexelSource {
  const uint8_t* texels;
  int shift;
  uint32_t row_length;  // 1 << shift, a multiply where a shift by a variable count is slow
  uint32_t u_mask, v_mask;
  int u_bits;  // u_mask is 2^u_bits - 1
  uint64_t scaled_v_mask;  // v_mask << shift, the mask of v carried times the row length
  // The low 8 bits of the shade table's entries for every texel at the triangle's shade.
  const uint8_t* shaded;
  int shade;  // as given, for the inspector
};

// The largest power of two not above n (n >= 1).
int64_t power_of_two_at_most(int64_t n) {
  int64_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

// The texel source of the current frame; false when there is nothing to read from. The
// largest index it can form is (v_mask << shift) + u_mask <= width * height - 1, inside the
// frame's buffer of width * height + 1 bytes. Its values depend on nothing but the frame's
// address, the texture's size and texture_shift, so those of the last frame looked up serve
// again while all four stay the same.
struct TexelSourceKey {
  const uint8_t* texels;
  int width, height, shift;
};
TexelSourceKey last_key = {nullptr, 0, 0, 0};
TexelSource last_source;

bool find_texel_source(TexelSource* source) {
  const uint8_t* texels = bitmap_frame(&texture, texture.current_frame);
  const int shift = texture_shift;
  if (texels == nullptr) return false;
  if (texels == last_key.texels && texture.width == last_key.width &&
      texture.height == last_key.height && shift == last_key.shift) {
    *source = last_source;
    return true;
  }
  if (texture.width <= 0 || texture.height <= 0 || shift < 0 || shift > MAX_TEXTURE_SHIFT)
    return false;
  const int64_t width = texture.width, height = texture.height;
  const int64_t u_span = power_of_two_at_most(width < MAX_TEXEL_SPAN ? width : MAX_TEXEL_SPAN);
  const int64_t rows_in_buffer = ((width * height - 1 - (u_span - 1)) >> shift) + 1;
  int64_t v_limit = height < rows_in_buffer ? height : rows_in_buffer;
  if (v_limit > MAX_TEXEL_SPAN) v_limit = MAX_TEXEL_SPAN;
  source->texels = texels;
  source->shift = shift;
  source->row_length = uint32_t{1} << shift;
  source->u_mask = static_cast<uint32_t>(u_span - 1);
  source->u_bits = 0;
  while ((int64_t{1} << source->u_bits) < u_span) source->u_bits++;
  source->v_mask = static_cast<uint32_t>(power_of_two_at_most(v_limit) - 1);
  source->scaled_v_mask = static_cast<uint64_t>(source->v_mask) << shift;
  last_key = TexelSourceKey{texels, texture.width, texture.height, shift};
  last_source = *source;
  return true;
}

// The shaded colours of every shade made so far: of[k][t] the low 8 bits of shade_table entry
// (t, k), made while the table stood at version made_at[k] (0: never made). A shade's colours
// are made when a triangle first needs them, then serve every triangle of that shade until the
// table changes (shade_table_version). Making them reads 256 entries a whole table row apart.
struct ShadedColours {
  uint8_t of[SHADE_LEVELS][SHADE_COLOURS];
  uint64_t made_at[SHADE_LEVELS];
};
ShadedColours shaded_colours;

__attribute__((noinline)) void make_shaded(int level) {
  const int32_t* shades = shade_table + level;
  uint8_t* shaded = shaded_colours.of[level];
  // Four entries at a time, all four read before any is written.
  for (int t = 0; t < SHADE_COLOURS; t += 4) {
    const int32_t a = shades[t * SHADE_LEVELS], b = shades[(t + 1) * SHADE_LEVELS],
                  c = shades[(t + 2) * SHADE_LEVELS], d = shades[(t + 3) * SHADE_LEVELS];
    shaded[t] = static_cast<uint8_t>(a);
    shaded[t + 1] = static_cast<uint8_t>(b);
    shaded[t + 2] = static_cast<uint8_t>(c);
    shaded[t + 3] = static_cast<uint8_t>(d);
  }
  shaded_colours.made_at[level] = shade_table_version;
}

// The triangle's shade, clamped to 0..63: its shaded colours, made if the table has changed
// since they were last made.
void set_shade(TexelSource* source, int shade) {
  source->shade = shade;
  const int level = shade < 0 ? 0 : shade > SHADE_LEVELS - 1 ? SHADE_LEVELS - 1 : shade;
  if (shaded_colours.made_at[level] != shade_table_version) make_shaded(level);
  source->shaded = shaded_colours.of[level];
}

// One column's two ends put in order, with its 16.16 start values and steps.
struct ColumnRun {
  int top, bottom;
  int u_top, v_top;
  int64_t du, dv;
};

inline __attribute__((always_inline)) void set_up_run(ColumnRun* run, int y_long, int y_short,
                                                      int u_long, int u_short, int v_long,
                                                      int v_short) {
  // On equal rows the long edge's end is the top.
  int u_bottom, v_bottom;
  if (y_short < y_long) {
    run->top = y_short, run->u_top = u_short, run->v_top = v_short;
    run->bottom = y_long, u_bottom = u_long, v_bottom = v_long;
  } else {
    run->top = y_long, run->u_top = u_long, run->v_top = v_long;
    run->bottom = y_short, u_bottom = u_short, v_bottom = v_short;
  }
  const int64_t rows = static_cast<int64_t>(run->bottom) - run->top + 1;
  // The steps from top to bottom: the differences in 16.16 divided by the number of rows (not
  // of steps).
  quotients_by_rows((static_cast<int64_t>(u_bottom) - run->u_top) * FIXED_ONE,
                    (static_cast<int64_t>(v_bottom) - run->v_top) * FIXED_ONE, rows, &run->du,
                    &run->dv);
}

// The 16.16 value at `rows_down` rows below the top, exact, reduced modulo 2^32.
uint32_t fixed_at(int start, int64_t step, int64_t rows_down) {
  return static_cast<uint32_t>(static_cast<int64_t>(start) * FIXED_ONE + rows_down * step);
}

// One column ready to draw: rows first..last (first <= last) of column x, u and v starting at
// the 16.16 values given and stepping by du and dv a row.
struct PlannedColumn {
  int x, first, last;
  uint32_t u, v, du, dv;
};

// Up to `capacity` columns ready to draw, field by field, so that four consecutive columns set
// up together store each field's four values at once: column i is x[i], first[i], ... .
template <int capacity>
struct PlannedColumns {
  int x[capacity], first[capacity], last[capacity];
  uint32_t u[capacity], v[capacity], du[capacity], dv[capacity];
};

template <int capacity>
inline __attribute__((always_inline)) void put_column(PlannedColumns<capacity>* columns, int i,
                                                      const PlannedColumn* column) {
  columns->x[i] = column->x;
  columns->first[i] = column->first;
  columns->last[i] = column->last;
  columns->u[i] = column->u;
  columns->v[i] = column->v;
  columns->du[i] = column->du;
  columns->dv[i] = column->dv;
}

template <int capacity>
inline __attribute__((always_inline)) PlannedColumn column_at(
    const PlannedColumns<capacity>* columns, int i) {
  return PlannedColumn{columns->x[i],  columns->first[i], columns->last[i], columns->u[i],
                       columns->v[i],  columns->du[i],    columns->dv[i]};
}

// Draws a planned column into the plane the Map Mask enables (the column's own). Each texel is
// shaded as video memory takes it, down one column of one plane; the loop carries no call.
// `reader` holds what every column reads of the source, taken once for a run of columns (a
// byte store may change any object whose address has been taken, so fields read through the
// source would be read again for every column); `recording` is inspect_recording.
struct ColumnReader {
  const uint8_t* texels;
  const uint8_t* shaded;
  uint32_t u_mask;
  int u_bits;
  int shift;
  uint64_t v_mask;  // scaled
  // For the bit extract: the texel index's bits in a word holding v above u (u_mask's from bit
  // 16 up, v_mask's from bit 48 up); 0 where the index is formed with plain arithmetic.
  uint64_t index_bits;
};

#if BIT_EXTRACT
// The bits of `word` that `mask` selects, packed from bit 0 up (PEXT). Written as the
// instruction itself: its intrinsic may only be inlined into code built for BMI2, and the store
// loop it goes into is the machine's, built for every processor.
inline uint64_t extract_bits(uint64_t word, uint64_t mask) {
  uint64_t bits;
  asm("pextq %2, %1, %0" : "=r"(bits) : "r"(word), "rm"(mask));
  return bits;
}
#endif

template <bool recording>
inline __attribute__((always_inline)) void draw_planned_column(const TexelSource* source,
                                                               ColumnReader reader,
                                                               uint8_t* page,
                                                               const PlannedColumn* column) {
  const uint8_t* texels = reader.texels;
  const uint32_t u_mask = reader.u_mask;
  const uint8_t* shaded = reader.shaded;
  if (recording)
    inspect_texture_column(column->x, column->first, column->last, column->u, column->v,
                           column->du, column->dv, texels, source->row_length, u_mask,
                           source->v_mask, shaded, source->shade);
#if BIT_EXTRACT
  // u and v in one word, v above u: a single addition steps both, and one bit extract takes
  // the index's u bits (16 up) and v bits (48 up) as u + v * row length, the row being as long
  // as u's span. Exact while u, as a true integer, stays in 0..2^32-1 down the column: then no
  // carry or borrow of u reaches v. u moves by one step a row, so its two ends tell.
  if (reader.index_bits != 0) {
    const int64_t u_end = static_cast<int64_t>(column->u) +
                          (static_cast<int64_t>(column->last) - column->first) *
                              static_cast<int32_t>(column->du);
    if (u_end >= 0 && u_end <= int64_t{UINT32_MAX}) {
      const uint64_t index_bits = reader.index_bits;
      uint64_t uv = static_cast<uint64_t>(column->v) << 32 | column->u;
      const uint64_t duv = (static_cast<uint64_t>(column->dv) << 32) +
                           static_cast<uint64_t>(static_cast<int32_t>(column->du));
      store_page_column_from(page, column->x, column->first, column->last, [&] {
        const uint64_t texel_index = extract_bits(uv, index_bits);
        uv += duv;
        return shaded[texels[texel_index]];
      });
      return;
    }
  }
#endif
  // v is carried in 64 bits times the row length, so that the texel index needs no multiply:
  // bits 16 + shift and up of the scaled v are bits 16 and up of v (v wraps modulo 2^32, the
  // scaled v modulo 2^64, and the scaled mask keeps no bit from 16 + shift + 16 up, where the
  // two could differ), so ((v >> 16) & v_mask) * row_length is (scaled v >> 16) & scaled mask.
  // u is carried at the top of 64 bits: its low 16 + u_bits bits, all that the masked index
  // depends on, are bits 48 - u_bits and up, and the carries out of them, which the wrap
  // modulo 2^32 would drop anyway, fall out of the word. Its index is then one shift, with no
  // mask. With no bit to keep (a frame one texel wide) u stays 0.
  const int u_bits = reader.u_bits;
  const int u_drop = u_bits > 0 ? 64 - u_bits : 63;
  uint64_t u = u_bits > 0 ? static_cast<uint64_t>(column->u) << (48 - u_bits) : 0;
  const uint64_t du = u_bits > 0 ? static_cast<uint64_t>(column->du) << (48 - u_bits) : 0;
  const int shift = reader.shift;
  const uint64_t v_mask = reader.v_mask;
  uint64_t v = static_cast<uint64_t>(column->v) << shift;
  const uint64_t dv = static_cast<uint64_t>(column->dv) << shift;
  store_page_column_from(page, column->x, column->first, column->last, [&] {
    const uint64_t texel_index = ((v >> FIXED_SHIFT) & v_mask) + (u >> u_drop);
    u += du;
    v += dv;
    return shaded[texels[texel_index]];
  });
}

// Draws planned columns of distinct x plane by plane, one Map Mask write a plane: the columns
// are disjoint, so the order changes no pixel. The plane `end_plane` comes last, and is
// selected even when none of the columns lies in it, so that the Map Mask is left as drawing
// the columns in order would leave it when the column of that plane is the last one set up
// (a column with no row to draw still selects its plane). end_plane < 0: the plane of the last
// planned column, nothing selected when there is none.
// (Flattened: the column's store loop, a template of the machine's, must be inlined here. Made
// once for the inspector's recording and once without it, so that the loop without keeps the
// column's values in registers instead of saving them for the call.)
template <bool recording, int capacity>
__attribute__((flatten)) void draw_columns_by_plane(const TexelSource* source,
                                                    const PlannedColumns<capacity>* columns,
                                                    int count, int end_plane) {
  // The bit extract packs u's bits and then v's, so a row must be as long as u's span.
  const bool extract = texel_index_by_bit_extract && source->u_bits == source->shift;
  const uint64_t index_bits =
      extract ? uint64_t{source->u_mask} << FIXED_SHIFT |
                    uint64_t{source->v_mask} << (32 + FIXED_SHIFT)
              : 0;
  const ColumnReader reader = {source->texels, source->shaded, source->u_mask,
                               source->u_bits, source->shift,  source->scaled_v_mask,
                               index_bits};
  // Columns of consecutive x (none left out for want of rows): a plane's are every fourth.
  const bool consecutive = count > 0 && columns->x[count - 1] - columns->x[0] == count - 1;
  for (int k = 1; k <= 4; k++) {
    const int plane = (end_plane + k) & 3;
    if (consecutive) {
      // Every fourth column from the plane's first one, all in the plane.
      const int start = (plane - columns->x[0]) & 3;
      if (start >= count) {
        if (plane == end_plane) select_column_plane(plane);
        continue;
      }
      select_column_plane(plane);
      uint8_t* const page = page_plane();
      for (int i = start; i < count; i += 4) {
        const PlannedColumn column = column_at(columns, i);
        draw_planned_column<recording>(source, reader, page, &column);
      }
      continue;
    }
    bool selected = false;
    uint8_t* page = nullptr;
    for (int i = 0; i < count; i++) {
      if ((columns->x[i] & 3) != plane) continue;
      if (!selected) {
        select_column_plane(plane);
        page = page_plane();
      }
      selected = true;
      const PlannedColumn column = column_at(columns, i);
      draw_planned_column<recording>(source, reader, page, &column);
    }
    if (plane == end_plane && !selected) select_column_plane(plane);
  }
}

template <int capacity>
void draw_planned_columns(TexelSource* source, const PlannedColumns<capacity>* columns,
                          int count, int end_plane) {
  if (end_plane < 0) {
    if (count == 0) return;
    end_plane = columns->x[count - 1] & 3;
  }
  if (__builtin_expect(inspect_recording, 0))
    draw_columns_by_plane<true>(source, columns, count, end_plane);
  else
    draw_columns_by_plane<false>(source, columns, count, end_plane);
}

// The six running values of one edge and their slopes per column, in single precision.
struct Edge {
  float y, u, v;
  float dy, du, dv;
};

// One corner of the triangle, its texture coordinates already rounded.
struct Corner {
  int x, y, u, v;
};

float slope(int from, int to, double run) {
  return single_slope(static_cast<double>(to) - from, run);
}

void set_slopes(Edge* edge, const Corner* from, const Corner* to) {
  const double run = static_cast<double>(to->x) - from->x;
  edge->dy = slope(from->y, to->y, run);
  edge->du = slope(from->u, to->u, run);
  edge->dv = slope(from->v, to->v, run);
}

void start_at(Edge* edge, const Corner* corner) {
  edge->y = static_cast<float>(corner->y);
  edge->u = static_cast<float>(corner->u);
  edge->v = static_cast<float>(corner->v);
}

// Moves an edge on by a number of columns in one step (the columns left of the screen): each
// value plus columns times its slope, held in double and rounded once to single precision.
void advance(Edge* edge, double columns) {
  edge->y = advanced_by(edge->y, columns, edge->dy);
  edge->u = advanced_by(edge->u, columns, edge->du);
  edge->v = advanced_by(edge->v, columns, edge->dv);
}

void step(Edge* edge) {
  edge->y += edge->dy;
  edge->u += edge->du;
  edge->v += edge->dv;
}

bool row_inside(int y) { return y >= clip_rect.ymin && y <= clip_rect.ymax; }

void swap_corners(Corner* a, Corner* b) {
  const Corner t = *a;
  *a = *b;
  *b = t;
}

// A texture coordinate as the fill takes it: truncate(c + 0.5), so -1 becomes 0.
int rounded_coordinate(int c) { return truncate_to_int(static_cast<double>(c) + 0.5); }

// The column routines' set-up: the column's run in order with its 16.16 start values and
// steps, false when no row of it is drawn.
inline __attribute__((always_inline)) void plan_column(PlannedColumn* column, int x, int y_long, int y_short, int u_long, int u_short,
                 int v_long, int v_short) {
  ColumnRun run;
  set_up_run(&run, y_long, y_short, u_long, u_short, v_long, v_short);
  *column = PlannedColumn{x,
                          run.top,
                          run.bottom,
                          fixed_at(run.u_top, run.du, 0),
                          fixed_at(run.v_top, run.dv, 0),
                          static_cast<uint32_t>(run.du),
                          static_cast<uint32_t>(run.dv)};
}

// last_row: the clipped routine's bottom limit (clipped_last_row).
inline __attribute__((always_inline)) bool plan_column_clipped(PlannedColumn* column, int x,
                                                               int y_long, int y_short,
                                                               int u_long, int u_short,
                                                               int v_long, int v_short,
                                                               int last_row) {
  ColumnRun run;
  set_up_run(&run, y_long, y_short, u_long, u_short, v_long, v_short);
  // Rows above row 0 are skipped by starting u and v that many steps down.
  const int64_t skipped = run.top < 0 ? -static_cast<int64_t>(run.top) : 0;
  const int first = run.top < 0 ? 0 : run.top;
  const int last = run.bottom > last_row ? last_row : run.bottom;
  if (last < first) return false;
  *column = PlannedColumn{x,
                          first,
                          last,
                          fixed_at(run.u_top, run.du, skipped),
                          fixed_at(run.v_top, run.dv, skipped),
                          static_cast<uint32_t>(run.du),
                          static_cast<uint32_t>(run.dv)};
  return true;
}

// The bottom limit of a clipped column: screen_height_f - 1, never below the screen's last row.
int clipped_last_row() {
  const int last_row = truncate_to_int(static_cast<double>(screen_height_f) - 1.0);
  return last_row > SCREEN_HEIGHT - 1 ? SCREEN_HEIGHT - 1 : last_row;
}

#if FOUR_COLUMNS_AT_ONCE
// Four consecutive columns' edge values, lane k of each the value at column x + k, as the walk
// has them: each lane a running value stepped one column at a time.
struct FourColumns {
  __m128 y_long, y_short, u_long, u_short, v_long, v_short;
};

// Lanes value, value + slope, (value + slope) + slope, ...: the values of four consecutive
// columns, each made by the same single additions as stepping column by column makes it.
inline __m128 lanes_from(float value, float slope) {
  const float second = value + slope;
  const float third = second + slope;
  const float fourth = third + slope;
  return _mm_setr_ps(value, second, third, fourth);
}

// Each lane four columns on, by four single additions of the slope, as four steps of one
// column make it (one addition of four times the slope would round differently).
inline __m128 four_on(__m128 lanes, __m128 slope) {
  lanes = _mm_add_ps(lanes, slope);
  lanes = _mm_add_ps(lanes, slope);
  lanes = _mm_add_ps(lanes, slope);
  return _mm_add_ps(lanes, slope);
}

inline __m128i select_lanes(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

// The 16.16 step of four columns: numerator / rows truncated toward zero, for |numerator|
// below 2^31 and rows 1..2^15. Both are exact in double, and the double quotient truncates to
// the integer quotient (exact_quotient), which is what quotients_by_rows gives.
inline __m128i steps_by_rows(__m128i numerator, __m128d rows_low, __m128d rows_high) {
  const __m128d low = _mm_div_pd(_mm_cvtepi32_pd(numerator), rows_low);
  const __m128d high =
      _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(numerator, _MM_SHUFFLE(1, 0, 3, 2))),
                 rows_high);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

// plan_column for the four columns x..x+3 at planned[at..at+3], all four lanes at once; false,
// with nothing planned, unless every truncated value lies in -2^14..2^14-1. In that range
// the differences and rows need no more than 32 bits, |difference| * 2^16 stays below 2^31,
// and no lane meets the out-of-range cases of truncate_float or of the division; a NaN or a
// value beyond the int range truncates to INT_MIN, outside it.
inline __attribute__((always_inline)) bool plan_four_columns(
    PlannedColumns<SCREEN_WIDTH>* planned, int at, int x, const FourColumns* edges) {
  const __m128i y_long = _mm_cvttps_epi32(edges->y_long),
                y_short = _mm_cvttps_epi32(edges->y_short),
                u_long = _mm_cvttps_epi32(edges->u_long),
                u_short = _mm_cvttps_epi32(edges->u_short),
                v_long = _mm_cvttps_epi32(edges->v_long),
                v_short = _mm_cvttps_epi32(edges->v_short);
  // value + 2^14 is below 2^15 (as unsigned) for every value in range: no bit from 15 up is
  // set in any of them, nor in their union.
  const __m128i bias = _mm_set1_epi32(1 << 14);
  const __m128i all = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_add_epi32(y_long, bias), _mm_add_epi32(y_short, bias)),
                   _mm_or_si128(_mm_add_epi32(u_long, bias), _mm_add_epi32(u_short, bias))),
      _mm_or_si128(_mm_add_epi32(v_long, bias), _mm_add_epi32(v_short, bias)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(all, 15), _mm_setzero_si128())) !=
      0xFFFF)
    return false;
  // On equal rows the long edge's end is the top.
  const __m128i short_on_top = _mm_cmplt_epi32(y_short, y_long);
  const __m128i top = select_lanes(short_on_top, y_short, y_long),
                bottom = select_lanes(short_on_top, y_long, y_short),
                u_top = select_lanes(short_on_top, u_short, u_long),
                u_bottom = select_lanes(short_on_top, u_long, u_short),
                v_top = select_lanes(short_on_top, v_short, v_long),
                v_bottom = select_lanes(short_on_top, v_long, v_short);
  const __m128i rows = _mm_add_epi32(_mm_sub_epi32(bottom, top), _mm_set1_epi32(1));
  const __m128d rows_low = _mm_cvtepi32_pd(rows),
                rows_high = _mm_cvtepi32_pd(_mm_shuffle_epi32(rows, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m128i du =
      steps_by_rows(_mm_slli_epi32(_mm_sub_epi32(u_bottom, u_top), FIXED_SHIFT), rows_low,
                    rows_high);
  const __m128i dv =
      steps_by_rows(_mm_slli_epi32(_mm_sub_epi32(v_bottom, v_top), FIXED_SHIFT), rows_low,
                    rows_high);
  const auto put = [at](void* field, __m128i lanes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<int*>(field) + at), lanes);
  };
  put(planned->x, _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
  put(planned->first, top);
  put(planned->last, bottom);
  put(planned->u, _mm_slli_epi32(u_top, FIXED_SHIFT));
  put(planned->v, _mm_slli_epi32(v_top, FIXED_SHIFT));
  put(planned->du, du);
  put(planned->dv, dv);
  return true;
}
#endif

// Columns set up and waiting to be drawn: the triangle's both halves, walked in order into one
// set, are drawn together plane by plane, one Map Mask write a plane for the whole triangle.
// `walked` tells whether any column was walked, `last_walked` the last one's x.
struct TriangleColumns {
  PlannedColumns<SCREEN_WIDTH> planned;
  int count;
  bool walked;
  int last_walked;
};

// Draws the triangle's waiting columns, leaving the plane of the last column walked selected
// as drawing every column in order would (a column walked with no row to draw selects its
// plane too); nothing when no column was walked.
void draw_triangle_columns(TexelSource* source, TriangleColumns* columns) {
  if (columns->walked)
    draw_planned_columns(source, &columns->planned, columns->count, columns->last_walked & 3);
  columns->count = 0;
  columns->walked = false;
}

// Columns first..last through the routine column_drawer names, both edges stepped after each,
// set up in order into `columns`, to be drawn with the rest of the triangle's (or as soon as
// one screen's width of them waits). The unclipped routine's
// columns are set up four at a time where the processor has the vector instructions for it
// (the same results as one at a time: plan_four_columns).
// The loop is made twice, once for each routine, so that neither pays for the other's test.
template <bool clipped>
void walk_columns_through(TexelSource* source, TriangleColumns* columns, int first, int last,
                          Edge* long_edge, Edge* short_edge) {
  const int last_row = clipped ? clipped_last_row() : 0;
  PlannedColumns<SCREEN_WIDTH>& planned = columns->planned;
  int count = columns->count;
  // The edges walked in copies of their own, which the compiler can keep in registers: through
  // the pointers every value would be stored and loaded again for each column, as the drawing
  // called in the loop might change them.
  Edge long_walk = *long_edge, short_walk = *short_edge;
  int x = first;
#if FOUR_COLUMNS_AT_ONCE
  // (Four columns at a time only where they cannot pass the end of the set.)
  if (!clipped && last - first >= 3 && count <= SCREEN_WIDTH - (last - first + 1)) {
    FourColumns edges = {lanes_from(long_walk.y, long_walk.dy),
                         lanes_from(short_walk.y, short_walk.dy),
                         lanes_from(long_walk.u, long_walk.du),
                         lanes_from(short_walk.u, short_walk.du),
                         lanes_from(long_walk.v, long_walk.dv),
                         lanes_from(short_walk.v, short_walk.dv)};
    const __m128 dy_long = _mm_set1_ps(long_walk.dy), dy_short = _mm_set1_ps(short_walk.dy),
                 du_long = _mm_set1_ps(long_walk.du), du_short = _mm_set1_ps(short_walk.du),
                 dv_long = _mm_set1_ps(long_walk.dv), dv_short = _mm_set1_ps(short_walk.dv);
    for (; x <= last - 3; x += 4) {
      if (!plan_four_columns(&planned, count, x, &edges)) {
        // A value out of the vector routine's range: the four columns one at a time.
        alignas(16) float lanes[6][4];
        _mm_store_ps(lanes[0], edges.y_long);
        _mm_store_ps(lanes[1], edges.y_short);
        _mm_store_ps(lanes[2], edges.u_long);
        _mm_store_ps(lanes[3], edges.u_short);
        _mm_store_ps(lanes[4], edges.v_long);
        _mm_store_ps(lanes[5], edges.v_short);
        for (int k = 0; k < 4; k++) {
          PlannedColumn column;
          plan_column(&column, x + k, truncate_float(lanes[0][k]), truncate_float(lanes[1][k]),
                      truncate_float(lanes[2][k]), truncate_float(lanes[3][k]),
                      truncate_float(lanes[4][k]), truncate_float(lanes[5][k]));
          put_column(&planned, count + k, &column);
        }
      }
      count += 4;
      if (count == SCREEN_WIDTH) {
        draw_planned_columns(source, &planned, count, -1);
        count = 0;
      }
      edges.y_long = four_on(edges.y_long, dy_long);
      edges.y_short = four_on(edges.y_short, dy_short);
      edges.u_long = four_on(edges.u_long, du_long);
      edges.u_short = four_on(edges.u_short, du_short);
      edges.v_long = four_on(edges.v_long, dv_long);
      edges.v_short = four_on(edges.v_short, dv_short);
    }
    // Lane 0 holds the values of column x, the next to walk.
    long_walk.y = _mm_cvtss_f32(edges.y_long);
    short_walk.y = _mm_cvtss_f32(edges.y_short);
    long_walk.u = _mm_cvtss_f32(edges.u_long);
    short_walk.u = _mm_cvtss_f32(edges.u_short);
    long_walk.v = _mm_cvtss_f32(edges.v_long);
    short_walk.v = _mm_cvtss_f32(edges.v_short);
  }
#endif
  for (; x <= last; x++) {
    const int y_long = truncate_float(long_walk.y), y_short = truncate_float(short_walk.y);
    const int u_long = truncate_float(long_walk.u), u_short = truncate_float(short_walk.u);
    const int v_long = truncate_float(long_walk.v), v_short = truncate_float(short_walk.v);
    PlannedColumn column;
    if (!clipped) {
      plan_column(&column, x, y_long, y_short, u_long, u_short, v_long, v_short);
      put_column(&planned, count++, &column);
    } else if (plan_column_clipped(&column, x, y_long, y_short, u_long, u_short, v_long,
                                   v_short, last_row)) {
      put_column(&planned, count++, &column);
    }
    if (count == SCREEN_WIDTH) {
      draw_planned_columns(source, &planned, count, -1);
      count = 0;
    }
    step(&long_walk);
    step(&short_walk);
  }
  *long_edge = long_walk;
  *short_edge = short_walk;
  columns->count = count;
  if (last >= first) {
    columns->walked = true;
    columns->last_walked = last;
  }
}

void walk_columns(TexelSource* source, TriangleColumns* columns, int first, int last,
                  Edge* long_edge, Edge* short_edge) {
  if (column_drawer != draw_texture_column)
    walk_columns_through<true>(source, columns, first, last, long_edge, short_edge);
  else
    walk_columns_through<false>(source, columns, first, last, long_edge, short_edge);
}

}  // namespace

void draw_texture_column(int x, int y_long, int y_short, int u_long, int u_short, int v_long,
                         int v_short, int shade) {
  TexelSource source;
  if (!find_texel_source(&source)) return;
  set_shade(&source, shade);
  PlannedColumn column;
  plan_column(&column, x, y_long, y_short, u_long, u_short, v_long, v_short);
  PlannedColumns<1> planned;
  put_column(&planned, 0, &column);
  draw_planned_columns(&source, &planned, 1, -1);
}

void draw_texture_column_clipped(int x, int y_long, int y_short, int u_long, int u_short,
                                 int v_long, int v_short, int shade) {
  TexelSource source;
  if (!find_texel_source(&source)) return;
  set_shade(&source, shade);
  PlannedColumn column;
  // A column with no row on the screen still selects its plane.
  const bool rows = plan_column_clipped(&column, x, y_long, y_short, u_long, u_short, v_long,
                                        v_short, clipped_last_row());
  PlannedColumns<1> planned;
  if (rows) put_column(&planned, 0, &column);
  draw_planned_columns(&source, &planned, rows ? 1 : 0, x & 3);
}

void fill_textured_triangle(int xa, int ya, int xb, int yb, int xc, int yc, int ua, int va,
                            int ub, int vb, int uc, int vc, int shade) {
  Corner p = {xa, ya, rounded_coordinate(ua), rounded_coordinate(va)};
  Corner q = {xb, yb, rounded_coordinate(ub), rounded_coordinate(vb)};
  Corner r = {xc, yc, rounded_coordinate(uc), rounded_coordinate(vc)};
  if (q.x < p.x) swap_corners(&p, &q);
  if (r.x < p.x) swap_corners(&p, &r);
  if (r.x < q.x) swap_corners(&q, &r);
  if (r.x == p.x) return;
  // The frame is looked up once a triangle; a missing one draws nothing.
  TexelSource source;
  if (!find_texel_source(&source)) return;
  set_shade(&source, shade);

  const int xmin = clip_rect.xmin, xmax = clip_rect.xmax;
  TriangleColumns columns;
  columns.count = 0;
  columns.walked = false;
  const ColumnDrawer drawer = row_inside(p.y) && row_inside(q.y) && row_inside(r.y)
                                  ? draw_texture_column
                                  : draw_texture_column_clipped;
  Edge long_edge, short_edge;
  set_slopes(&long_edge, &p, &r);
  start_at(&long_edge, &p);

  // First half: columns p.x .. q.x - 1, short edge from p to q.
  if (q.x != p.x) {
    set_slopes(&short_edge, &p, &q);
    start_at(&short_edge, &p);
    int first = p.x;
    if (p.x < xmin) {
      first = q.x < xmin ? q.x : xmin;
      const double skipped = static_cast<double>(first) - p.x;
      advance(&long_edge, skipped);
      advance(&short_edge, skipped);
    }
    const int last = q.x - 1 < xmax ? q.x - 1 : xmax;
    column_drawer = drawer;
    walk_columns(&source, &columns, first, last, &long_edge, &short_edge);
  } else {
    start_at(&short_edge, &q);
    short_edge.dy = short_edge.du = short_edge.dv = 0.0f;
  }

  // Second half: columns q.x .. r.x, the running values going on from the first half's; only
  // the short edge turns towards r. With q.x == r.x it is the single column q.x.
  if (r.x != q.x) set_slopes(&short_edge, &q, &r);
  int first = q.x;
  if (q.x < xmin) {
    if (r.x < xmin) {
      draw_triangle_columns(&source, &columns);
      return;
    }
    const double skipped = static_cast<double>(xmin) - q.x;
    advance(&long_edge, skipped);
    advance(&short_edge, skipped);
    first = xmin;
  }
  const int last = r.x < xmax ? r.x : xmax;
  column_drawer = drawer;
  walk_columns(&source, &columns, first, last, &long_edge, &short_edge);
  draw_triangle_columns(&source, &columns);
}
