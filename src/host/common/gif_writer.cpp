// Animated GIF output for the hosts (gif_writer.h), encoded by giflib.
#include "host/common/gif_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The display's frame as a fraction of a second: dots of its dot clock.
const int64_t FRAME_DOTS = DISPLAY_FRAME_DOTS;                 // 359,200
const int64_t DOTS_PER_CS = DISPLAY_DOT_CLOCK_HZ / 100;        // a hundredth of a second

// Pixel-aspect bytes: (byte + 15) / 64 is a pixel's width over its height. A 320x400 picture
// shown at 4:3 has pixels 5/3 as wide as high (byte 92 gives 1.672); a 640x400 one 5/6 (38
// gives 0.828).
const GifByteType ASPECT_320X400 = 92;
const GifByteType ASPECT_640X400 = 38;

int write_to_file(GifFileType* gif, const GifByteType* bytes, int length) {
  GifWriter* writer = static_cast<GifWriter*>(gif->UserData);
  size_t n = fwrite(bytes, 1, static_cast<size_t>(length), writer->file);
  if (n != static_cast<size_t>(length) && writer->write_errno == 0)
    writer->write_errno = errno ? errno : EIO;
  return static_cast<int>(n);
}

ColorMapObject* make_map(const uint32_t* palette, int size) {
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  if (!map) return nullptr;
  for (int i = 0; i < size; ++i) {
    map->Colors[i].Red = static_cast<GifByteType>(palette[i] & 0xFF);
    map->Colors[i].Green = static_cast<GifByteType>(palette[i] >> 8 & 0xFF);
    map->Colors[i].Blue = static_cast<GifByteType>(palette[i] >> 16 & 0xFF);
  }
  return map;
}

std::string reason(const GifWriter* writer, int gif_error) {
  if (writer->write_errno) return strerror(writer->write_errno);
  const char* text = GifErrorString(gif_error);
  return text ? text : "GIF encoding failed";
}

// Stops the writer for good: the file is closed and, when it is a regular file, removed, so
// that no broken GIF is left behind.
bool give_up(GifWriter* writer, const std::string& why) {
  if (!writer->failed) {
    writer->failed = true;
    writer->error = "cannot write " + writer->path + ": " + why;
  }
  if (writer->gif) {
    int ignored;
    EGifCloseFile(writer->gif, &ignored);
    writer->gif = nullptr;
  }
  if (writer->file) {
    fclose(writer->file);
    writer->file = nullptr;
    if (writer->regular_file) unlink(writer->path.c_str());
  }
  return false;
}

// The frame's colour numbers at the GIF's size, by nearest neighbour.
void scale_into(const GifWriter* writer, const ScanFrame* frame, uint8_t* out) {
  int in_w = frame->width, in_h = frame->height;
  int x_repeat = writer->width / in_w;  // 1 or 2
  for (int y = 0; y < writer->height; ++y) {
    // 400 rows to 480: in each group of six rows the fifth source row is shown twice.
    int src_y = writer->height == in_h ? y : (y / 6) * 5 + (y % 6 < 5 ? y % 6 : 4);
    const uint8_t* row = frame->index + static_cast<size_t>(src_y) * static_cast<size_t>(in_w);
    uint8_t* to = out + static_cast<size_t>(y) * static_cast<size_t>(writer->width);
    if (x_repeat == 1) {
      memcpy(to, row, static_cast<size_t>(in_w));
    } else {
      for (int x = 0; x < in_w; ++x) to[2 * x] = to[2 * x + 1] = row[x];
    }
  }
}

bool put_frame(GifWriter* writer, int delay_cs) {
  GraphicsControlBlock control = {};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(writer->gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR)
    return give_up(writer, reason(writer, writer->gif->Error));

  ColorMapObject* local = nullptr;
  bool same_as_global =
      writer->pending_palette_size == writer->global_size &&
      memcmp(writer->pending_palette, writer->global_palette,
             sizeof(uint32_t) * static_cast<size_t>(writer->global_size)) == 0;
  if (!same_as_global) {
    local = make_map(writer->pending_palette, writer->pending_palette_size);
    if (!local) return give_up(writer, "out of memory");
  } else if (writer->gif->Image.ColorMap) {
    // giflib keeps a copy of the last frame's own colour table and, given none for this frame,
    // drops the copy without freeing it: free it here, or a recording whose palette changes
    // back and forth loses a table's memory at every change.
    GifFreeMapObject(writer->gif->Image.ColorMap);
    writer->gif->Image.ColorMap = nullptr;
  }
  int status = EGifPutImageDesc(writer->gif, 0, 0, writer->width, writer->height, false, local);
  GifFreeMapObject(local);
  if (status == GIF_ERROR) return give_up(writer, reason(writer, writer->gif->Error));
  for (int y = 0; y < writer->height; ++y) {
    GifPixelType* row = writer->pending.data() + static_cast<size_t>(y) * writer->width;
    if (EGifPutLine(writer->gif, row, writer->width) == GIF_ERROR)
      return give_up(writer, reason(writer, writer->gif->Error));
  }
  ++writer->frames_written;
  return true;
}

// Writes the pending frame with the delay that brings the GIF's time to retrace end_number;
// a delay too long for one frame is split into several frames of the same picture.
bool flush_pending(GifWriter* writer, uint64_t end_number) {
  if (!writer->have_pending) return true;
  int64_t end_cs = gif_retrace_cs(end_number) - gif_retrace_cs(writer->first_number);
  int64_t delay = end_cs - writer->written_cs;
  do {
    int part = delay > GIF_MAX_DELAY_CS ? GIF_MAX_DELAY_CS : static_cast<int>(delay);
    if (!put_frame(writer, part)) return false;
    writer->written_cs += part;
    delay -= part;
  } while (delay > 0);
  writer->have_pending = false;
  return true;
}

}  // namespace

int64_t gif_retrace_cs(uint64_t n) {
  return (static_cast<int64_t>(n) * FRAME_DOTS * 2 + DOTS_PER_CS) / (2 * DOTS_PER_CS);
}

bool gif_open(GifWriter* writer, const char* path, GifScale scale, bool with_text,
              std::string* error) {
  writer->path = path;
  writer->scale = scale;
  writer->with_text = with_text;
  writer->failed = false;
  writer->error.clear();
  writer->write_errno = 0;
  writer->have_pending = writer->have_first = false;
  writer->global_size = 0;
  writer->written_cs = 0;
  writer->frames_written = 0;
  if (scale == GIF_SCALE_4X3) {
    writer->width = 640;
    writer->height = 480;
  } else {
    writer->width = with_text ? 640 : 320;
    writer->height = 400;
  }
  writer->pending.assign(static_cast<size_t>(writer->width) * writer->height, 0);

  errno = 0;
  writer->file = fopen(path, "wb");
  if (!writer->file) {
    writer->failed = true;
    writer->error = std::string("cannot write ") + path + ": " + strerror(errno);
    if (error) *error = writer->error;
    return false;
  }
  struct stat st;
  writer->regular_file = fstat(fileno(writer->file), &st) == 0 && S_ISREG(st.st_mode);
  int gif_error = 0;
  writer->gif = EGifOpen(writer, write_to_file, &gif_error);
  if (!writer->gif) {
    give_up(writer, reason(writer, gif_error));
    if (error) *error = writer->error;
    return false;
  }
  return true;
}

bool gif_add_frame(GifWriter* writer, const ScanFrame* frame, bool same_as_before) {
  if (writer->failed || !writer->gif) return false;
  if (frame->text_mode && !writer->with_text) {
    // The graphics picture before lasted until this retrace.
    if (writer->have_pending) return flush_pending(writer, frame->number);
    return true;
  }
  if (frame->width <= 0 || frame->height <= 0 || frame->width > SCAN_MAX_WIDTH ||
      frame->height > SCAN_MAX_HEIGHT || writer->width % frame->width != 0 ||
      frame->palette_size <= 0 || frame->palette_size > 256)
    return true;  // no picture a GIF of this size holds
  if (same_as_before && writer->have_pending) return true;

  if (!writer->have_first) {
    // The first frame fixes the screen: its palette becomes the global colour table.
    writer->have_first = true;
    writer->first_number = frame->number;
    writer->global_size = frame->palette_size;
    memcpy(writer->global_palette, frame->palette,
           sizeof(uint32_t) * static_cast<size_t>(frame->palette_size));
    ColorMapObject* global = make_map(frame->palette, frame->palette_size);
    if (!global) return give_up(writer, "out of memory");
    EGifSetGifVersion(writer->gif, true);
    writer->gif->AspectByte = writer->scale == GIF_SCALE_4X3 ? 0
                              : writer->width == 320     ? ASPECT_320X400
                                                         : ASPECT_640X400;
    int status = EGifPutScreenDesc(writer->gif, writer->width, writer->height, 8, 0, global);
    GifFreeMapObject(global);
    if (status == GIF_ERROR) return give_up(writer, reason(writer, writer->gif->Error));
    // Loop for ever.
    static const GifByteType application[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(writer->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(writer->gif, 11, application) == GIF_ERROR ||
        EGifPutExtensionBlock(writer->gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(writer->gif) == GIF_ERROR)
      return give_up(writer, reason(writer, writer->gif->Error));
  }
  if (frame->number < writer->first_number) return true;
  if (!flush_pending(writer, frame->number)) return false;
  writer->pending_start = frame->number;
  writer->pending_palette_size = frame->palette_size;
  memcpy(writer->pending_palette, frame->palette,
         sizeof(uint32_t) * static_cast<size_t>(frame->palette_size));
  scale_into(writer, frame, writer->pending.data());
  writer->have_pending = true;
  return true;
}

bool gif_close(GifWriter* writer, uint64_t end_number, std::string* error) {
  if (!writer->failed && writer->gif) {
    if (writer->have_pending && end_number <= writer->pending_start)
      end_number = writer->pending_start + 1;
    if (!writer->have_first) {
      // Nothing was shown: a screen of the GIF's size with no frame, which readers take.
      const uint32_t black[2] = {0xFF000000u, 0xFF000000u};
      ColorMapObject* map = make_map(black, 2);
      EGifSetGifVersion(writer->gif, true);
      if (!map ||
          EGifPutScreenDesc(writer->gif, writer->width, writer->height, 8, 0, map) == GIF_ERROR) {
        GifFreeMapObject(map);
        give_up(writer, reason(writer, writer->gif->Error));
      } else {
        GifFreeMapObject(map);
      }
    }
    if (!writer->failed) flush_pending(writer, end_number);
    if (!writer->failed) {
      int gif_error = 0;
      int status = EGifCloseFile(writer->gif, &gif_error);
      writer->gif = nullptr;
      bool flushed = fflush(writer->file) == 0;
      if (!flushed && writer->write_errno == 0) writer->write_errno = errno;
      bool closed = fclose(writer->file) == 0;
      if (!closed && writer->write_errno == 0) writer->write_errno = errno;
      writer->file = nullptr;
      if (status == GIF_ERROR || !flushed || !closed || writer->write_errno) {
        writer->failed = true;
        writer->error = "cannot write " + writer->path + ": " + reason(writer, gif_error);
        if (writer->regular_file) unlink(writer->path.c_str());
      }
    }
  }
  if (writer->failed) {
    if (error) *error = writer->error;
    return false;
  }
  return true;
}
