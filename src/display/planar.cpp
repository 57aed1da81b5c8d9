// The planar 320x400 display: the mode set from the BIOS's 320x200 256-colour mode into the
// unchained two-page mode, page selection, page flips through the CRTC start address, and the
// waits on the display's retrace phases.
//
// Unchained, every plane is addressed on its own, so the 64 KB window holds two whole pages of
// 320x400 (32,000 bytes of each plane a page). The start address is latched by the adapter at
// the start of vertical retrace, so a flip written in the visible area shows from the next
// frame on and never tears.
#include "display/planar.h"

#include <cstdint>

#include "devices/extender.h"
#include "machine/pc.h"

uint32_t page_base[2] = {VGA_WINDOW, VGA_WINDOW + 0x8000};
uint32_t draw_page = VGA_WINDOW;
int page_index = 0;
int row_bytes = 0;
int screen_rows = 0;
ClipRect clip_rect = {0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};

static const uint16_t SEQ_INDEX = 0x3C4;
static const uint16_t GC_INDEX = 0x3CE;
static const uint16_t CRTC_INDEX = 0x3D4;
static const uint16_t INPUT_STATUS_1 = 0x3DA;
static const uint8_t STATUS_DISPLAY_DISABLED = 0x01;
static const uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// Read-modify-write of an indexed register: the index once, then a read and a write of the
// data port (the port right after the index port), keeping the bits selected by keep and
// setting those of set.
static void modify_register(uint16_t index_port, uint8_t index, uint8_t keep, uint8_t set) {
  const uint16_t data_port = static_cast<uint16_t>(index_port + 1);
  port_out(index_port, index);
  const uint8_t value = port_in(data_port);
  port_out(data_port, static_cast<uint8_t>((value & keep) | set));
}

static void write_register(uint16_t index_port, uint8_t index, uint8_t value) {
  port_out(index_port, index);
  port_out(static_cast<uint16_t>(index_port + 1), value);
}

void set_planar_mode() {
  RealModeRegisters registers = {};
  registers.eax = 0x0013;  // set video mode 0x13: 320x200, 256 colours
  real_mode_interrupt(0x10, &registers);

  modify_register(CRTC_INDEX, 0x09, 0xF0, 0x00);  // Maximum Scan Line: each row once, 400 rows
  modify_register(CRTC_INDEX, 0x14, 0xBF, 0x00);  // Underline Location: double-word addressing off
  modify_register(CRTC_INDEX, 0x17, 0xFF, 0x40);  // Mode Control: byte addressing on
  modify_register(GC_INDEX, 0x05, 0xEF, 0x00);    // Graphics Mode: host odd/even off
  modify_register(GC_INDEX, 0x06, 0xFD, 0x00);    // Miscellaneous: chain odd/even off
  modify_register(SEQ_INDEX, 0x04, 0xF7, 0x04);   // Memory Mode: chain-4 off, odd/even disable on

  // Offsets 0..63,999 of every plane: page 0 and all of page 1 but its last 768 bytes.
  set_map_mask(0x0F);
  mem_store32_repeat(draw_page, 0, 64000 / 4);

  row_bytes = PAGE_ROW_BYTES;
  screen_rows = SCREEN_HEIGHT;
}

void clear_draw_page() {
  // With all four planes enabled one byte store reaches four adjacent pixels.
  set_map_mask(0x0F);
  mem_store32_repeat(draw_page, 0, PAGE_BYTES / 4);
}

void select_draw_page(int page) {
  if (page == 0 || page == 1) draw_page = page_base[page];
}

void show_page(int page) {
  cpu_disable_interrupts();
  if (page == 0 || page == 1) {
    // The page's window offset, 0x0000 or 0x8000: low byte first, then high byte.
    write_register(CRTC_INDEX, 0x0D, 0x00);
    write_register(CRTC_INDEX, 0x0C, page == 0 ? 0x00 : 0x80);
  }
  cpu_enable_interrupts();
}

void wait_vertical_retrace() {
  while ((port_in(INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) == 0) {
  }
}

void wait_display_enable() {
  while ((port_in(INPUT_STATUS_1) & STATUS_DISPLAY_DISABLED) != 0) {
  }
}

void wait_retrace_end() {
  wait_vertical_retrace();
  while ((port_in(INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) != 0) {
  }
}

int retrace_active() { return (port_in(INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) ? 1 : 0; }

// The line-compare row, where the screen splits: bits 0-7 in CRTC index 0x18, bit 8 in bit 4
// of index 0x07 (Overflow), bit 9 in bit 6 of index 0x09 (Maximum Scan Line).
void set_split_screen_row(int row) {
  write_register(CRTC_INDEX, 0x18, static_cast<uint8_t>(row & 0xFF));
  modify_register(CRTC_INDEX, 0x07, 0xEF, static_cast<uint8_t>(((row >> 8) & 1) << 4));
  modify_register(CRTC_INDEX, 0x09, 0xBF, static_cast<uint8_t>(((row >> 9) & 1) << 6));
}
