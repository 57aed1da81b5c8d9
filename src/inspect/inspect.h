// The frame inspector's model: a record of how one frame was made, taken from taps in the
// program's layers and the machine's port watcher, for the hosts' views (the window's
// inspector, the headless JSON and overlays, the page's panels).
//
// It sits below the program's layers and apart from any view: the layers that feed it include
// this header, and it includes nothing of theirs, so every value comes in through a tap call.
// The hosts read a finished record (inspect_latest) and draw over the picture themselves;
// nothing here ever touches video memory or a port, so the program behaves the same with the
// inspector on or off.
//
// Cost when off: each tap sits behind `if (inspect_recording)`, a branch per polygon, per
// column, per line or per frame, never per pixel. When on, recording may be slow; the record's
// arrays keep their capacity from frame to frame, so a steady run allocates nothing.
//
// Threads: the taps and inspect_frame_begin / inspect_frame_end run on the program thread;
// inspect_set_wanted and inspect_latest on any thread. inspect_port_access runs where the
// machine reports port accesses (the program thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The stages of a frame as the frame loop marks them. Every port access and every moment of
// the frame between inspect_frame_begin and inspect_frame_end falls in exactly one.
enum InspectStage {
  STAGE_WAIT,       // the wait for vertical retrace, and the wait for the display to start
  STAGE_TRANSFORM,  // page selection, clear, keys, scene movement, stars, the transforms
  STAGE_CULL,       // object rejection, back faces and lighting
  STAGE_CLIP,       // polygon rejection against the view volume
  STAGE_SORT,       // building the display list and its depth sort
  STAGE_FILL,       // drawing the display list
  STAGE_FLIP,       // the start address write that shows the page
  STAGE_COUNT
};
// "wait", "transform", ...; "?" for a number outside the enumeration.
const char* inspect_stage_name(int stage);

// What made a pixel write.
enum InspectWriteKind {
  WRITE_FILL,   // a flat-filled polygon's column
  WRITE_TEXEL,  // a textured polygon's column: u, v and shade are set
  WRITE_LINE,   // a wireframe edge
  WRITE_POINT,  // a vertex plot
  WRITE_STAR,   // the starfield (row is ROW_STAR)
};
const char* inspect_write_kind_name(int kind);

const int ROW_STAR = -1;  // the row of a write that no display-list row made
const int ROW_NONE = -2;  // a primitive drawn outside render_display_list (tests, tools)

// One byte written into the draw page, in the order the program wrote them.
struct InspectWrite {
  int16_t x, y;
  int16_t row;     // display-list row, or ROW_STAR / ROW_NONE
  uint8_t kind;    // InspectWriteKind
  uint8_t colour;  // the colour number stored
  int16_t shade;   // shade table column of a texel write; -1 otherwise
  int16_t u, v;    // texel coordinates of a texel write (after the wrap); -1 otherwise
};

struct InspectPoint {
  float x, y, z;
};

// Why a polygon never reached the display list.
enum InspectRejectReason {
  REJECT_BACK_FACE,  // turned away from the camera (or edge-on)
  REJECT_NEAR,       // every corner on the near side of the near plane
  REJECT_FAR,        // every corner beyond the far plane
  REJECT_SIDE,       // every corner outside one side plane of the view pyramid
  REJECT_OBJECT,     // the whole object was rejected by its bounding sphere
};
const char* inspect_reject_name(int reason);

// A polygon's corners through the stages (corners beyond vertex_count repeat the last one).
struct InspectCorners {
  int vertex_count;
  InspectPoint object_space[4];  // as rotated, before the object's position is added
  InspectPoint world[4];
  InspectPoint camera[4];
  int screen_x[4], screen_y[4];  // as projected (depth clamped to the projection's near clamp)
};

// One row of the display list, in painter's order (row 0 is drawn first).
struct InspectRow {
  int object;          // the object's number (0 the cube, 1 the flame in the demo's scene)
  int polygon;         // the polygon's number within its object
  int render_mode;
  int colour, lit_colour;
  int texture_frame;
  double depth;        // the depth key the sort compared (larger is farther, drawn first)
  bool near_crossing;  // some corner nearer than the near plane: drawn with its corners as
                       // projected at the clamp depth, not cut
  InspectCorners corners;
  int pixels_written;  // writes of this row (a pixel written twice counts twice)
  int pixels_showing;  // pixels whose last write at the end of the frame is this row's
};

struct InspectRejected {
  int object, polygon;
  int reason;  // InspectRejectReason
  InspectCorners corners;
};

// One column run a fill drew (rows top..bottom of column x), for the selected polygon's spans.
struct InspectColumn {
  int16_t row;
  uint8_t kind;  // WRITE_FILL or WRITE_TEXEL
  int16_t x, top, bottom;
};

struct InspectPort {
  int64_t time_ns;  // machine time
  uint16_t port;
  uint8_t value;
  bool write;
  int16_t scanline;  // 0..448 from the first visible line
  int16_t dot;       // 0..799
  uint8_t stage;     // InspectStage
};

struct InspectStageSpan {
  int stage;
  int64_t start_ns, end_ns;
};

const int INSPECT_WIDTH = 320;
const int INSPECT_HEIGHT = 400;
const int INSPECT_SHADE_COLOURS = 256;
const int INSPECT_SHADE_LEVELS = 64;

// The record of one frame.
struct InspectFrame {
  uint64_t number = 0;  // frames recorded since the inspector was first wanted, from 0
  int page = 0;         // the page drawn (and shown at the flip)
  int64_t start_ns = 0, end_ns = 0;
  std::vector<InspectRow> rows;
  std::vector<InspectRejected> rejected;
  std::vector<InspectWrite> writes;
  std::vector<InspectColumn> columns;
  std::vector<InspectPort> ports;
  std::vector<InspectStageSpan> stages;  // in order; a stage may come more than once
  int64_t stage_ns[STAGE_COUNT] = {};    // total machine time in each stage
  // The shade table's low bytes, entry (colour, level) at colour * 64 + level.
  std::vector<uint8_t> shade_table;
};

// --- Hosts ---

// Whether frames are to be recorded, from the next inspect_frame_begin on. Any thread.
void inspect_set_wanted(bool wanted);
bool inspect_wanted();
// The machine clock for stage times (the host passes the machine's clock; nullptr: 0).
void inspect_set_clock(int64_t (*now_ns)());
// Copies the last finished record into *out (reusing its arrays); false when there is none.
// Any thread.
bool inspect_latest(InspectFrame* out);
// The machine's port watcher, wired by the host: one port access of the program.
void inspect_port_access(uint16_t port, uint8_t value, bool write, int64_t time_ns,
                         int scanline, int dot);
// Forgets every record and switches recording off (tests).
void inspect_reset();

// --- Reading a record ---

// Overdraw: writes per pixel, INSPECT_WIDTH * INSPECT_HEIGHT counts, rows top to bottom.
void inspect_overdraw(const InspectFrame* frame, std::vector<uint16_t>* counts);
// The indices into frame->writes of the writes at (x, y), in order.
void inspect_pixel_history(const InspectFrame* frame, int x, int y, std::vector<int>* writes);
// The row of an earlier write at the same pixel that is nearer than a later write's row: the
// painter's artefact. For each write index of a history, true when some earlier polygon write
// in the history has a smaller depth key (is nearer) than this one's.
bool inspect_write_behind_earlier(const InspectFrame* frame, const std::vector<int>& history,
                                  size_t k);
// The page's colour numbers after the frame: the last write of each pixel, 0 where none (the
// page is cleared to 0 before anything is drawn).
void inspect_final_page(const InspectFrame* frame, std::vector<uint8_t>* page);

// --- Taps (program thread) ---

// True while a frame is being recorded; every tap is called only when it is set.
extern bool inspect_recording;

// The frame loop: the frame's start (the record starts if wanted), each stage's start, and its
// end (the record is finished and published).
void inspect_frame_begin(int page);
void inspect_stage_begins(int stage);
inline void inspect_stage(int stage) {
  if (inspect_recording) inspect_stage_begins(stage);
}
void inspect_frame_end();

// The display list: the polygon appended as entry `entry` (its index into the list's array).
void inspect_list_append(int entry, int object, int polygon);
// The corners of an object's polygon through the stages, with whether it reached the list and
// why not; called for every polygon of an object after its pipeline.
void inspect_polygon(int object, int polygon, const InspectCorners* corners, bool listed,
                     int reject_reason);
// A whole object rejected by its bounding sphere.
void inspect_object_rejected(int object);
// Row `row` of the sorted list, about to be drawn: entry is its index into the list's array.
void inspect_row_begin(int row, int entry, int render_mode, int colour, int lit_colour,
                       int texture_frame, double depth, bool near_crossing,
                       const InspectPoint* camera, const int* screen_x, const int* screen_y,
                       int vertex_count);
void inspect_row_end();

// The primitives, each once per column, line or point, with what the pixels are expanded from.
void inspect_fill_column(int x, int top, int bottom, int colour);
// A textured column: rows first..last of column x; u, v their 16.16 start values and du, dv
// the steps; texel (tu, tv) = ((u >> 16) & u_mask, (v >> 16) & v_mask), its value
// texels[tv * row_length + tu], the colour shaded[value].
void inspect_texture_column(int x, int first, int last, uint32_t u, uint32_t v, uint32_t du,
                            uint32_t dv, const uint8_t* texels, uint32_t row_length,
                            uint32_t u_mask, uint32_t v_mask, const uint8_t* shaded, int shade);
// A line from (x0, y0) to (x1, y1), both inside the screen, drawn as the wireframe draws it.
void inspect_line(int x0, int y0, int x1, int y1, int colour);
void inspect_point(int x, int y, int colour);
void inspect_star(int x, int y, int colour);
// The shade table as the frame used it (SHADE_COLOURS * SHADE_LEVELS entries).
void inspect_shade_table(const int32_t* table, int entries);
