// The shade table: for every palette colour and each of 64 intensities, the palette index that
// looks most like that colour at that brightness. Computed once from the palette in the DAC by a
// nearest-colour search, kept in the text file "256x64.bal" for later starts, read by the flat
// lighting and the textured fills. Also the start-up screen that shows the palette and the table.
#pragma once

#include <cstdint>

#include "display/screen.h"

const int SHADE_COLOURS = 256;
const int SHADE_LEVELS = 64;  // intensity k scales a colour by (k + 1) / 32: 31 is the colour
const int SHADE_ENTRIES = SHADE_COLOURS * SHADE_LEVELS;

// Entry (c, k) at c * SHADE_LEVELS + k is a palette index 0..255.
extern int32_t shade_table[SHADE_ENTRIES];

// The table's file in the current directory, and the name it is written under before it
// replaces the file, so that an interrupted write never leaves half a table behind.
extern const char* const SHADE_TABLE_FILE;       // "256x64.bal"
extern const char* const SHADE_TABLE_TEMP_FILE;  // "256x64.bal.tmp"

// Reads the table file: 16,384 decimal numbers separated by white space, in table order; text
// after the last one is not read. Returns 1 and fills the table when the file holds them all,
// each within 0..255; otherwise (no file, too few numbers, text that is not a number, a value
// out of range) returns 0 and leaves the table as it was, so the caller computes it again.
int load_shade_table();

// Computes the table from the palette in the DAC, showing progress texts on the draw page, then
// writes the file (save_shade_table).
void build_shade_table();

// Writes the table file as "\n%d" for every entry in table order (no final line feed), first
// under the temporary name, then renamed over the file. When it cannot be written the old file
// stays as it was and the table in memory stays valid.
void save_shade_table();

// The palette entry nearest to (red, green, blue) by squared distance; among equally near entries
// the highest index. Draws "making progress..." at (10, 30) in a random colour 0..254 from the
// runtime's generator, one draw of the generator for every improvement or tie in the search.
int nearest_colour(int red, int green, int blue, const RgbColour* palette);

// Draws the start-up palette screen into the draw page: its texts, the strip of all 256
// colours on row 100 and the table itself in rows 130..193, columns 0..255.
void show_palette_screen();
