// The window host's command line: the usage text and the option parser.
#include "host/window/options.h"

#include <cerrno>
#include <cstdlib>

#include "host/common/run_folder.h"
#include "host/common/command_line.h"
#include "host/common/gif_writer.h"

// Holds the help and version texts and turns the argument list into a WindowOptions. The parser
// takes one option at a time from next_option, which works from the two name lists below, then a
// chain of branches checks the value and stores it. Path options keep the pointer they are given,
// not a copy, so the argument text must outlive the options. The texts here repeat limits and
// defaults that the parser and WindowOptions set, so they have to be changed together.
const char WINDOW_USAGE[] =
    "Usage: polydemo [OPTION]...\n"
    "Runs the demo program on the modelled PC in real time and shows it in a window. The\n"
    "program's console output goes to stdout exactly as the program writes it; this\n"
    "window's own messages (screenshots, errors) go to stderr.\n"
    "\n"
    "Options (an option's value may also be given as --option=VALUE):\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "  --dir DIR         the folder holding cube.plg, flame.plg and shuttile.pcx, looked\n"
    "                    in first (see Folders below)\n"
    "  --cube FILE       show the PLG file FILE as the cube (read as cube.plg)\n"
    "  --flame FILE      show the PLG file FILE as the flame (read as flame.plg)\n"
    "  --fullscreen      start in fullscreen\n"
    "  --scale N         open the window at N times 320x240, N from 1 to 16, or auto (the\n"
    "                    default: the largest that fits the desktop)\n"
    "  --filter F        sharp (the default: enlarged by a whole multiple, then smoothed\n"
    "                    to the window) or nearest (nearest neighbour to the window)\n"
    "  --integer-scale   show the picture only at whole multiples of 320x240, with black\n"
    "                    bars around it\n"
    "  --shot-dir DIR    write screenshots and recordings into DIR, made when missing\n"
    "                    (default: the captures folder below)\n"
    "  --print-config    write the settings in force, and where each came from, in the\n"
    "                    settings file's form, and exit\n"
    "  --record-keys FILE  write every key the program's keyboard sees, and every answer\n"
    "                    to a console key wait, to FILE as a key script timed on the\n"
    "                    machine's clock: polydemo-headless --script FILE replays the\n"
    "                    session exactly (the machine then keeps its time by the program's\n"
    "                    waits, paced to the wall clock, as the headless host does)\n"
    "  --dump-state FILE when the program ends, write the scene state as text to FILE\n"
    "  --stats           when the program ends, say on stderr how many retraces the window\n"
    "                    showed, how many brought nothing new and how many it missed\n"
    "  --gif-fps N       F7's GIF frames a second: 1 to 50 (default 35; every delay at\n"
    "                    least 0.02 s, which players honour), or 70 for every retrace\n"
    "                    (exact, but browsers and players slow it down)\n"
    "  --gif-scale SCALE F7's GIF size: 4x3 (default) 640x480 square pixels, or native\n"
    "                    640x400 with a pixel-aspect byte that browsers ignore\n"
    "  --gif-graphics-only  leave the text screens out of F7's GIF\n"
    "  --video-format FORMAT  F8's video: mp4 (default; H.264 that plays in browsers) or\n"
    "                    mkv (lossless, pixel-exact)\n"
    "  --video-scale N   enlarge F8's video pixels N times, 1 to 8 (default 1: 320x400,\n"
    "                    marked to show at 4:3; an even N keeps every colour in mp4)\n"
    "\n"
    "Keys of the demo (nothing moves until a key is held):\n"
    "  any key          continue past the welcome screen, the palette screen, the report\n"
    "  w e r s d f      turn both objects (e/d about x, w/r about y, f/s about z)\n"
    "  Up, Down         travel forward, backward (also keypad 8, 2)\n"
    "  1 to 6           cube render mode: vertices, wireframe, constant, flat shaded,\n"
    "                   textured, textured and shaded\n"
    "  u, i             texture 0, texture 1 in the textured modes\n"
    "  c                on release: absolute or incremental rotation, and the scene reset\n"
    "  Esc              quit: the report follows, then any key ends the program\n"
    "Keys of the window:\n"
    "  F1               show or hide these keys over the picture (Esc hides them too)\n"
    "  Pause, F9        pause or resume the machine\n"
    "  F10              while paused: run one frame\n"
    "  F7               start or stop a GIF recording (polydemo-NNNN.gif)\n"
    "  F8               start or stop a video recording (polydemo-NNNN.mp4 or .mkv)\n"
    "  F11, Alt+Enter   fullscreen on or off\n"
    "  F12              screenshot: two PNG files, 4:3 and as scanned out\n"
    "Closing the window quits as Esc does.\n"
    "\n"
    RUN_FOLDER_HELP
    "  ($XDG_DATA_DIRS, beside this program) is never written. Screenshots and recordings\n"
    "  go to $XDG_DATA_HOME/polydemo/captures unless --shot-dir names a folder.\n"
    "\n"
    "Settings: the file $XDG_CONFIG_HOME/polydemo/polydemo.conf (~/.config/polydemo/\n"
    "polydemo.conf) holds lines \"KEY = VALUE\" for the options that are settings (scale,\n"
    "fullscreen, filter, integer-scale, shot-dir, gif-fps, gif-scale, gif-graphics-only,\n"
    "video-format, video-scale; a flag takes true or false); '#' or ';' begins a comment.\n"
    "The command line wins over the file.\n"
    "\n"
    "Environment: POLYDEMO_OUTPUT_THREADS=N sets the threads that make an F7 GIF's frames,\n"
    "0 to 16 (default: one fewer than the cores the program may run on, at most 3). The GIF\n"
    "is the same whatever N is.\n"
    "\n"
    "Exit status: the program's own: 0, or 1 when it could not load cube.plg or flame.plg\n"
    "(the folder it looked in is named on stderr); 1 when no window can be opened; 2 for a\n"
    "bad command line or settings file, or no encoder for the video format; 4 when a\n"
    "recording, a screenshot, the key script or the state dump could not be written.\n"
    "Recordings and files are written under a temporary name and renamed into place when\n"
    "complete.\n";

// POLYDEMO_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
const char WINDOW_VERSION_TEXT[] = "polydemo " POLYDEMO_VERSION "\n";

namespace {

// Reads a whole decimal number and accepts it only from least to most. *n is written even when the
// result is false, so callers use it only after true.
bool small_number(const char* value, long least, long most, long* n) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  *n = strtol(value, &end, 10);
  // The first character must be a digit because strtol itself would take leading spaces and a
  // sign: "+5" and " 5" are refused, and so is an empty value. The *end test refuses trailing text
  // such as "12x".
  return *value >= '0' && *value <= '9' && !*end && !errno && *n >= least && *n <= most;
}

}  // namespace

// A name added here also needs a branch in parse_window_options. Without one it would reach the
// last else, pass the test for an empty value and be dropped without a message.
const char* const WINDOW_OPTIONS_WITH_VALUE[] = {
    "--dir", "--scale", "--shot-dir", "--record-keys", "--dump-state", "--filter", "--cube",
    "--flame", "--gif-fps", "--gif-scale", "--video-format", "--video-scale", nullptr};
// A flag needs its own branch before the last else, because that else reads the value as text.
const char* const WINDOW_FLAGS[] = {"--help",          "--version",      "--fullscreen",
                                    "--integer-scale", "--print-config", "--stats",
                                    "--gif-graphics-only", nullptr};

// Options are stored as they are met, so a repeated one takes its last value: --scale 2 --scale
// auto leaves 0. On failure, those before the bad argument have already been stored.
bool parse_window_options(int argc, char** argv, WindowOptions* options, std::string* error) {
  // Starts at 1 to pass over the program's name. The index goes to next_option by address, since a
  // value may be an argument of its own.
  for (int i = 1; i < argc; ++i) {
    CommandLineOption option;
    if (!next_option(argc, argv, &i, WINDOW_OPTIONS_WITH_VALUE, WINDOW_FLAGS, &option,
                     error)) return false;
    const std::string& name = option.name;
    const char* value = option.value;
    if (name == "--help") {
      // Only noted here; parsing goes on, so a bad argument after --help still makes the call
      // fail.
      options->help = true;
    } else if (name == "--version") {
      options->version = true;
    } else if (name == "--fullscreen") {
      options->fullscreen = true;
    } else if (name == "--integer-scale") {
      options->integer_scale = true;
    } else if (name == "--print-config") {
      options->print_config = true;
    } else if (name == "--filter") {
      std::string filter = value;
      // The match is exact, case included: "Sharp" is refused.
      if (filter != "sharp" && filter != "nearest")
        return option_error(error, "option --filter takes sharp or nearest, not '" + filter + "'");
      options->filter = filter == "sharp" ? FILTER_SHARP : FILTER_NEAREST;
    } else if (name == "--scale" && std::string(value) == "auto") {
      // 0 can stand for auto because the numeric branch further down refuses it. This test has to
      // come before that branch, where "auto" would fail as not being a number.
      options->scale = 0;
    } else if (name == "--stats") {
      options->stats = true;
    } else if (name == "--gif-graphics-only") {
      options->gif_graphics_only = true;
    } else if (name == "--gif-fps") {
      long n = 0;
      // The range test runs first, so the cast to int cannot lose anything. gif_fps_valid then
      // decides within 1 to 70, where the rates between 50 and 70 have to be refused.
      if (!small_number(value, 1, 70, &n) || !gif_fps_valid(static_cast<int>(n)))
        return option_error(error, std::string("option --gif-fps takes 1 to 50, or 70, not '") +
                                       value + "'");
      options->gif_fps = static_cast<int>(n);
    } else if (name == "--video-scale") {
      long n = 0;
      // 0 is out of range here, so a video_scale of 0 keeps its meaning of no size having been
      // asked for.
      if (!small_number(value, 1, 8, &n))
        return option_error(error,
                            std::string("option --video-scale takes 1 to 8, not '") + value + "'");
      options->video_scale = static_cast<int>(n);
    } else if (name == "--gif-scale" || name == "--video-format") {
      std::string v = value;
      bool gif = name == "--gif-scale";
      // && binds tighter than the conditional operator, so each option is tested against its own
      // pair of words: "mp4" is good for --video-format but refused for --gif-scale.
      if (gif ? v != "4x3" && v != "native" : v != "mp4" && v != "mkv")
        return option_error(error, "option " + name + " takes " +
                                       (gif ? "4x3 or native" : "mp4 or mkv") + ", not '" + v +
                                       "'");
      // Only two words can get this far, so one comparison settles the setting. Both outcomes are
      // stored, which lets a later mp4 undo an earlier mkv.
      if (gif) options->gif_scale_4x3 = v == "4x3";
      else options->video_mkv = v == "mkv";
    } else if (name == "--scale") {
      char* end = nullptr;
      errno = 0;
      long n = strtol(value, &end, 10);
      bool digits = *value >= '0' && *value <= '9';
      // The same strict reading as small_number, with the limit taken from WINDOW_SCALE_MAX: 1 and
      // 16 pass, while 0, 17, "2x" and a number too long for a long are refused.
      if (!digits || *end || errno || n < 1 || n > WINDOW_SCALE_MAX)
        return option_error(error, "option --scale needs a whole number from 1 to " +
                               std::to_string(WINDOW_SCALE_MAX) + " or auto, not '" + value + "'");
      options->scale = static_cast<int>(n);
    } else {
      // What remains are the options naming a file or folder. Refusing an empty value, as in
      // --dir=, means that a pointer set below holds at least one character, and nullptr alone
      // says that the option was not given.
      if (!*value) return option_error(error, "option " + name + " needs a non-empty argument");
      if (name == "--dir") options->dir = value;
      if (name == "--shot-dir") options->shot_dir = value;
      if (name == "--record-keys") options->record_keys_path = value;
      if (name == "--dump-state") options->dump_state_path = value;
      if (name == "--cube") options->cube_path = value;
      if (name == "--flame") options->flame_path = value;
    }
  }
  // Reached only when every argument was accepted; with no arguments at all, the defaults stand
  // untouched.
  return true;
}
