// Copies into the planar pages that the demo itself does not make: a picture drawn into a page,
// and copies of whole rows from one part of video memory to another through the VGA's latches.
//
// A latched copy reads a byte (which loads the four plane bytes of that offset into the latches)
// and stores a byte in write mode 1 (which writes the latches, not the value, to the planes the
// Map Mask enables): one read and one store move four pixels. Addresses are in the flat segment,
// like draw_page; each page row is row_bytes (80) bytes of each plane.
#pragma once

#include <cstdint>

#include "display/pcx.h"

// Draws the picture into the page at destination: pixel (x, y) of the picture (rows of its width)
// at destination + y * 80 + (x >> 2) in plane x & 3, column by column with one Map Mask write a
// column, for x 0..319 and y 0..399. Only the pixels the picture has are drawn (x below its
// width, y below its height); the rest of the page keeps what it held. A picture without pixels
// draws nothing.
void picture_to_page(const PcxPicture* picture, uint32_t destination);

// Copies rows * row_bytes bytes of all four planes from source to destination in one pass: Map
// Mask 0x0F, write mode 1, ascending offsets (a destination that overlaps the source from above
// gets the source's own rows again). The Graphics Controller's mode register is written back with
// write mode 0 and its other bits as they were; the Map Mask stays 0x0F. For rows <= 0
// the registers are set and put back the same way, and nothing is copied.
void latched_row_copy(uint32_t source, uint32_t destination, int rows);

// The same copy in four passes over the same rows, one plane each: Map Mask 0x08, 0x04, 0x02,
// 0x01 (the Map Mask stays 0x01).
void plane_latched_copy(uint32_t source, uint32_t destination, int rows);
