// 256-colour PCX pictures and texture bitmaps: the loader that reads a picture with its palette
// (and puts the palette into the DAC), and the Bitmap, a set of up to 32 equally sized images
// cut out of a picture laid out as a grid of bordered cells.
//
// A picture's pixels are one palette index a byte, rows top to bottom, pixel (x, y) at
// y * width + x, in a buffer of width * height + 1 bytes. A frame of a bitmap is laid out the
// same way with the bitmap's width and height: texel (u, v) at v * width + u.
#pragma once

#include <cstdint>

#include "display/screen.h"

const int PCX_HEADER_BYTES = 128;
const int PCX_PALETTE_ENTRIES = 256;
const int PCX_PALETTE_BYTES = 768;  // the last bytes of the file: red, green, blue, 0..255 each
// Row length of the template picture that frames are cut from, whatever its width field says.
const int PCX_TEMPLATE_ROW = 320;

struct PcxPicture {
  uint8_t header[PCX_HEADER_BYTES];  // the file's first bytes, as read; not interpreted
  int width;                         // as the loader was told, not taken from the header
  int height;
  RgbColour palette[PCX_PALETTE_ENTRIES];  // the file's palette, reduced to 6 bits a value
  uint8_t* pixels;  // owned, width * height + 1 bytes; null when the picture has none
};

const int BITMAP_MAX_FRAMES = 32;

struct Bitmap {
  int x, y;  // position, stored for the bitmap's owner; not read here
  int width, height;
  int parameters[6];                   // further parameters, stored and not read here
  uint8_t* frames[BITMAP_MAX_FRAMES];  // owned, width * height + 1 bytes each; null while empty
  int current_frame;    // the frame the textured fill draws with; set by the render dispatch
  int grabbed_frames;   // frames grabbed so far
  int extra;            // 0 after bitmap_create; not read here
  uint8_t* background;  // owned spare buffer of width * height + 1 bytes
  int flag;             // 1 after bitmap_create; not read here
};

// Reads a PCX file into *picture as width x height pixels (the header's own size is ignored)
// and its palette, and with set_palette non-zero writes the palette into the DAC (entries 0..255
// in order). The run-length decoder fills the whole buffer, the spare byte included; a run that
// would reach past the buffer is cut there. Runs may overshoot the image and image data may be
// left over behind it, as real pictures have them.
// Refused pictures leave the picture without pixels and the DAC untouched, after a message:
//   cannot be opened                       "\nCouldn't open file NAME"
//   too short to hold the 128-byte header, "\nError with PCX file NAME (too short for its
//   the image data of width x height        header, image data and palette)"
//   pixels and the 768-byte palette
//   (empty, cut off, image data that
//   runs into the palette)
//   a file whose size cannot be known      "\nError with PCX file NAME (its size cannot be
//   (a pipe, a device)                      known)"
// An earlier buffer of the picture is not released: pass a picture without pixels.
void load_pcx(const char* name, PcxPicture* picture, int width, int height, int set_palette);

// 1 while the DAC holds the palette that the last load_pcx with set_palette put there from a
// picture it read whole; 0 before, and after such a load that refused its picture. Tells the
// shade table whether the table it computes belongs to the picture and may be kept on disk.
extern int pcx_palette_in_dac;

// Gives the picture a pixel buffer of width * height + 1 bytes and stores the size. Returns 1;
// when the buffer cannot be had (or the size is negative) prints
// "\ncouldn't allocate screen buffer", leaves the picture without pixels and returns 0.
int allocate_pcx_pixels(PcxPicture* picture, int width, int height);

// Releases the picture's pixels; its other fields, the palette included, stay.
void free_pcx_pixels(PcxPicture* picture);

// Initialises an empty bitmap of width x height frames: stores the arguments, no frames,
// current frame 0, and allocates the spare buffer (null if that fails).
void bitmap_create(Bitmap* bitmap, int x, int y, int width, int height, int p1, int p2, int p3,
                   int p4, int p5, int p6);

// Copies cell (cell_x, cell_y) of the picture into frame `frame` of the bitmap. The picture is
// read as a grid of cells of (width + 1) x (height + 1) pixels, each image one pixel right of and
// below its cell's corner, with rows of PCX_TEMPLATE_ROW pixels. Pixels of the cell that lie
// outside the picture (beyond column 319, beyond its rows, or a picture without pixels) come out
// as 0. A frame number outside 0..31 does nothing. A frame slot that already holds an image is
// overwritten in place. Counts the grab in grabbed_frames.
void bitmap_grab(const PcxPicture* picture, Bitmap* bitmap, int frame, int cell_x, int cell_y);

// Releases the spare buffer and every frame (slots become null).
void bitmap_destroy(Bitmap* bitmap);

// The texels of frame `frame`, or null when the number is outside 0..31 or the slot is empty.
// For the drawing code, which must never read a frame that is not there.
const uint8_t* bitmap_frame(const Bitmap* bitmap, int frame);
