// The headless host's command line: what a run is asked to do, and the usage text.
#pragma once

#include <cstdint>
#include <string>

const char HEADLESS_PROGRAM[] = "polydemo-headless";  // the name its messages begin with

// Exit statuses of the host's own (others are the program's).
const int EXIT_USAGE = 2;          // a bad command line or script, or no encoder for --video
const int EXIT_TIME_LIMIT = 3;     // --max-ms stopped the run
const int EXIT_OUTPUT_FAILED = 4;  // a PNG file, the GIF, the video, the state dump or stdout failed

const int64_t DEFAULT_ESCAPE_MS = 5000;
const int64_t DEFAULT_MAX_MS = 600000;

struct Options {
  bool help = false;
  bool version = false;
  const char* dir = nullptr;  // the run folder (--dir); nullptr: the current folder
  const char* cube_path = nullptr;   // --cube FILE: shown as the cube
  const char* flame_path = nullptr;  // --flame FILE: shown as the flame
  const char* script_path = nullptr;
  int64_t escape_ms = -1;  // -1: not given
  int64_t max_ms = DEFAULT_MAX_MS;
  const char* png_dir = nullptr;
  int64_t every = 1;
  bool every_given = false;
  bool png_every_retrace = false;
  const char* gif_path = nullptr;
  bool gif_scale_4x3 = true;
  bool gif_graphics_only = false;
  int gif_fps = 35;
  const char* video_path = nullptr;
  int video_scale = 0;  // 0: the format's own (2 for .mp4, 1 for .mkv)
  bool stats = false;
  const char* dump_path = nullptr;
  bool refuse_direct_access = false;
  const char* inspect_dir = nullptr;  // --inspect: a JSON record beside each picture taken
  int overlay = 0;                    // --overlay: an OverlayKind, drawn into PNG and GIF
};

// The texts --help and --version print.
extern const char USAGE[];
extern const char VERSION_TEXT[];

// Reads argv[1..argc-1] into *options (which holds the defaults on entry). False on the first
// bad argument, with *error saying what is wrong, without the program's name.
bool parse_options(int argc, char** argv, Options* options, std::string* error);
