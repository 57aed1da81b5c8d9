// polydemo-headless: runs the demo program on the modelled PC with a virtual clock, so a run is
// deterministic, needs no display and never sleeps. Key presses come from a script or the
// --escape-after option, the program's console text goes to stdout exactly as written, new
// scan-outs can be captured as PNG files, and --stats turns a run into a benchmark.
//
// Exit status: the program's own, or 2 for a bad command line or script, 3 when the --max-ms
// limit stopped the run, 4 when an output (PNG files, state dump, stdout) could not be written.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/scene.h"
#include "host/common/png_writer.h"
#include "host/common/script.h"
#include "machine/machine.h"

namespace {

const char PROGRAM[] = "polydemo-headless";
const int EXIT_USAGE = 2;
const int EXIT_TIME_LIMIT = 3;
const int EXIT_OUTPUT_FAILED = 4;
const int64_t DEFAULT_ESCAPE_MS = 5000;
const int64_t DEFAULT_MAX_MS = 600000;
const int64_t NS_PER_MS = 1000000;

const char USAGE[] =
    "Usage: polydemo-headless [OPTION]...\n"
    "Runs the demo program in the current directory on the modelled PC with a virtual clock:\n"
    "no display, no waiting, the same run every time. The program's console output goes to\n"
    "stdout exactly as the program writes it; this host's own messages go to stderr.\n"
    "\n"
    "Options (an option's value may also be given as --option=VALUE):\n"
    "  --help                  show this text and exit\n"
    "  --script FILE           drive the run with the key script FILE (format below)\n"
    "  --escape-after MS       press Escape at MS milliseconds of virtual time; a run with\n"
    "                          neither --script nor --escape-after presses it at 5000\n"
    "  --max-ms MS             stop the run at MS milliseconds of virtual time, as when a\n"
    "                          window is closed, and exit with status 3 (default 600000)\n"
    "  --png DIR               write each new scan-out as DIR/frame-00000.png,\n"
    "                          frame-00001.png, ...: one file at every vertical retrace whose\n"
    "                          picture differs from the retrace before; 320x400 in graphics\n"
    "                          mode, 640x400 in text mode. DIR is created when missing.\n"
    "  --every N               with --png, write only the first of every N new scan-outs\n"
    "  --stats                 at the end, print to stderr the retraces seen (all, and in\n"
    "                          graphics mode), the frames shown (graphics-mode retraces whose\n"
    "                          picture differs from the retrace before), the PNG files and\n"
    "                          console key waits, the virtual and the wall time of the run,\n"
    "                          and the wall time per frame: from the first graphics-mode\n"
    "                          retrace to the last, over the retraces between (the program\n"
    "                          draws one frame a retrace; PNG writing included)\n"
    "  --dump-state FILE       after the run, write the scene state as text to FILE\n"
    "  --refuse-direct-access  make the extender refuse direct access to memory\n"
    "\n"
    "Script: one command a line; '#' starts a comment.\n"
    "  at MS down KEY   press KEY at MS milliseconds of virtual time since the machine started\n"
    "  at MS up KEY     release KEY at MS\n"
    "  at MS tap KEY    press KEY at MS and release it 50 ms later\n"
    "  key KEY          answer the program's next console key wait with KEY (in file order);\n"
    "                   key waits the script leaves unanswered get space\n"
    "Keys: esc 0-9 a-z space enter tab backspace up down left right kp8 kp2 kp4 kp6\n"
    "\n"
    "Exit status: the program's own; 2 for a bad command line or script; 3 when --max-ms\n"
    "stopped the run; 4 when a PNG file, the state dump or stdout could not be written.\n";

struct Options {
  const char* script_path = nullptr;
  int64_t escape_ms = -1;  // -1: not given
  int64_t max_ms = DEFAULT_MAX_MS;
  const char* png_dir = nullptr;
  int64_t every = 1;
  bool every_given = false;
  bool stats = false;
  const char* dump_path = nullptr;
  bool refuse_direct_access = false;
};

// What the frame sink keeps between retraces. The previous picture lives in a static frame
// (about 1 MB, allocated once), so comparing costs no allocation.
struct Capture {
  bool compare = false;  // compare pictures at all (--png or --stats)
  std::string dir;
  std::vector<char> path;  // room for DIR/frame-NNNNN.png, sized once
  int64_t every = 1;
  uint64_t retraces = 0;
  uint64_t graphics_retraces = 0;
  uint64_t changes = 0;       // retraces whose picture differs from the retrace before
  uint64_t frames_shown = 0;  // those of them in graphics mode
  uint64_t files = 0;
  bool have_previous = false;
  bool failed = false;
  std::string error;
  // Wall time at the first and the last graphics-mode retrace.
  std::chrono::steady_clock::time_point first_graphics, last_graphics;
};

ScanFrame previous_frame;
Capture capture;
Script script;
size_t next_answer = 0;
size_t key_waits = 0;
bool time_limit_hit = false;
ScriptKeyEvent escape_press[2];

void usage_error(const std::string& message) {
  fprintf(stderr, "%s: %s (see %s --help)\n", PROGRAM, message.c_str(), PROGRAM);
}

// Parses the command line; false after a message on stderr. *help is set for --help.
bool parse_options(int argc, char** argv, Options* options, bool* help) {
  *help = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string name = arg;
    const char* value = nullptr;
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = argv[i] + equals + 1;
    }
    bool takes_value = name == "--script" || name == "--escape-after" || name == "--max-ms" ||
                       name == "--png" || name == "--every" || name == "--dump-state";
    bool is_flag = name == "--help" || name == "--stats" || name == "--refuse-direct-access";
    if (!takes_value && !is_flag) {
      if (arg.compare(0, 1, "-") == 0)
        usage_error("unknown option '" + arg + "'");
      else
        usage_error("unexpected argument '" + arg + "'");
      return false;
    }
    if (is_flag && value) {
      usage_error("option " + name + " takes no value");
      return false;
    }
    if (takes_value && !value) {
      if (i + 1 >= argc) {
        usage_error("option " + name + " needs an argument");
        return false;
      }
      value = argv[++i];
    }
    if (name == "--help") {
      *help = true;
    } else if (name == "--stats") {
      options->stats = true;
    } else if (name == "--refuse-direct-access") {
      options->refuse_direct_access = true;
    } else if (name == "--script" || name == "--png" || name == "--dump-state") {
      if (!*value) {
        usage_error("option " + name + " needs a non-empty argument");
        return false;
      }
      if (name == "--script") options->script_path = value;
      if (name == "--png") options->png_dir = value;
      if (name == "--dump-state") options->dump_path = value;
    } else {
      int64_t number = -1;
      int64_t least = name == "--escape-after" ? 0 : 1;
      if (!parse_script_ms(value, &number) || number < least) {
        usage_error("option " + name + " needs a whole number from " + std::to_string(least) +
                    " to " + std::to_string(SCRIPT_MAX_MS) + ", not '" + value + "'");
        return false;
      }
      if (name == "--escape-after") options->escape_ms = number;
      if (name == "--max-ms") options->max_ms = number;
      if (name == "--every") {
        options->every = number;
        options->every_given = true;
      }
    }
  }
  if (options->every_given && !options->png_dir) {
    usage_error("option --every applies only with --png");
    return false;
  }
  return true;
}

// Creates dir and its missing parents; true when it exists as a folder afterwards.
bool make_folder(const std::string& dir, std::string* error) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create " + part + ": " + strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "cannot use " + dir + " as the folder for PNG files: not a folder";
    return false;
  }
  return true;
}

bool same_picture(const ScanFrame* a, const ScanFrame* b) {
  if (a->width != b->width || a->height != b->height || a->text_mode != b->text_mode)
    return false;
  size_t bytes = static_cast<size_t>(a->width) * static_cast<size_t>(a->height) * 4;
  return memcmp(a->rgba, b->rgba, bytes) == 0;
}

void on_frame(const ScanFrame* frame, void*) {
  ++capture.retraces;
  if (!capture.compare) return;
  if (frame->width <= 0 || frame->height <= 0 || frame->width > SCAN_MAX_WIDTH ||
      frame->height > SCAN_MAX_HEIGHT)
    return;
  if (!frame->text_mode) {
    capture.last_graphics = std::chrono::steady_clock::now();
    if (capture.graphics_retraces++ == 0) capture.first_graphics = capture.last_graphics;
  }
  if (capture.have_previous && same_picture(frame, &previous_frame)) return;

  size_t bytes = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4;
  previous_frame.width = frame->width;
  previous_frame.height = frame->height;
  previous_frame.text_mode = frame->text_mode;
  previous_frame.number = frame->number;
  memcpy(previous_frame.rgba, frame->rgba, bytes);
  capture.have_previous = true;

  uint64_t change = capture.changes++;
  if (!frame->text_mode) ++capture.frames_shown;
  if (capture.dir.empty() || capture.failed) return;
  if (change % static_cast<uint64_t>(capture.every) != 0) return;
  snprintf(capture.path.data(), capture.path.size(), "%s/frame-%05" PRIu64 ".png",
           capture.dir.c_str(), capture.files);
  if (!png_write_scan_frame(capture.path.data(), frame, &capture.error)) {
    // Stop capturing at the first failure: later files would leave a gap in the numbering.
    capture.failed = true;
    fprintf(stderr, "%s: %s; no further PNG files are written\n", PROGRAM,
            capture.error.c_str());
    return;
  }
  ++capture.files;
}

void on_console(const char* text, size_t length, void*) { fwrite(text, 1, length, stdout); }

void on_key_wait(void*) {
  ++key_waits;
  int key = next_answer < script.answers.size() ? script.answers[next_answer++] : KEY_SPACE;
  machine_key_event(key, true);
  machine_key_event(key, false);
}

void on_timed_key(void* context) {
  const ScriptKeyEvent* event = static_cast<const ScriptKeyEvent*>(context);
  machine_key_event(event->key, event->down);
}

void on_time_limit(void*) {
  time_limit_hit = true;
  machine_request_quit();
}

bool schedule_key(const ScriptKeyEvent* event) {
  return machine_schedule(event->at_ms * NS_PER_MS, on_timed_key,
                          const_cast<ScriptKeyEvent*>(event));
}

// In virtual time the program's computing takes no time, so it draws one frame per retrace:
// the wall time between graphics-mode retraces is the cost of one frame.
void print_stats(double wall_ms) {
  double frame_us = 0;
  if (capture.graphics_retraces > 1)
    frame_us = std::chrono::duration<double, std::micro>(capture.last_graphics -
                                                         capture.first_graphics)
                   .count() /
               static_cast<double>(capture.graphics_retraces - 1);
  fprintf(stderr,
          "%s: retraces: %" PRIu64 ", graphics retraces: %" PRIu64 ", frames shown: %" PRIu64
          ", PNG files written: %" PRIu64 ", console key waits: %zu\n",
          PROGRAM, capture.retraces, capture.graphics_retraces, capture.frames_shown,
          capture.files, key_waits);
  fprintf(stderr, "%s: virtual time: %.1f ms, wall time: %.1f ms, per frame: %.1f us\n",
          PROGRAM, static_cast<double>(machine_now_ns()) / NS_PER_MS, wall_ms, frame_us);
}

// Writes the scene state text to path; false after a message on stderr.
bool dump_state(const char* path) {
  static char text[1 << 16];
  int length = format_scene_state(text, static_cast<int>(sizeof text));
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof text) - 1) length = static_cast<int>(sizeof text) - 1;
  errno = 0;
  FILE* file = fopen(path, "wb");
  bool written = file && fwrite(text, 1, static_cast<size_t>(length), file) ==
                             static_cast<size_t>(length);
  int write_errno = errno;
  if (file && fclose(file) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    fprintf(stderr, "%s: cannot write the scene state to %s: %s\n", PROGRAM, path,
            strerror(write_errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!parse_options(argc, argv, &options, &help)) return EXIT_USAGE;
  if (help) {
    fputs(USAGE, stdout);
    return fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
  }

  if (options.script_path) {
    std::string error;
    if (!load_script(options.script_path, &script, &error)) {
      fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
      return EXIT_USAGE;
    }
  }
  if (options.png_dir) {
    capture.dir = options.png_dir;
    while (capture.dir.size() > 1 && capture.dir.back() == '/') capture.dir.pop_back();
    std::string error;
    if (!make_folder(capture.dir, &error)) {
      fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
      return EXIT_OUTPUT_FAILED;
    }
    capture.path.resize(capture.dir.size() + 32);
    capture.every = options.every;
  }
  capture.compare = options.png_dir || options.stats;

  MachineConfig config;
  config.clock = CLOCK_VIRTUAL;
  config.refuse_direct_access = options.refuse_direct_access;
  machine_reset(&config);
  machine_set_console_sink(on_console, nullptr);
  machine_set_frame_sink(on_frame, nullptr);
  machine_set_key_wait_hook(on_key_wait, nullptr);

  bool scheduled = true;
  for (const ScriptKeyEvent& event : script.timed) scheduled = scheduled && schedule_key(&event);
  int64_t escape_ms = options.escape_ms;
  if (escape_ms < 0 && !options.script_path) escape_ms = DEFAULT_ESCAPE_MS;
  if (escape_ms >= 0) {
    // A tap, so that Escape is not left held for the program's final key wait.
    escape_press[0] = {escape_ms, KEY_ESCAPE, true};
    escape_press[1] = {escape_ms + SCRIPT_TAP_MS, KEY_ESCAPE, false};
    scheduled = scheduled && schedule_key(&escape_press[0]) && schedule_key(&escape_press[1]);
  }
  scheduled = scheduled && machine_schedule(options.max_ms * NS_PER_MS, on_time_limit, nullptr);
  if (!scheduled) {
    fprintf(stderr, "%s: the machine cannot hold all of the run's timed events\n", PROGRAM);
    return EXIT_USAGE;
  }

  auto started = std::chrono::steady_clock::now();
  int status = demo_main();
  double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
          .count();
  machine_set_frame_sink(nullptr, nullptr);
  machine_set_console_sink(nullptr, nullptr);
  machine_set_key_wait_hook(nullptr, nullptr);

  bool output_failed = capture.failed;
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write the program's console output to stdout\n", PROGRAM);
    output_failed = true;
  }
  if (options.dump_path && !dump_state(options.dump_path)) output_failed = true;
  if (options.stats) print_stats(wall_ms);
  if (next_answer < script.answers.size())
    fprintf(stderr, "%s: note: %zu of the script's %zu key answers were not used\n", PROGRAM,
            script.answers.size() - next_answer, script.answers.size());
  if (time_limit_hit)
    fprintf(stderr,
            "%s: stopped the run at the time limit of %" PRId64
            " ms of virtual time (--max-ms)\n",
            PROGRAM, options.max_ms);
  if (output_failed) return EXIT_OUTPUT_FAILED;
  if (time_limit_hit) return EXIT_TIME_LIMIT;
  return status;
}
