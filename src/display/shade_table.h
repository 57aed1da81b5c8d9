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
// Counts the changes of shade_table, so that values made from it can be kept until it changes
// (the textured fill's shaded colours). load_shade_table and build_shade_table count their
// own; code that writes the table itself calls shade_table_changed() before the table is next
// read. Starts at 1, so that no kept value (marked 0) is taken as made from the table at load.
extern uint64_t shade_table_version;
inline void shade_table_changed() { shade_table_version++; }

// The table's file in the current directory.
extern const char* const SHADE_TABLE_FILE;  // "256x64.bal"
// The temporary files the table is written to before it replaces the file are named by this
// prefix and six characters of their own, in the same folder (so the rename never crosses a
// file system and no file the user keeps there is touched).
extern const char* const SHADE_TABLE_TEMP_PREFIX;  // "256x64.bal."

// Most bytes the reader takes from the file before it gives up: the writer needs at most four
// an entry ("\n255"), so 64 an entry is far beyond any table file, and an endless stream (a
// link to a device, a pipe) is refused instead of read for ever.
const long SHADE_TABLE_READ_LIMIT = 64L * SHADE_ENTRIES;

// Reads the table file: 16,384 decimal numbers separated by white space, in table order; text
// after the last one is not read. Returns 1 and fills the table when the file holds them all,
// each within 0..255, inside SHADE_TABLE_READ_LIMIT bytes; otherwise (no file, too few numbers,
// text that is not a number, a value out of range, a file that goes on past the limit) returns
// 0 and leaves the table as it was, so the caller computes it again.
int load_shade_table();

// Computes the table from the palette in the DAC, showing progress texts on the draw page, then
// writes the file (save_shade_table), but only while the DAC holds the palette of a picture that
// load_pcx read whole (pcx_palette_in_dac): a table computed from any other palette serves this
// run and is not kept, so a later start with the right picture computes the right one.
void build_shade_table();

// Writes the table file as "\n%d" for every entry in table order (no final line feed), first
// into a new temporary file, flushed to the disk, then renamed over the file, and the folder
// flushed too: after a crash or a power loss the file is the old table or the new one. When it
// cannot be written the old file stays as it was, no temporary file is left behind and the
// table in memory stays valid.
void save_shade_table();

// The palette entry nearest to (red, green, blue) by squared distance; among equally near entries
// the highest index. Draws "making progress..." at (10, 30) in a random colour 0..254 from the
// runtime's generator, one draw of the generator for every improvement or tie in the search.
int nearest_colour(int red, int green, int blue, const RgbColour* palette);

// Draws the start-up palette screen into the draw page: its texts, the strip of all 256
// colours on row 100 and the table itself in rows 130..193, columns 0..255.
void show_palette_screen();
