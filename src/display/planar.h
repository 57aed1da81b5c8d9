// The planar 320x400 display with its two pages: the page layout, the Map Mask, page
// selection, page flips and the retrace waits.
//
// Layout: pixel (x, y) of a page starting at window offset P lies in plane x & 3 at offset
// P + y * 80 + (x >> 2). Page 0 starts at physical 0xA0000, page 1 at 0xA8000. Drawing code
// selects the plane through the Sequencer's Map Mask, then stores bytes; this header is the one
// place that knows how a coordinate becomes an address and a mask.
#pragma once

#include <cstdint>

#include "machine/pc.h"

const int SCREEN_WIDTH = 320;
const int SCREEN_HEIGHT = 400;
const int PAGE_ROW_BYTES = 80;       // bytes of one plane in one pixel row
const int PAGE_BYTES = 32000;        // bytes of one plane in one page
const uint32_t VGA_WINDOW = 0xA0000; // physical address of the video memory window

// Physical addresses of the pages until start-up converts them (the conversion subtracts the
// extender's segment base, 0 on this machine). Addresses are plain ints in the flat segment.
extern uint32_t page_base[2];
extern uint32_t draw_page;  // start of the page all drawing goes to
extern int page_index;      // page drawn in the current frame, 0 or 1
extern int row_bytes;       // 80 after the mode set
extern int screen_rows;     // 400 after the mode set

struct ClipRect {
  int xmin, ymin, xmax, ymax;  // inclusive pixel bounds
};
extern ClipRect clip_rect;     // 0, 0, 319, 399; never changed

// Sequencer Map Mask (index 0x02): bit n enables plane n for the following stores. Index and
// mask in one word write: 0x02 to 0x3C4, then the mask to 0x3C5.
inline void set_map_mask(uint8_t mask) {
  port_out16(0x3C4, static_cast<uint16_t>(mask << 8 | 0x02));
}
// Enables only the plane that holds column x.
inline void select_column_plane(int x) { set_map_mask(static_cast<uint8_t>(1 << (x & 3))); }
// Address of pixel (x, y) of the draw page (its plane is x & 3).
inline uint32_t pixel_address(int x, int y) {
  return draw_page + static_cast<uint32_t>(y * PAGE_ROW_BYTES + (x >> 2));
}
// One byte store into video memory, reaching the planes the Map Mask enables.
inline void store_video_byte(uint32_t address, int value) {
  mem_store8(address, static_cast<uint8_t>(value));
}

// Clears the draw page to colour 0: Map Mask 0x0F, then 32,000 zero bytes from draw_page,
// handed to the machine as one block of 8,000 32-bit stores.
void clear_draw_page();

// A column of the draw page from `address` down: `rows` bytes 80 apart, reaching the planes
// the Map Mask enables (one plane, for a column). store_video_column_from makes the values as
// they are stored: next() gives the value of each row in turn from the top (rows up to
// 2^32 - 1); store_video_column stores values[0..rows-1], fill_video_column one value.
template <typename Next>
inline void store_video_column_from(uint32_t address, int64_t rows, Next next) {
  if (rows > 0)
    mem_store8_column_from(address, PAGE_ROW_BYTES, static_cast<uint32_t>(rows), next);
}
// Where the draw page lies in the one plane the Map Mask enables, for many columns stored
// between two Map Mask writes (take it again after each): row 0, byte 0 of the page, or
// nullptr when stores reach no single plane or the page does not lie whole in video memory.
// One row down is PAGE_PLANE_ROW_STEP bytes on, one byte (four columns) to the right
// MEM_PLANE_SCALE.
const uintptr_t PAGE_PLANE_ROW_STEP = uintptr_t{PAGE_ROW_BYTES} * MEM_PLANE_SCALE;
inline uint8_t* page_plane() {
  const MemSinglePlane plane = mem_single_plane();
  if (plane.base == nullptr || draw_page < plane.first ||
      uint64_t{draw_page} + PAGE_BYTES > plane.end)
    return nullptr;
  return plane.base + uintptr_t{draw_page - plane.first} * MEM_PLANE_SCALE;
}
// store_video_column_from(pixel_address(x, first), last - first + 1, next) with the page
// plane taken since the last Map Mask write: a column that lies in the page goes to it
// directly. Nothing is stored when last < first.
template <typename Next>
inline void store_page_column_from(uint8_t* page, int x, int first, int last, Next next) {
  if (page != nullptr && static_cast<uint32_t>(x) < uint32_t{SCREEN_WIDTH} &&
      static_cast<uint32_t>(first) <= static_cast<uint32_t>(last) &&
      static_cast<uint32_t>(last) < uint32_t{SCREEN_HEIGHT}) {
    mem_store8_run(page + static_cast<uintptr_t>(first) * PAGE_PLANE_ROW_STEP +
                       static_cast<uintptr_t>(x >> 2) * MEM_PLANE_SCALE,
                   PAGE_PLANE_ROW_STEP, static_cast<uint32_t>(last - first + 1), next);
    return;
  }
  store_video_column_from(pixel_address(x, first), static_cast<int64_t>(last) - first + 1,
                          next);
}

inline void store_video_column(uint32_t address, const uint8_t* values, int rows) {
  if (rows > 0)
    mem_store8_column(address, PAGE_ROW_BYTES, values, static_cast<uint32_t>(rows));
}
inline void fill_video_column(uint32_t address, int value, int rows) {
  if (rows > 0)
    mem_fill8_column(address, PAGE_ROW_BYTES, static_cast<uint8_t>(value),
                     static_cast<uint32_t>(rows));
}

// Switches to the planar 320x400 256-colour mode and clears both pages.
void set_planar_mode();
// Page 0 or 1 becomes the draw page; any other value changes nothing.
void select_draw_page(int page);
// Page 0 or 1 becomes the displayed page (from the next vertical retrace on); any other value
// writes no register.
void show_page(int page);
// Returns once vertical retrace is in progress (at once if it already is).
void wait_vertical_retrace();
// Returns once the beam is in the visible area (display enabled).
void wait_display_enable();
// Not used by the demo: waits for a retrace to end, reads the retrace flag, sets the
// split-screen row.
void wait_retrace_end();
int retrace_active();
void set_split_screen_row(int row);
