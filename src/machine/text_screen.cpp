// The 80x25 text screen of the modelled PC: its memory, cursor and teletype output. Scan-out
// reads the memory and the cursor on another thread, so both are atomic.
#include "machine/text_screen.h"

#include <atomic>

namespace {

uint8_t memory[TEXT_MEMORY_BYTES];
std::atomic<int> cursor_column{0}, cursor_row{0};

void put(int column, int row, uint8_t character) {
  uint32_t o = 2 * (row * TEXT_COLUMNS + column);
  text_store(o, character);
  text_store(o + 1, TEXT_ATTRIBUTE);
}

void clear_row(int row) {
  for (int c = 0; c < TEXT_COLUMNS; ++c) put(c, row, ' ');
}

void scroll_up() {
  // Ascending order matters: each byte comes from 160 bytes further on, so it is read before the
  // loop overwrites it.
  for (uint32_t o = 0; o < 2 * TEXT_COLUMNS * (TEXT_ROWS - 1); ++o)
    text_store(o, text_load(o + 2 * TEXT_COLUMNS));
  clear_row(TEXT_ROWS - 1);
}

}  // namespace

void text_screen_attach(const MachineConfig*) { text_screen_clear(); }

void text_store(uint32_t offset, uint8_t value) {
  // Offsets past the memory are dropped here and read as 0 in text_load.
  if (offset < TEXT_MEMORY_BYTES) __atomic_store_n(&memory[offset], value, __ATOMIC_RELAXED);
}

uint8_t text_load(uint32_t offset) {
  return offset < TEXT_MEMORY_BYTES ? __atomic_load_n(&memory[offset], __ATOMIC_RELAXED) : 0;
}

void text_screen_clear() {
  // Clears just the 4000 bytes of the 25 rows; the rest of the memory keeps its contents.
  for (int r = 0; r < TEXT_ROWS; ++r) clear_row(r);
  text_screen_home();
}

void text_screen_home() {
  cursor_column.store(0);
  cursor_row.store(0);
}

void text_screen_write(const char* text, size_t length) {
  // The cursor moves in locals and is published after the loop, so a reader never sees its
  // intermediate positions.
  int column = cursor_column.load(), row = cursor_row.load();
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case '\r': column = 0; break;
      case '\n': column = 0; ++row; break;
      case '\b': if (column > 0) --column; break;
      case '\a': break;
      case '\t':
        // Writes at least one space: from column 5 it fills 5 to 7, from column 8 it fills 8 to
        // 15.
        do put(column++, row, ' '); while (column % 8 != 0 && column < TEXT_COLUMNS);
        break;
      default: put(column++, row, c); break;
    }
    // Wraps as soon as column 79 is filled, so a newline after exactly 80 characters leaves an
    // empty row.
    if (column >= TEXT_COLUMNS) {
      column = 0;
      ++row;
    }
    // A character advances at most one row, so one scroll is enough.
    if (row >= TEXT_ROWS) {
      scroll_up();
      row = TEXT_ROWS - 1;
    }
  }
  cursor_column.store(column);
  cursor_row.store(row);
}

void text_cursor(int* column, int* row) {
  *column = cursor_column.load();
  *row = cursor_row.load();
}
