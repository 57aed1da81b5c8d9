// The frame inspector's model (inspect.h): the record under way, filled by the taps, and the
// last finished one, which the hosts copy out under a lock.
#include "inspect/inspect.h"

#include <atomic>
#include <mutex>

// Builds a record of one frame from tap calls and hands copies of the finished record to readers.
// inspect_frame_begin empties `current` and raises this flag if a record is wanted, the taps
// append to `current`, and inspect_frame_end completes it and copies it into `published`, from
// where inspect_latest copies it out. Order matters within a frame: inspect_list_append and
// inspect_polygon must come before the inspect_row_begin that looks up what they stored, and the
// drawing taps credit their pixels to the row begun last. Port accesses reach the same record
// under a lock and flag of their own.
bool inspect_recording = false;

namespace {

std::atomic<bool> wanted{false};
std::atomic<int64_t (*)()> clock_fn{nullptr};

// The record under way (program thread only) and the published one (under published_lock).
InspectFrame current;
InspectFrame published;
bool have_published = false;
std::mutex published_lock;
uint64_t frames_recorded = 0;

// Port accesses may come from the thread that delivers interrupts (the keyboard's and the
// timer's ports in real time), so they have a flag and a lock of their own, and the current
// stage an atomic copy.
std::atomic<bool> ports_recording{false};
std::atomic<int> port_stage{STAGE_WAIT};
std::mutex ports_lock;

int current_stage = STAGE_WAIT;
int64_t stage_start_ns = 0;
int current_row = ROW_NONE;  // index into current.rows while a row is drawn

// Entry of the display list's array -> its object and polygon, as appended this frame.
const int MAX_ENTRIES = 1024;
struct EntrySource {
  int object, polygon;
};
// Not cleared between frames, so a slot means something only once inspect_list_append has filled
// it in the frame being recorded.
EntrySource entry_sources[MAX_ENTRIES];

// Every polygon's corners this frame, to give a row its object-space and world corners.
struct PolygonCorners {
  int object, polygon;
  InspectCorners corners;
};
std::vector<PolygonCorners> polygon_corners;

// Without a clock every time is 0, so the spans are still recorded in order but have no length.
int64_t now() {
  int64_t (*fn)() = clock_fn.load(std::memory_order_relaxed);
  return fn ? fn() : 0;
}

// Ends the current stage at t. The total is added to, since a stage may come back: runs of
// 100..150 and 200..230 give two spans and a total of 80. The caller must start the next stage at
// the same t, or the spans would leave a gap.
void close_stage(int64_t t) {
  current.stages.push_back({current_stage, stage_start_ns, t});
  current.stage_ns[current_stage] += t - stage_start_ns;
}

int write_row() { return current_row >= 0 ? current_row : ROW_NONE; }

void push_write(int x, int y, int row, int kind, int colour, int shade, int u, int v) {
  current.writes.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                            static_cast<int16_t>(row), static_cast<uint8_t>(kind),
                            static_cast<uint8_t>(colour), static_cast<int16_t>(shade),
                            static_cast<int16_t>(u), static_cast<int16_t>(v)});
  // The negative rows of stars and loose primitives are credited to no row. Writes outside the
  // screen do count here, while count_showing leaves them out.
  if (row >= 0 && row < static_cast<int>(current.rows.size())) current.rows[row].pixels_written++;
}

bool on_screen(int x, int y) {
  return x >= 0 && x < INSPECT_WIDTH && y >= 0 && y < INSPECT_HEIGHT;
}

// The row of each pixel's last write, kept from frame to frame (program thread only).
std::vector<int> last_rows;

void count_showing(InspectFrame* frame) {
  std::vector<int>& last = last_rows;
  last.assign(INSPECT_WIDTH * INSPECT_HEIGHT, ROW_NONE);
  // Going through the writes in order leaves the last one standing. If row 2 and then row 5 write
  // a pixel, it counts as showing for row 5 alone; a star written last takes it from both.
  for (const InspectWrite& w : frame->writes)
    if (on_screen(w.x, w.y)) last[w.y * INSPECT_WIDTH + w.x] = w.row;
  for (InspectRow& row : frame->rows) row.pixels_showing = 0;
  for (int row : last)
    if (row >= 0 && row < static_cast<int>(frame->rows.size())) frame->rows[row].pixels_showing++;
}

}  // namespace

const char* inspect_stage_name(int stage) {
  static const char* const names[STAGE_COUNT] = {"wait", "transform", "cull", "clip",
                                                 "sort", "fill",      "flip"};
  return stage >= 0 && stage < STAGE_COUNT ? names[stage] : "?";
}

const char* inspect_write_kind_name(int kind) {
  static const char* const names[] = {"fill", "texel", "line", "point", "star"};
  // The bound is the last enumerator, so a kind added after WRITE_STAR needs both a name in the
  // table and a new bound here.
  return kind >= 0 && kind <= WRITE_STAR ? names[kind] : "?";
}

const char* inspect_reject_name(int reason) {
  static const char* const names[] = {"back_face", "near", "far", "side", "object"};
  return reason >= 0 && reason <= REJECT_OBJECT ? names[reason] : "?";
}

void inspect_set_wanted(bool on) { wanted.store(on, std::memory_order_relaxed); }
bool inspect_wanted() { return wanted.load(std::memory_order_relaxed); }
void inspect_set_clock(int64_t (*now_ns)()) { clock_fn.store(now_ns, std::memory_order_relaxed); }

// Leaves *out untouched when it returns false. The copy is made under the lock, so
// inspect_frame_end cannot replace the record halfway through it.
bool inspect_latest(InspectFrame* out) {
  std::lock_guard<std::mutex> hold(published_lock);
  if (!have_published) return false;
  *out = published;
  return true;
}

// The clock given to inspect_set_clock stays set; recording resumes only after
// inspect_set_wanted(true) and a new inspect_frame_begin.
void inspect_reset() {
  wanted.store(false);
  inspect_recording = false;
  ports_recording.store(false);
  std::lock_guard<std::mutex> hold(published_lock);
  have_published = false;
  published = InspectFrame();
  current = InspectFrame();
  frames_recorded = 0;
  current_row = ROW_NONE;
}

void inspect_port_access(uint16_t port, uint8_t value, bool write, int64_t time_ns,
                         int scanline, int dot) {
  if (!ports_recording.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(ports_lock);
  // Asked again under the lock because inspect_frame_end may have lowered the flag while this call
  // waited; otherwise the access would be added to a record already finished.
  if (!ports_recording.load(std::memory_order_relaxed)) return;
  current.ports.push_back({time_ns, port, value, write, static_cast<int16_t>(scanline),
                           static_cast<int16_t>(dot),
                           static_cast<uint8_t>(port_stage.load(std::memory_order_relaxed))});
}

// --- Reading ---

void inspect_overdraw(const InspectFrame* frame, std::vector<uint16_t>* counts) {
  counts->assign(INSPECT_WIDTH * INSPECT_HEIGHT, 0);
  for (const InspectWrite& w : frame->writes) {
    if (!on_screen(w.x, w.y)) continue;
    uint16_t* c = &(*counts)[w.y * INSPECT_WIDTH + w.x];
    // Stops at 65535 instead of wrapping to 0, which would show the busiest pixels as untouched.
    if (*c < UINT16_MAX) ++*c;
  }
}

void inspect_pixel_history(const InspectFrame* frame, int x, int y, std::vector<int>* writes) {
  writes->clear();
  for (size_t i = 0; i < frame->writes.size(); ++i)
    if (frame->writes[i].x == x && frame->writes[i].y == y) writes->push_back(static_cast<int>(i));
}

// With a history of row 3 at depth 10 and then row 4 at depth 20, k = 1 gives true: the farther
// row was written over the nearer one. Writes without a row (stars, loose primitives) have no
// depth, so they give false for themselves and are passed over as earlier writes.
bool inspect_write_behind_earlier(const InspectFrame* frame, const std::vector<int>& history,
                                  size_t k) {
  if (k >= history.size()) return false;
  const int row = frame->writes[history[k]].row;
  if (row < 0 || row >= static_cast<int>(frame->rows.size())) return false;
  const double depth = frame->rows[row].depth;
  for (size_t j = 0; j < k; ++j) {
    const int earlier = frame->writes[history[j]].row;
    if (earlier < 0 || earlier >= static_cast<int>(frame->rows.size()) || earlier == row) continue;
    if (frame->rows[earlier].depth < depth) return true;
  }
  return false;
}

void inspect_final_page(const InspectFrame* frame, std::vector<uint8_t>* page) {
  page->assign(INSPECT_WIDTH * INSPECT_HEIGHT, 0);
  for (const InspectWrite& w : frame->writes)
    if (on_screen(w.x, w.y)) (*page)[w.y * INSPECT_WIDTH + w.x] = w.colour;
}

// --- Taps ---

void inspect_frame_begin(int page) {
  // The wish is read only here, so switching it in the middle of a frame neither cuts the record
  // short nor starts one partway.
  if (!wanted.load(std::memory_order_relaxed)) {
    inspect_recording = false;
    return;
  }
  current.number = frames_recorded++;
  current.page = page;
  // clear() keeps the arrays' capacity. The shade table is not emptied, so it carries over until
  // inspect_shade_table replaces it.
  current.rows.clear();
  current.rejected.clear();
  current.writes.clear();
  current.columns.clear();
  {
    // The list is emptied and the stage set back before the flag goes up, so that no access of
    // this frame is cleared away or marked with the last frame's stage.
    std::lock_guard<std::mutex> hold(ports_lock);
    current.ports.clear();
    port_stage.store(STAGE_WAIT);
    ports_recording.store(true, std::memory_order_release);
  }
  current.stages.clear();
  for (int64_t& ns : current.stage_ns) ns = 0;
  polygon_corners.clear();
  current_row = ROW_NONE;
  current_stage = STAGE_WAIT;
  // One reading serves both, so the first span starts exactly at the frame's start.
  current.start_ns = stage_start_ns = now();
  inspect_recording = true;
}

void inspect_stage_begins(int stage) {
  if (!inspect_recording || stage < 0 || stage >= STAGE_COUNT) return;
  const int64_t t = now();
  // Must run before current_stage and stage_start_ns change, as it reads both to describe the
  // stage that ends.
  close_stage(t);
  current_stage = stage;
  port_stage.store(stage, std::memory_order_relaxed);
  stage_start_ns = t;
}

void inspect_frame_end() {
  if (!inspect_recording) return;
  const int64_t t = now();
  close_stage(t);
  current.end_ns = t;
  inspect_recording = false;
  // Held to the end of the function, so no port access can grow current.ports while it is copied.
  // This is the one place that holds both locks; code that needs both must take them in this
  // order.
  std::lock_guard<std::mutex> hold_ports(ports_lock);
  ports_recording.store(false);
  current_row = ROW_NONE;
  // Fills pixels_showing in the rows, so it has to come before they are copied.
  count_showing(&current);
  std::lock_guard<std::mutex> hold(published_lock);
  // Copied field by field: a field added to InspectFrame must be added here too, or readers will
  // not see its new value.
  published.number = current.number;
  published.page = current.page;
  published.start_ns = current.start_ns;
  published.end_ns = current.end_ns;
  published.rows = current.rows;
  published.rejected = current.rejected;
  published.writes = current.writes;
  published.columns = current.columns;
  published.ports = current.ports;
  published.stages = current.stages;
  for (int s = 0; s < STAGE_COUNT; ++s) published.stage_ns[s] = current.stage_ns[s];
  published.shade_table = current.shade_table;
  have_published = true;
}

void inspect_list_append(int entry, int object, int polygon) {
  // Entries from 1024 up are dropped, and inspect_row_begin then gives their rows object and
  // polygon -1.
  if (entry >= 0 && entry < MAX_ENTRIES) entry_sources[entry] = {object, polygon};
}

void inspect_polygon(int object, int polygon, const InspectCorners* corners, bool listed,
                     int reject_reason) {
  // Kept for listed and rejected polygons alike; inspect_row_begin searches this list.
  // reject_reason is used only when the polygon was not listed.
  polygon_corners.push_back({object, polygon, *corners});
  if (!listed) {
    InspectRejected r;
    r.object = object;
    r.polygon = polygon;
    r.reason = reject_reason;
    r.corners = *corners;
    current.rejected.push_back(r);
  }
}

void inspect_object_rejected(int object) {
  InspectRejected r = {};
  r.object = object;
  // No single polygon is meant, and the corners stay zero.
  r.polygon = -1;
  r.reason = REJECT_OBJECT;
  current.rejected.push_back(r);
}

void inspect_row_begin(int row, int entry, int render_mode, int colour, int lit_colour,
                       int texture_frame, double depth, bool near_crossing,
                       const InspectPoint* camera, const int* screen_x, const int* screen_y,
                       int vertex_count) {
  InspectRow r = {};
  r.object = r.polygon = -1;
  if (entry >= 0 && entry < MAX_ENTRIES) {
    r.object = entry_sources[entry].object;
    r.polygon = entry_sources[entry].polygon;
  }
  r.render_mode = render_mode;
  r.colour = colour;
  r.lit_colour = lit_colour;
  r.texture_frame = texture_frame;
  r.depth = depth;
  r.near_crossing = near_crossing;
  // The object-space and world corners come from the polygon's own record, or stay zero if there
  // is none. The camera and screen corners are overwritten below with those passed for the row.
  for (const PolygonCorners& p : polygon_corners) {
    if (p.object == r.object && p.polygon == r.polygon) {
      r.corners = p.corners;
      break;
    }
  }
  const int count = vertex_count < 1 ? 1 : vertex_count > 4 ? 4 : vertex_count;
  r.corners.vertex_count = count;
  for (int k = 0; k < 4; ++k) {
    // Repeats the last corner: for a triangle, k = 3 reads corner 2, so the caller's arrays are
    // not read past their count.
    const int s = k < count ? k : count - 1;
    r.corners.camera[k] = camera[s];
    r.corners.screen_x[k] = screen_x[s];
    r.corners.screen_y[k] = screen_y[s];
  }
  current.rows.push_back(r);
  // The position in current.rows, not the `row` argument, is what the writes refer to.
  current_row = static_cast<int>(current.rows.size()) - 1;
  (void)row;
}

void inspect_row_end() { current_row = ROW_NONE; }

void inspect_fill_column(int x, int top, int bottom, int colour) {
  const int row = write_row();
  current.columns.push_back({static_cast<int16_t>(row), WRITE_FILL, static_cast<int16_t>(x),
                             static_cast<int16_t>(top), static_cast<int16_t>(bottom)});
  // Both ends are included. With top below bottom on the screen, the run above is still recorded
  // but no pixels are.
  for (int y = top; y <= bottom; ++y) push_write(x, y, row, WRITE_FILL, colour & 0xFF, -1, -1, -1);
}

void inspect_texture_column(int x, int first, int last, uint32_t u, uint32_t v, uint32_t du,
                            uint32_t dv, const uint8_t* texels, uint32_t row_length,
                            uint32_t u_mask, uint32_t v_mask, const uint8_t* shaded, int shade) {
  const int row = write_row();
  current.columns.push_back({static_cast<int16_t>(row), WRITE_TEXEL, static_cast<int16_t>(x),
                             static_cast<int16_t>(first), static_cast<int16_t>(last)});
  for (int y = first; y <= last; ++y) {
    // The whole part picks the texel and the mask wraps it: u = 0x00410000 is 65, and with a mask
    // of 63 gives texel 1. Unsigned overflow makes backward steps work, as du = 0xFFFF0000 moves
    // back by one.
    const uint32_t tu = (u >> 16) & u_mask, tv = (v >> 16) & v_mask;
    const uint8_t colour = shaded[texels[tv * row_length + tu]];
    push_write(x, y, row, WRITE_TEXEL, colour, shade, static_cast<int>(tu), static_cast<int>(tv));
    u += du;
    v += dv;
  }
}

// The wireframe's line walk (raster/lines.cpp draw_line), pixel for pixel: the minor
// coordinate steps once the error, advanced by the minor distance, turns positive.
void inspect_line(int x0, int y0, int x1, int y1, int colour) {
  const int row = write_row();
  int dx = x1 - x0, dy = y1 - y0;
  int x_step = 1, y_step = 1;
  if (dx < 0) x_step = -1, dx = -dx;
  if (dy < 0) y_step = -1, dy = -dy;
  int x = x0, y = y0, error = 0;
  if (dx > dy) {
    for (int i = 0; i <= dx; i++) {
      push_write(x, y, row, WRITE_LINE, colour & 0xFF, -1, -1, -1);
      error += dy;
      if (error > 0) error -= dx, y += y_step;
      x += x_step;
    }
  } else {
    for (int i = 0; i <= dy; i++) {
      push_write(x, y, row, WRITE_LINE, colour & 0xFF, -1, -1, -1);
      error += dx;
      if (error > 0) error -= dy, x += x_step;
      y += y_step;
    }
  }
}

void inspect_point(int x, int y, int colour) {
  push_write(x, y, write_row(), WRITE_POINT, colour & 0xFF, -1, -1, -1);
}

void inspect_star(int x, int y, int colour) {
  // Uses ROW_STAR whatever row is current, so stars never add to a row's pixel counts.
  push_write(x, y, ROW_STAR, WRITE_STAR, colour & 0xFF, -1, -1, -1);
}

void inspect_shade_table(const int32_t* table, int entries) {
  current.shade_table.resize(static_cast<size_t>(entries));
  // Keeps the low byte of each entry, so 0x1234 is stored as 0x34.
  for (int i = 0; i < entries; ++i) current.shade_table[i] = static_cast<uint8_t>(table[i]);
}
