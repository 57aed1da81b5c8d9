// polydemo-headless: runs the demo program on the modelled PC with a virtual clock, so a run is
// deterministic, needs no display and never sleeps. Key presses come from a script or the
// --escape-after option, the program's console text goes to stdout exactly as written, new
// scan-outs can be captured as PNG files, and --stats turns a run into a benchmark.
//
// Exit status: the program's own, or 2 for a bad command line or script, 3 when the --max-ms
// limit stopped the run, 4 when an output (PNG files, state dump, stdout) could not be written.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "host/common/script.h"
#include "host/headless/capture.h"
#include "host/headless/options.h"
#include "machine/keys.h"
#include "machine/machine.h"

namespace {

const int64_t NS_PER_MS = 1000000;

// Everything one run holds; the machine's callbacks get it as their context.
struct Run {
  Options options;
  Script script;
  Capture capture;
  size_t next_answer = 0;  // the script's next answer to a console key wait
  size_t key_waits = 0;
  bool time_limit_hit = false;
  ScriptKeyEvent escape_press[2];  // the Escape tap of --escape-after
};

// Static for its size (the capture's previous picture is about 1 MB).
Run the_run;

void on_frame(const ScanFrame* frame, void* context) {
  capture_frame(&static_cast<Run*>(context)->capture, frame);
}

void on_console(const char* text, size_t length, void*) { fwrite(text, 1, length, stdout); }

void on_key_wait(void* context) {
  Run* run = static_cast<Run*>(context);
  ++run->key_waits;
  const std::vector<int>& answers = run->script.answers;
  int key = run->next_answer < answers.size() ? answers[run->next_answer++] : KEY_SPACE;
  machine_key_event(key, true);
  machine_key_event(key, false);
}

void on_timed_key(void* context) {
  const ScriptKeyEvent* event = static_cast<const ScriptKeyEvent*>(context);
  machine_key_event(event->key, event->down);
}

void on_time_limit(void* context) {
  static_cast<Run*>(context)->time_limit_hit = true;
  machine_request_quit();
}

bool schedule_key(const ScriptKeyEvent* event) {
  return machine_schedule(event->at_ms * NS_PER_MS, on_timed_key,
                          const_cast<ScriptKeyEvent*>(event));
}

// Schedules the script's key events, the Escape tap and the time limit; false when the
// machine's queue cannot hold them all.
bool schedule_run(Run* run) {
  bool scheduled = true;
  for (const ScriptKeyEvent& event : run->script.timed)
    scheduled = scheduled && schedule_key(&event);
  int64_t escape_ms = run->options.escape_ms;
  if (escape_ms < 0 && !run->options.script_path) escape_ms = DEFAULT_ESCAPE_MS;
  if (escape_ms >= 0) {
    // A tap, so that Escape is not left held for the program's final key wait.
    run->escape_press[0] = {escape_ms, KEY_ESCAPE, true};
    run->escape_press[1] = {escape_ms + SCRIPT_TAP_MS, KEY_ESCAPE, false};
    scheduled = scheduled && schedule_key(&run->escape_press[0]) &&
                schedule_key(&run->escape_press[1]);
  }
  return scheduled && machine_schedule(run->options.max_ms * NS_PER_MS, on_time_limit, run);
}

void print_stats(const Run* run, double wall_ms) {
  const Capture* c = &run->capture;
  fprintf(stderr,
          "%s: retraces: %" PRIu64 ", graphics retraces: %" PRIu64 ", frames shown: %" PRIu64
          ", PNG files written: %" PRIu64 ", console key waits: %zu\n",
          HEADLESS_PROGRAM, c->retraces, c->graphics_retraces, c->frames_shown, c->files,
          run->key_waits);
  fprintf(stderr, "%s: virtual time: %.1f ms, wall time: %.1f ms, per frame: %.1f us\n",
          HEADLESS_PROGRAM, static_cast<double>(machine_now_ns()) / NS_PER_MS, wall_ms,
          capture_frame_us(c));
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
    fprintf(stderr, "%s: cannot write the scene state to %s: %s\n", HEADLESS_PROGRAM, path,
            strerror(write_errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Run* run = &the_run;
  std::string error;
  if (!parse_options(argc, argv, &run->options, &error)) {
    fprintf(stderr, "%s: %s (see %s --help)\n", HEADLESS_PROGRAM, error.c_str(),
            HEADLESS_PROGRAM);
    return EXIT_USAGE;
  }
  const Options* options = &run->options;
  if (options->help) {
    fputs(USAGE, stdout);
    return fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
  }
  if (options->script_path && !load_script(options->script_path, &run->script, &error)) {
    fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
    return EXIT_USAGE;
  }
  if (!capture_start(&run->capture, options->png_dir, options->every, options->stats, &error)) {
    fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
    return EXIT_OUTPUT_FAILED;
  }

  MachineConfig config;
  config.clock = CLOCK_VIRTUAL;
  config.refuse_direct_access = options->refuse_direct_access;
  machine_reset(&config);
  machine_set_console_sink(on_console, run);
  machine_set_frame_sink(on_frame, run);
  machine_set_key_wait_hook(on_key_wait, run);
  if (!schedule_run(run)) {
    fprintf(stderr, "%s: the machine cannot hold all of the run's timed events\n",
            HEADLESS_PROGRAM);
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

  bool output_failed = run->capture.failed;
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write the program's console output to stdout\n",
            HEADLESS_PROGRAM);
    output_failed = true;
  }
  if (options->dump_path && !dump_state(options->dump_path)) output_failed = true;
  if (options->stats) print_stats(run, wall_ms);
  size_t answers = run->script.answers.size();
  if (run->next_answer < answers)
    fprintf(stderr, "%s: note: %zu of the script's %zu key answers were not used\n",
            HEADLESS_PROGRAM, answers - run->next_answer, answers);
  if (run->time_limit_hit)
    fprintf(stderr,
            "%s: stopped the run at the time limit of %" PRId64
            " ms of virtual time (--max-ms)\n",
            HEADLESS_PROGRAM, options->max_ms);
  if (output_failed) return EXIT_OUTPUT_FAILED;
  if (run->time_limit_hit) return EXIT_TIME_LIMIT;
  return status;
}
