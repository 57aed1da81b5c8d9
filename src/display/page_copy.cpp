// Picture to page and the latched copies (see page_copy.h).
#include "display/page_copy.h"

#include "display/planar.h"
#include "machine/pc.h"

static const uint16_t GC_INDEX = 0x3CE;
static const uint16_t GC_DATA = 0x3CF;
static const uint8_t GC_MODE = 0x05;
static const uint8_t WRITE_MODE_BITS = 0x03;
static const uint8_t WRITE_MODE_LATCHES = 0x01;

void picture_to_page(const PcxPicture* picture, uint32_t destination) {
  if (!picture->pixels) return;
  const int columns = picture->width < SCREEN_WIDTH ? picture->width : SCREEN_WIDTH;
  const int rows = picture->height < SCREEN_HEIGHT ? picture->height : SCREEN_HEIGHT;
  for (int x = 0; x < columns; x++) {
    select_column_plane(x);
    const uint8_t* pixel = picture->pixels + x;
    uint32_t address = destination + static_cast<uint32_t>(x >> 2);
    for (int y = 0; y < rows; y++, pixel += picture->width, address += PAGE_ROW_BYTES)
      store_video_byte(address, *pixel);
  }
}

// The mode register as it is, and then in write mode 1 with its other bits kept.
static uint8_t enter_write_mode_1() {
  port_out(GC_INDEX, GC_MODE);
  const uint8_t mode = port_in(GC_DATA);
  port_out(GC_DATA, static_cast<uint8_t>((mode & ~WRITE_MODE_BITS) | WRITE_MODE_LATCHES));
  return mode;
}

static void leave_write_mode_1(uint8_t mode) {
  port_out(GC_INDEX, GC_MODE);
  port_out(GC_DATA, static_cast<uint8_t>(mode & ~WRITE_MODE_BITS));
}

// One pass: every read fills the latches, every store writes them to the enabled planes (the
// value stored does not matter in write mode 1).
static void copy_through_latches(uint32_t source, uint32_t destination, int rows) {
  // Nothing for no rows, and no more than the 64 KB window, whatever the row count.
  if (rows <= 0) return;
  const uint64_t wanted = static_cast<uint64_t>(rows) * static_cast<uint64_t>(row_bytes);
  const uint32_t bytes = wanted < 0x10000 ? static_cast<uint32_t>(wanted) : 0x10000;
  mem_copy8(source, destination, bytes);
}

void latched_row_copy(uint32_t source, uint32_t destination, int rows) {
  const uint8_t mode = enter_write_mode_1();
  set_map_mask(0x0F);
  copy_through_latches(source, destination, rows);
  leave_write_mode_1(mode);
}

void plane_latched_copy(uint32_t source, uint32_t destination, int rows) {
  const uint8_t mode = enter_write_mode_1();
  for (uint8_t mask = 0x08; mask != 0; mask >>= 1) {
    set_map_mask(mask);
    copy_through_latches(source, destination, rows);
  }
  leave_write_mode_1(mode);
}
