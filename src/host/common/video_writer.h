// Video output for the native hosts (the headless --video, the window's F8), with Debian's
// FFmpeg libraries. One video frame for every graphics-mode retrace (text screens are left out),
// on the display's own clock: the time base is one retrace, 800 x 449 dots of 25.175 MHz
// (70.086 frames a second, not a rounded 70). The picture is enlarged a whole number of times
// by repeating pixels and marked with the sample aspect ratio 5:3 that makes it 4:3 on screen.
//
// The container and codec come from the file name:
//   .mp4  H.264 (libx264) in yuv420p with the index at the front: plays in browsers, players
//         and on video sites. At an even scale each chroma sample covers exactly one source
//         pixel, so no colour bleeds into its neighbour.
//   .mkv  lossless H.264 in RGB (libx264rgb at quantiser 0): every frame pixel for pixel the
//         scanned-out picture, for pixel work (ffmpeg and most players read it; browsers not).
// The file is written under a temporary name and renamed into place when complete.
//
// The encoding itself is a module of its own, polydemo-video.so (host/video), found at
// ../lib/polydemo/ beside the folder of the running program, in the build tree as in an
// install. It is loaded the first time a video or its encoder is asked for: FFmpeg and the
// hundred and more libraries under it take tens of milliseconds to load and bind, more than
// a ten-second run of the demo takes, and a run that writes no video never pays for them.
// Where the module cannot be loaded, no encoder is available and video_open says why.
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"

const int VIDEO_SCALE_MAX = 8;

enum VideoFormat { VIDEO_MP4, VIDEO_MKV, VIDEO_UNKNOWN };

// The format a file name asks for.
inline VideoFormat video_format_of(const char* path) {
  const size_t length = strlen(path);
  auto ends = [&](const char* suffix) {
    const size_t n = strlen(suffix);
    return length > n && strcasecmp(path + length - n, suffix) == 0;
  };
  if (ends(".mp4")) return VIDEO_MP4;
  if (ends(".mkv")) return VIDEO_MKV;
  return VIDEO_UNKNOWN;
}
// The default enlargement of a format: 1 (320x400, shown at 4:3 by the aspect ratio).
inline int video_default_scale(VideoFormat) { return 1; }

// The encoder name a format needs ("libx264" for .mp4, "libx264rgb" for .mkv).
inline const char* video_encoder_name(VideoFormat format) {
  return format == VIDEO_MKV ? "libx264rgb" : "libx264";
}
// Whether videos of the format can be written: the encoder module loads and this FFmpeg has
// the encoder. Otherwise *why (when given) says what is missing, as a sentence for the user.
bool video_encoder_available(VideoFormat format, std::string* why = nullptr);

enum VideoOpenResult {
  VIDEO_OPENED,
  VIDEO_NO_ENCODER,  // a name of no known format, or this FFmpeg lacks the encoder
  VIDEO_OPEN_FAILED  // the file could not be made
};

struct VideoState;  // the FFmpeg side

struct VideoWriter {
  std::string path;
  VideoFormat format = VIDEO_UNKNOWN;
  int scale = 1;
  int threads = 0;  // encoder threads; 0: as many as the encoder likes
  bool failed = false;
  std::string error;
  uint64_t frames = 0;  // video frames written (graphics retraces taken)
  VideoState* state = nullptr;
};

// Creates the video for frames of 320x400 at scale (0: the format's default). Allocates what
// encoding needs. On VIDEO_NO_ENCODER or VIDEO_OPEN_FAILED, *error says why and nothing is left
// on disk.
VideoOpenResult video_open(VideoWriter* writer, const char* path, int scale, int threads,
                           std::string* error);
// One graphics-mode retrace's picture (its colour numbers and palette); a text-mode frame is
// ignored. same_as_before: the picture equals the one given before (it is then repeated
// without converting it again). False once writing has failed (writer->error says why); the
// file is then removed and later calls do nothing.
bool video_add_frame(VideoWriter* writer, const ScanFrame* frame, bool same_as_before);
// The graphics picture given last, once more (for a host that knows it is unchanged without a
// scan-out). Nothing before the first picture.
bool video_repeat_frame(VideoWriter* writer);
// Flushes the encoder, writes the index and renames the file into place. False with *error
// when it could not be completed (the file is then removed). Safe on a writer that failed or
// was never opened; frees everything.
bool video_close(VideoWriter* writer, std::string* error);
// Stops without keeping anything.
void video_abandon(VideoWriter* writer);
