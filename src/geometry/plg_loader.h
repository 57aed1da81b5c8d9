// The PLG reader: fills a SceneObject from a PLG text file, and the object's bounding radius.
//
// The format, line by line (comments from "#" or ";" to the line end and blank lines may
// appear anywhere): a header "name vertex_count polygon_count"; one "x y z" line per vertex;
// one polygon line per polygon, "colour_word n i0 .. i(n-1)" with tokens separated by spaces
// only; then one texture-coordinate line (u0 v0 u1 v1 ...) for every polygon of mode 4, 5 or 6,
// in polygon order. The colour word (decimal, or hex after "0x") carries the colour in bits
// 0..7 and the render mode in bits 12 and up.
#pragma once

#include <cstdio>

#include "geometry/object.h"

// Objects whose header the reader has accepted so far.
extern int object_count;

// The line buffer the reader works with: a line of up to 79 characters and its terminator.
const int PLG_LINE_CAPACITY = 80;
// Most bytes the reader takes from a file: one load, and one call of read_plg_line, give up
// past it as at the end of the file. Object files within the object limits are a few kilobytes
// even with many comments; the bound keeps a file that never ends (a link to /dev/zero, a pipe
// sending blank lines) from holding the start-up for ever.
const long PLG_INPUT_LIMIT = 1L << 20;
// Largest magnitude a loaded (scaled) vertex coordinate may have. Anything larger, and any
// coordinate that is not a finite number, refuses the file, so that later products, squares
// and float-to-int conversions stay far inside the float range.
const float PLG_COORDINATE_LIMIT = 1.0e6f;

// Reads the next meaningful line of the file into buffer (at most capacity - 1 characters and
// a terminator): up to 79 characters of the file's next line (a longer line reads as several),
// without its line end, leading spaces and the comment; empty results are skipped. Returns
// buffer, or nullptr at end of file (or after PLG_INPUT_LIMIT bytes without a line to return).
char* read_plg_line(char* buffer, int capacity, FILE* file);

// Reads the PLG file into object, multiplying every coordinate by scale. Returns 1, or 0 after
// printing the reason on the console (the file is always closed again). On failure the object
// is left partly filled and must not be used. Refusals, with their messages:
//   cannot open                       "\nCouldn't open file %s"
//   missing line or token, a vertex   "\nError with PLG file %s"
//     coordinate that is not finite
//     or beyond PLG_COORDINATE_LIMIT
//     once scaled, a file that goes on
//     past PLG_INPUT_LIMIT bytes
//   more than 48 vertices (or < 0)    "sorry... right now the engine is limited to 48 vertices
//                                     per object\n" + "you can change the limit ..."
//   more than 48 polygons (or < 0)    the same with "polygons"
//   polygon vertex count 0, < 0, > 4  "\nError with PLG file (number of vertices) %s"
//   a vertex index outside the object "\nError with PLG file (vertex index) %s"
// A textured polygon (mode 5 or 6) whose texture number names no filled frame gets frame 0;
// a polygon before the first textured one gets frame 0.
int load_plg(SceneObject* object, const char* file_name, float scale);

// Sets and returns bounding_radius: the largest distance of a vertex from the origin.
float compute_bounding_radius(SceneObject* object);
