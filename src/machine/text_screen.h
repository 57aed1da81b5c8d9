// The 80x25 text screen of the modelled PC (private to the machine): character and attribute
// pairs at physical 0xB8000 (the cell of column c, row r at byte 2 * (r * 80 + c)), a cursor,
// and the teletype output that the console uses in text mode.
#pragma once

#include <cstddef>
#include <cstdint>

const int TEXT_COLUMNS = 80;
const int TEXT_ROWS = 25;
const uint32_t TEXT_MEMORY_BYTES = 0x8000;  // 0xB8000..0xBFFFF
const uint8_t TEXT_ATTRIBUTE = 0x07;        // light grey on black

// Spaces in the default attribute everywhere, cursor home.
void text_screen_clear();
void text_screen_home();
// Teletype output at the cursor: CR to the start of the line, LF to the start of the next
// line, backspace one column back, tab to the next multiple of 8; past the last row the
// screen scrolls up.
void text_screen_write(const char* text, size_t length);

void text_store(uint32_t offset, uint8_t value);
uint8_t text_load(uint32_t offset);
void text_cursor(int* column, int* row);
