// The headless host's command line: the usage text and the option parser.
#include "host/headless/options.h"

#include "host/common/command_line.h"
#include "host/common/inspect_overlay.h"
#include "host/common/run_folder.h"

#include "host/common/gif_writer.h"
#include "host/common/script.h"
#include "host/common/video_writer.h"

// One string built by joining adjacent literals, so RUN_FOLDER_HELP must expand to a string
// literal too; its text runs straight on into the line after it. Nothing ties this text to the
// parser: option names, ranges and defaults are written out by hand, so a change to the tables or
// checks below, or to a default in Options, has to be made here as well. A const array at
// namespace scope would be private to its source file; the extern declaration in options.h is what
// lets other files link to it.
const char USAGE[] =
    "Usage: polydemo-headless [OPTION]...\n"
    "Runs the demo program on the modelled PC with a virtual clock: no display, no waiting,\n"
    "the same run every time. The program's console output goes to stdout exactly as the\n"
    "program writes it; this host's own messages go to stderr.\n"
    "\n"
    "Options (an option's value may also be given as --option=VALUE):\n"
    "  --help                  show this text and exit\n"
    "  --version               show the version and exit\n"
    "  --dir DIR               the folder holding cube.plg, flame.plg and shuttile.pcx,\n"
    "                          looked in first (see Folders below); the paths of the other\n"
    "                          options stay relative to the current folder\n"
    "  --cube FILE             show the PLG file FILE as the cube (the program reads it as\n"
    "                          cube.plg)\n"
    "  --flame FILE            show the PLG file FILE as the flame (read as flame.plg)\n"
    "  --script FILE           drive the run with the key script FILE (format below)\n"
    "  --escape-after MS       press Escape at MS milliseconds of virtual time; a run with\n"
    "                          neither --script nor --escape-after presses it at 5000\n"
    "  --max-ms MS             stop the run at MS milliseconds of virtual time, as when a\n"
    "                          window is closed, and exit with status 3 (default 600000)\n"
    "  --png DIR               write each new scan-out as DIR/frame-00000.png,\n"
    "                          frame-00001.png, ...: one file at every vertical retrace whose\n"
    "                          picture differs from the retrace before, numbered from 00000\n"
    "                          in the order written; 320x400 in graphics mode, 640x400 in\n"
    "                          text mode, both marked (pHYs) to show at 4:3. DIR is created\n"
    "                          when missing.\n"
    "  --png-every-retrace     with --png, write a file at every graphics-mode retrace, equal\n"
    "                          to the one before or not, and none in text mode: file N shows\n"
    "                          graphics retrace N, at N / 70.09 s after the first\n"
    "  --every N               with --png, write only the first of every N files it would\n"
    "                          write (the numbers of the others are left out with\n"
    "                          --png-every-retrace, not reused)\n"
    "  --gif FILE              write the run as one animated GIF that plays at its true\n"
    "                          speed: a frame at each tick of --gif-fps showing the picture\n"
    "                          then on the display, equal frames merged, each with the exact\n"
    "                          palette it was shown with and only the rectangle that changed.\n"
    "                          The delays add up to the run's time within 0.01 s. Text\n"
    "                          screens are included unless --gif-graphics-only\n"
    "  --gif-fps N             the GIF's frames a second: 1 to 50 (default 35), every delay\n"
    "                          at least 0.02 s, which players honour; or 70 for a frame at\n"
    "                          every retrace, exact but slowed down by browsers and players,\n"
    "                          which raise delays under 0.02 s to 0.1 s\n"
    "  --gif-graphics-only     leave the text screens (and their time) out of the GIF\n"
    "  --gif-scale SCALE       4x3 (the default): 640x480 square pixels as every viewer shows\n"
    "                          them (graphics columns doubled, every fifth row repeated); or\n"
    "                          native: 320x400 (graphics only) or 640x400 with text screens,\n"
    "                          with a pixel-aspect byte for 4:3 that browsers ignore\n"
    "  --video FILE            write the graphics-mode retraces as a video, one frame a\n"
    "                          retrace (70.09 a second), marked to show at 4:3: FILE.mp4 is\n"
    "                          H.264 (yuv420p) that plays in browsers and on video sites;\n"
    "                          FILE.mkv is lossless H.264 in RGB, pixel for pixel the\n"
    "                          pictures --png-every-retrace writes\n"
    "  --video-scale N         enlarge the video's pixels N times, 1 to 8, by repeating them\n"
    "                          (default 1: 320x400); in .mp4 an even N gives every pixel its\n"
    "                          own colour, which yuv420p shares between two at 1\n"
    "  --stats                 at the end, print to stderr the retraces seen (all, and in\n"
    "                          graphics mode), the frames shown (graphics-mode retraces whose\n"
    "                          picture differs from the retrace before), the PNG files and\n"
    "                          console key waits, the virtual and the wall time of the run,\n"
    "                          and the wall time per frame: from the first graphics-mode\n"
    "                          retrace to the last, over the retraces between (the program\n"
    "                          draws one frame a retrace; PNG writing included)\n"
    "  --dump-state FILE       after the run, write the scene state as text to FILE\n"
    "  --refuse-direct-access  make the extender refuse direct access to memory\n"
    "  --inspect DIR           record how each frame is made and write, for each picture\n"
    "                          taken (as --png would number it), DIR/frame-00000.json:\n"
    "                          the display list, rejected polygons, every pixel write,\n"
    "                          every port access and the stages (docs/inspect-json.md)\n"
    "  --overlay KIND          draw an inspector overlay into the PNG files and the GIF:\n"
    "                          overdraw (writes per pixel as a heat map), outlines (listed,\n"
    "                          culled and clipped polygons) or order (draw-order numbers)\n"
    "\n"
    "Script: one command a line; '#' starts a comment.\n"
    "  at MS down KEY   press KEY at MS milliseconds of virtual time since the machine started\n"
    "  at MS up KEY     release KEY at MS\n"
    "  at MS tap KEY    press KEY at MS and release it 50 ms later\n"
    "  at MS key KEY    press KEY at MS as the answer to a console key wait: a wait open\n"
    "                   then lasts until MS (the window's --record-keys writes these)\n"
    "  key KEY          answer the program's next console key wait with KEY (in file order);\n"
    "                   key waits the script leaves unanswered get space\n"
    "Keys: esc 0-9 a-z minus equals backspace tab lbracket rbracket enter space semicolon\n"
    "  apostrophe grave backslash comma period slash lshift rshift lctrl rctrl lalt ralt lgui\n"
    "  rgui menu capslock f1-f12 printscreen sysreq scrolllock insert delete home end pageup\n"
    "  pagedown up down left right numlock kp0-kp9 kpdivide kpmultiply kpminus kpplus kpenter\n"
    "  kpperiod iso ro katakana yen henkan muhenkan\n"
    "\n"
    RUN_FOLDER_HELP
    "  ($XDG_DATA_DIRS, beside this program) is never written.\n"
    "\n"
    "Environment: POLYDEMO_OUTPUT_THREADS=N sets the threads that make the GIF's frames\n"
    "and the PNG files beside the run, 0 to 16, 0 for none (by default the GIF gets one\n"
    "fewer than the cores the host may run on, the PNG files one a core, each at most 3,\n"
    "and neither any on one core). The files are the same whatever N is.\n"
    "\n"
    "Exit status: the program's own: 0, or 1 when it could not load cube.plg or flame.plg\n"
    "(this host then names the folder it ran in on stderr); 2 for a bad command line,\n"
    "script or --cube/--flame file, or no encoder for the --video format; 3 when --max-ms\n"
    "stopped the run; 4 when a PNG file, the GIF, the video, the state dump or stdout could\n"
    "not be written. Every file is written under a temporary name and renamed into place\n"
    "when complete, so none is left half-written; SIGINT and SIGTERM end the run in order\n"
    "(outputs finished), then the host ends by that signal.\n";

// POLYDEMO_VERSION has to be a macro for a string literal, since it is joined to its neighbours at
// compile time; a number or a variable there would not compile.
const char VERSION_TEXT[] = "polydemo-headless " POLYDEMO_VERSION "\n";

namespace {

// The options that take a value. next_option gets this list without a length, so the nullptr must
// stay last. A name added here also needs a branch in parse_options: without one it falls into the
// final else, where its value is checked as a whole number and then stored nowhere.
const char* const WITH_VALUE[] = {"--script", "--escape-after", "--max-ms", "--png",
                                 "--every", "--dump-state", "--gif", "--gif-scale",
                                 "--gif-fps", "--video", "--video-scale",
                                 "--dir", "--cube", "--flame", "--inspect", "--overlay", nullptr};
// The options that stand alone, ended by nullptr in the same way. Each needs its own branch ahead
// of the final else, because that branch reads a value.
const char* const FLAGS[] = {"--help", "--version", "--stats", "--refuse-direct-access",
                             "--png-every-retrace", "--gif-graphics-only", nullptr};

}  // namespace

// Works in two passes: the loop checks and stores one option at a time, then the tests after it
// compare options with each other. Results go straight into *options, so a false return can leave
// it partly filled: "--stats --every 0" has already set stats when the 0 is refused. A repeated
// option overwrites the earlier one, so "--every 2 --every 5" leaves 5. The path fields keep
// pointers and not copies, so the text they point to must outlive *options.
bool parse_options(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    CommandLineOption option;
    // The index goes in by address so that next_option can move it past a value given as a
    // separate argument. When it returns false the error is passed on as it stands.
    if (!next_option(argc, argv, &i, WITH_VALUE, FLAGS, &option, error)) return false;
    const std::string& name = option.name;
    const char* value = option.value;
    if (name == "--help") {
      // Only recorded: parsing goes on, so a bad argument after --help still makes the whole call
      // return false.
      options->help = true;
    } else if (name == "--version") {
      options->version = true;
    } else if (name == "--stats") {
      options->stats = true;
    } else if (name == "--refuse-direct-access") {
      options->refuse_direct_access = true;
    } else if (name == "--png-every-retrace") {
      options->png_every_retrace = true;
    } else if (name == "--gif-graphics-only") {
      options->gif_graphics_only = true;
    } else if (name == "--gif-scale") {
      // Held as a std::string so that the comparisons look at the characters; == between two char
      // pointers would compare addresses.
      std::string scale = value;
      if (scale != "native" && scale != "4x3")
        return option_error(error, "option --gif-scale takes native or 4x3, not '" + scale + "'");
      // Only two spellings get this far, so anything other than 4x3 is native.
      options->gif_scale_4x3 = scale == "4x3";
    } else if (name == "--gif-fps" || name == "--video-scale") {
      // The two small-number options share one path; fps tells them apart for the range test, the
      // message and the field to fill.
      int64_t number = -1;
      bool fps = name == "--gif-fps";
      // The order of the tests matters. number means something only once parse_script_ms has
      // succeeded, and the bound of 70 comes before the cast to int, so a value too wide for int
      // cannot wrap round into the valid range: 2^32 + 35 would otherwise turn into 35.
      // gif_fps_valid then decides which rates up to 70 are allowed.
      bool ok = parse_script_ms(value, &number) &&
                (fps ? number <= 70 && gif_fps_valid(static_cast<int>(number))
                     : number >= 1 && number <= VIDEO_SCALE_MAX);
      // The ranges in these messages are plain text, so the 8 has to follow VIDEO_SCALE_MAX if
      // that changes.
      if (!ok)
        return option_error(error, fps ? std::string("option --gif-fps takes 1 to 50, or 70, not '") +
                                             value + "'"
                                       : std::string("option --video-scale takes 1 to 8, not '") +
                                             value + "'");
      if (fps) options->gif_fps = static_cast<int>(number);
      else options->video_scale = static_cast<int>(number);
    } else if (name == "--overlay") {
      // Options keeps the overlay as an int, so a typed local receives the parsed kind. It has no
      // initial value and is read only after parse_overlay has returned true.
      OverlayKind kind;
      if (!parse_overlay(value, &kind))
        return option_error(error, "option --overlay takes overdraw, outlines or order, not '" +
                                       std::string(value) + "'");
      options->overlay = kind;
    } else if (name == "--script" || name == "--png" || name == "--dump-state" ||
               name == "--gif" || name == "--dir" || name == "--cube" || name == "--flame" ||
               name == "--video" || name == "--inspect") {
      // An empty value, as in "--png=", is refused here, so a path field that is not nullptr
      // always names something. The checks after the loop rely on this when they test png_dir and
      // gif_path for null alone.
      if (!*value) return option_error(error, "option " + name + " needs a non-empty argument");
      if (name == "--dir") options->dir = value;
      if (name == "--cube") options->cube_path = value;
      if (name == "--flame") options->flame_path = value;
      if (name == "--script") options->script_path = value;
      if (name == "--png") options->png_dir = value;
      if (name == "--dump-state") options->dump_path = value;
      if (name == "--gif") options->gif_path = value;
      if (name == "--video") options->video_path = value;
      if (name == "--inspect") options->inspect_dir = value;
    } else {
      // What remains is --escape-after, --max-ms and --every, all whole numbers with a shared
      // upper limit.
      int64_t number = -1;
      // Escape may be pressed at time 0, which stays distinct from the -1 that means "not given".
      // A time limit or a step of 0 is refused, so --every 0 fails while --every 1 passes.
      int64_t least = name == "--escape-after" ? 0 : 1;
      // Only the lower bound is tested here; the upper one named in the message is left to
      // parse_script_ms.
      if (!parse_script_ms(value, &number) || number < least)
        return option_error(error, "option " + name + " needs a whole number from " +
                               std::to_string(least) + " to " + std::to_string(SCRIPT_MAX_MS) +
                               ", not '" + value + "'");
      if (name == "--escape-after") options->escape_ms = number;
      if (name == "--max-ms") options->max_ms = number;
      if (name == "--every") {
        options->every = number;
        // The default of every is 1, so the number alone cannot show whether the option was used.
        // With this flag, "--every 1" without --png is refused like any other step.
        options->every_given = true;
      }
    }
  }
  // These checks wait until every argument has been read, so order does not matter: "--every 3
  // --png out" is as good as "--png out --every 3". The GIF and video settings have no such check
  // and are accepted without --gif or --video.
  if (options->every_given && !options->png_dir)
    return option_error(error, "option --every applies only with --png");
  if (options->png_every_retrace && !options->png_dir)
    return option_error(error, "option --png-every-retrace applies only with --png");
  // Either output is enough for an overlay. Options starts overlay at 0, so OVERLAY_NONE has to
  // stay 0, or a run without --overlay, --png and --gif would be refused here.
  if (options->overlay != OVERLAY_NONE && !options->png_dir && !options->gif_path)
    return option_error(error, "option --overlay applies only with --png or --gif");
  return true;
}
