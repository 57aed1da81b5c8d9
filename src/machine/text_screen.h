// The 80x25 text screen of the modelled PC (private to the machine): character and attribute
// pairs at physical 0xB8000 (the cell of column c, row r at byte 2 * (r * 80 + c)), a cursor,
// and the teletype output that the console uses in text mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/machine_types.h"

const int TEXT_COLUMNS = 80;
const int TEXT_ROWS = 25;
const uint32_t TEXT_MEMORY_BYTES = 0x8000;  // 0xB8000..0xBFFFF
const uint8_t TEXT_ATTRIBUTE = 0x07;        // light grey on black

// The 16 colours of the text attributes as 6-bit red, green, blue, in attribute order: the one
// table of them. The text screen shows them at 4 times their value (scan-out); it has colours
// of its own and does not follow the DAC. The DAC's 256-colour default palette starts with
// them (dac_load_default_palette).
constexpr uint8_t TEXT_COLOURS[16][3] = {
    {0, 0, 0},    {6, 12, 44},  {8, 40, 12},  {8, 40, 44},  {44, 8, 8},   {40, 10, 42},
    {42, 26, 6},  {46, 46, 44}, {22, 22, 24}, {20, 30, 60}, {24, 58, 28}, {26, 58, 60},
    {60, 24, 22}, {58, 26, 60}, {60, 56, 20}, {62, 62, 62}};

// Power-on state: a clear screen.
void text_screen_attach(const MachineConfig* config);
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
