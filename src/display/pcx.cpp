// The PCX picture loader and the texture bitmaps cut from a picture (see pcx.h).
//
// The loader reads only what a 256-colour picture of a known size needs: the 128-byte header
// (kept, not examined), the run-length coded image data and the palette in the last 768 bytes.
// The decoder does not follow picture rows: runs may cross them, as some encoders write them.
#include "display/pcx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/runtime.h"

namespace {

// What the console says about a picture that cannot be used; start-up goes on as without one.
const char PCX_TOO_SHORT_MESSAGE[] =
    "\nError with PCX file %s (too short for its header, image data and palette)";
const char PCX_UNREADABLE_MESSAGE[] = "\nError with PCX file %s (its size cannot be known)";

// Bytes of an image buffer of width x height (one spare byte behind the pixels), or 0 when the
// size is negative or too large to address.
size_t image_bytes(int width, int height) {
  if (width < 0 || height < 0) return 0;
  uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels >= static_cast<uint64_t>(SIZE_MAX) / 2) return 0;
  return static_cast<size_t>(pixels) + 1;
}

// The file being decoded and how many of its bytes have been taken; past its end every read
// yields 0xFF.
struct PcxInput {
  FILE* file;
  long taken;
};

int next_byte(PcxInput* input) {
  input->taken++;
  int b = fgetc(input->file);
  return b == EOF ? 0xFF : b;
}

// The size of an open file in bytes, with the file back at its start; -1 when it has no size
// that can be known (a pipe, a device).
long file_size(FILE* file) {
  if (fseek(file, 0, SEEK_END) != 0) return -1;
  long size = ftell(file);
  if (fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

int allocate_pcx_pixels(PcxPicture* picture, int width, int height) {
  picture->width = width;
  picture->height = height;
  size_t bytes = image_bytes(width, height);
  picture->pixels = bytes ? static_cast<uint8_t*>(malloc(bytes)) : nullptr;
  if (!picture->pixels) {
    console_printf("\ncouldn't allocate screen buffer");
    return 0;
  }
  return 1;
}

int pcx_palette_in_dac = 0;

void load_pcx(const char* name, PcxPicture* picture, int width, int height, int set_palette) {
  if (set_palette) pcx_palette_in_dac = 0;
  FILE* file = fopen(name, "rb");
  if (!file) {
    picture->pixels = nullptr;
    console_printf("\nCouldn't open file %s", name);
    return;
  }
  // A picture shorter than its header and palette is refused before anything is decoded;
  // one whose image data runs into its palette, after.
  const long size = file_size(file);
  if (size < PCX_HEADER_BYTES + PCX_PALETTE_BYTES) {
    picture->pixels = nullptr;
    console_printf(size < 0 ? PCX_UNREADABLE_MESSAGE : PCX_TOO_SHORT_MESSAGE, name);
    fclose(file);
    return;
  }
  PcxInput input = {file, 0};
  for (int i = 0; i < PCX_HEADER_BYTES; i++)
    picture->header[i] = static_cast<uint8_t>(next_byte(&input));
  if (!allocate_pcx_pixels(picture, width, height)) {
    fclose(file);
    return;
  }

  // Fill every byte of the buffer, the spare one included; in a well-formed file of this size
  // that last byte is the palette marker that follows the image data.
  const size_t total = image_bytes(width, height);
  const size_t image = total - 1;
  uint8_t* pixels = picture->pixels;
  size_t i = 0;
  long taken_for_image = i >= image ? input.taken : -1;
  while (i < total) {
    int b = next_byte(&input);
    if (b >= 0xC0) {
      size_t count = static_cast<size_t>(b & 0x3F);
      int value = next_byte(&input);                          // read even for a count of 0
      size_t stored = count < total - i ? count : total - i;  // cut at the end of the buffer
      memset(pixels + i, value, stored);
      i += count;
    } else {
      pixels[i++] = static_cast<uint8_t>(b);
    }
    if (taken_for_image < 0 && i >= image) taken_for_image = input.taken;
  }
  // The image proper must come from bytes in front of the palette: what the spare byte takes
  // (the marker, or the palette's first byte when a file has none) does not count, nor runs
  // that overshoot the image or data left over behind it.
  if (taken_for_image > size - PCX_PALETTE_BYTES) {
    free_pcx_pixels(picture);
    console_printf(PCX_TOO_SHORT_MESSAGE, name);
    fclose(file);
    return;
  }

  // The palette is always the last 768 bytes; the marker in front of it is not looked for.
  fseek(file, -PCX_PALETTE_BYTES, SEEK_END);
  for (int e = 0; e < PCX_PALETTE_ENTRIES; e++) {
    picture->palette[e].red = static_cast<uint8_t>(next_byte(&input) >> 2);
    picture->palette[e].green = static_cast<uint8_t>(next_byte(&input) >> 2);
    picture->palette[e].blue = static_cast<uint8_t>(next_byte(&input) >> 2);
  }
  fclose(file);

  if (set_palette) {
    for (int e = 0; e < PCX_PALETTE_ENTRIES; e++) set_palette_entry(e, &picture->palette[e]);
    pcx_palette_in_dac = 1;
  }
}

void free_pcx_pixels(PcxPicture* picture) {
  free(picture->pixels);
  picture->pixels = nullptr;
}

void bitmap_create(Bitmap* bitmap, int x, int y, int width, int height, int p1, int p2, int p3,
                   int p4, int p5, int p6) {
  bitmap->x = x;
  bitmap->y = y;
  bitmap->width = width;
  bitmap->height = height;
  const int parameters[6] = {p1, p2, p3, p4, p5, p6};
  memcpy(bitmap->parameters, parameters, sizeof parameters);
  bitmap->current_frame = 0;
  bitmap->grabbed_frames = 0;
  bitmap->extra = 0;
  bitmap->flag = 1;
  size_t bytes = image_bytes(width, height);
  bitmap->background = bytes ? static_cast<uint8_t*>(malloc(bytes)) : nullptr;
  for (int f = 0; f < BITMAP_MAX_FRAMES; f++) bitmap->frames[f] = nullptr;
}

void bitmap_grab(const PcxPicture* picture, Bitmap* bitmap, int frame, int cell_x, int cell_y) {
  if (frame < 0 || frame >= BITMAP_MAX_FRAMES) return;
  const int width = bitmap->width;
  const int height = bitmap->height;
  const size_t bytes = image_bytes(width, height);
  if (!bytes) return;
  uint8_t* buffer = bitmap->frames[frame];
  if (!buffer) {
    buffer = static_cast<uint8_t*>(malloc(bytes));
    if (!buffer) return;
    bitmap->frames[frame] = buffer;
  }
  memset(buffer, 0, bytes);

  // Corner of the image inside its cell, and the part of each row that lies in the picture:
  // columns 0..319 of the template, and only the picture's own width * height pixels.
  const int64_t x0 = static_cast<int64_t>(cell_x) * (static_cast<int64_t>(width) + 1) + 1;
  const int64_t y0 = static_cast<int64_t>(cell_y) * (static_cast<int64_t>(height) + 1) + 1;
  const int64_t limit =
      picture->pixels ? static_cast<int64_t>(picture->width) * picture->height : 0;
  const int64_t first = x0 < 0 ? 0 : x0;
  const int64_t row_end = x0 + width < PCX_TEMPLATE_ROW ? x0 + width : PCX_TEMPLATE_ROW;
  for (int r = 0; r < height; r++) {
    const int64_t row = y0 + r;
    if (row < 0) continue;
    if (row > limit / PCX_TEMPLATE_ROW) break;  // this and every later row lies past the picture
    const int64_t row_start = row * PCX_TEMPLATE_ROW;
    int64_t last = row_end;  // one past the last column copied
    if (row_start + last > limit) last = limit - row_start;
    if (last <= first) continue;
    memcpy(buffer + static_cast<size_t>(r) * width + (first - x0),
           picture->pixels + row_start + first, static_cast<size_t>(last - first));
  }
  bitmap->grabbed_frames++;
}

void bitmap_destroy(Bitmap* bitmap) {
  free(bitmap->background);
  bitmap->background = nullptr;
  for (int f = 0; f < BITMAP_MAX_FRAMES; f++) {
    free(bitmap->frames[f]);
    bitmap->frames[f] = nullptr;
  }
}

const uint8_t* bitmap_frame(const Bitmap* bitmap, int frame) {
  if (frame < 0 || frame >= BITMAP_MAX_FRAMES) return nullptr;
  return bitmap->frames[frame];
}
