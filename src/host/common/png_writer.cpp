// PNG output for the hosts (png_writer.h), written with libpng row by row straight from the
// caller's buffer, so nothing but libpng's own state is allocated.
#include "host/common/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/output_file.h"

namespace {

// Largest side accepted: far beyond any frame, small enough that width * 4 fits an int.
const int PNG_MAX_SIDE = 1 << 16;

struct WriteContext {
  char message[256];
};

// libpng reports an error here and expects no return: back to the setjmp in write_png.
void on_png_error(png_structp png, png_const_charp message) {
  WriteContext* context = static_cast<WriteContext*>(png_get_error_ptr(png));
  snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

bool all_opaque(const uint8_t* rgba, int width, int height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i)
    if (rgba[i * 4 + 3] != 255) return false;
  return true;
}

// Encodes the image into the open file. Only plain locals that are set before the setjmp and
// not changed after it live across it.
bool write_png(FILE* file, const uint8_t* rgba, int width, int height, bool opaque,
               int aspect_x, int aspect_y, const ScanFrame* indexed, WriteContext* context) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, context, on_png_error, on_png_warning);
  if (!png) {
    snprintf(context->message, sizeof context->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    snprintf(context->message, sizeof context->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // The fastest deflate level and no row filter: on the demo's frames (flat colours on a black
  // background) this takes about a quarter of the default's time, for two to three times the
  // size.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  int colour_type = indexed ? PNG_COLOR_TYPE_PALETTE
                    : opaque ? PNG_COLOR_TYPE_RGB
                             : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (indexed) {
    // The palette as scanned out: the colour numbers' own colours, one byte a pixel, which
    // deflate has a third of the work with.
    png_color colours[256];
    for (int i = 0; i < indexed->palette_size; ++i) {
      uint32_t c = indexed->palette[i];
      colours[i].red = static_cast<png_byte>(c & 0xFF);
      colours[i].green = static_cast<png_byte>(c >> 8 & 0xFF);
      colours[i].blue = static_cast<png_byte>(c >> 16 & 0xFF);
    }
    png_set_PLTE(png, info, colours, indexed->palette_size);
    png_set_compression_strategy(png, Z_RLE);
  }
  if (aspect_x > 0 && aspect_y > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect_x),
                 static_cast<png_uint_32>(aspect_y), PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  if (indexed) {
    for (int y = 0; y < height; ++y)
      png_write_row(png, indexed->index + static_cast<size_t>(y) * static_cast<size_t>(width));
  } else {
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);  // rows keep their 4th byte; drop it
    size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool fail(std::string* error, const char* path, const char* reason) {
  if (error) *error = std::string("cannot write ") + path + ": " + reason;
  return false;
}

// Writes the image under a temporary name and renames it into place (output_file.h).
bool write_file(const char* path, const uint8_t* rgba, int width, int height, int aspect_x,
                int aspect_y, const ScanFrame* indexed, std::string* error) {
  OutputFile out;
  if (!output_open(&out, path, error)) return false;
  WriteContext context;
  context.message[0] = '\0';
  bool opaque = indexed || all_opaque(rgba, width, height);
  if (!write_png(out.file, rgba, width, height, opaque, aspect_x, aspect_y, indexed, &context)) {
    output_discard(&out);
    return fail(error, path, context.message[0] ? context.message : "write failed");
  }
  return output_commit(&out, error);
}

}  // namespace

bool png_write_rgba_aspect(const char* path, const uint8_t* rgba, int width, int height,
                           int aspect_x, int aspect_y, std::string* error) {
  if (!rgba || width <= 0 || height <= 0 || width > PNG_MAX_SIDE || height > PNG_MAX_SIDE)
    return fail(error, path, "no image to write (empty or oversized)");
  return write_file(path, rgba, width, height, aspect_x, aspect_y, nullptr, error);
}

bool png_write_scan_frame(const char* path, const ScanFrame* frame, std::string* error) {
  if (frame->width > SCAN_MAX_WIDTH || frame->height > SCAN_MAX_HEIGHT)
    return fail(error, path, "frame larger than the scan-out buffer");
  // Pixels per unit across and down: 3 x width by 4 x height, reduced, makes the picture 4:3
  // (3:5 for 320x400, 6:5 for 640x400).
  int across = 3 * frame->width, down = 4 * frame->height;
  int a = across, b = down;
  while (b != 0) {
    int r = a % b;
    a = b;
    b = r;
  }
  if (a > 0) {
    across /= a;
    down /= a;
  }
  if (frame->width <= 0 || frame->height <= 0)
    return fail(error, path, "no image to write (empty)");
  // A frame made without colour numbers (no palette) is written from its colours.
  bool indexed = frame->palette_size > 0 && frame->palette_size <= 256;
  return write_file(path, frame->rgba, frame->width, frame->height, across, down,
                    indexed ? frame : nullptr, error);
}

bool png_write_rgba(const char* path, const uint8_t* rgba, int width, int height,
                    std::string* error) {
  return png_write_rgba_aspect(path, rgba, width, height, 0, 0, error);
}
