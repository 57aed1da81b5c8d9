// The window host's command line: what a run is asked to do, and the usage text.
#pragma once

#include <string>

const char WINDOW_PROGRAM[] = "polydemo";  // the name its messages begin with

// Exit statuses of the host's own (others are the program's).
const int WINDOW_EXIT_NO_WINDOW = 1;  // no display, or no window could be opened on it
const int WINDOW_EXIT_USAGE = 2;      // a bad command line, or no encoder for the video format
const int WINDOW_EXIT_OUTPUT_FAILED = 4;  // a recording, screenshot, key script or state dump

const int WINDOW_SCALE_MAX = 16;

// How the picture is enlarged: a whole multiple by nearest neighbour, then smoothed to the
// window's size (sharp), or nearest neighbour straight to the window's size.
enum WindowFilter { FILTER_SHARP, FILTER_NEAREST };

struct WindowOptions {
  bool help = false;
  bool version = false;
  const char* dir = nullptr;       // the run folder; nullptr: the current folder
  bool fullscreen = false;
  int scale = 0;                   // the first window as scale x 320x240; 0: fit the desktop
  const char* shot_dir = nullptr;  // where screenshots and recordings go; nullptr: the captures
                                   // folder under $XDG_DATA_HOME
  WindowFilter filter = FILTER_SHARP;
  bool integer_scale = false;  // the picture at whole multiples of 320x240 only, black bars
  const char* cube_path = nullptr;   // --cube FILE: shown as the cube
  const char* flame_path = nullptr;  // --flame FILE: shown as the flame
  bool print_config = false;         // --print-config: write the settings in force and exit
  const char* record_keys_path = nullptr;  // --record-keys FILE
  const char* dump_state_path = nullptr;   // --dump-state FILE
  bool stats = false;                      // --stats: the window's retrace counts at the end
  // F7's GIF and F8's video (the same names as the headless host's options).
  int gif_fps = 35;
  bool gif_scale_4x3 = true;
  bool gif_graphics_only = false;
  bool video_mkv = false;  // --video-format mp4 (default) or mkv
  int video_scale = 0;     // 0: the format's own
};

// The texts --help and --version print.
extern const char WINDOW_USAGE[];
extern const char WINDOW_VERSION_TEXT[];

// Reads argv[1..argc-1] into *options (which holds the defaults on entry). False on the first
// bad argument, with *error saying what is wrong, without the program's name.
bool parse_window_options(int argc, char** argv, WindowOptions* options, std::string* error);

// The option names (with "--") of those that take a value and of the flags, each list ending
// with nullptr; the settings file reads its keys through the same lists.
extern const char* const WINDOW_OPTIONS_WITH_VALUE[];
extern const char* const WINDOW_FLAGS[];
