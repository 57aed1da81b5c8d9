// polydemo-headless: runs the demo program on the modelled PC with a virtual clock, so a run is
// deterministic, needs no display and never sleeps. Key presses come from a script or the
// --escape-after option, the program's console text goes to stdout exactly as written, new
// scan-outs can be captured as PNG files or one GIF, and --stats turns a run into a benchmark.
//
// Exit status: the program's own (1 when it could not load its objects), or 2 for a bad command
// line or script, 3 when the --max-ms limit stopped the run, 4 when an output (PNG files, the
// GIF, the state dump, stdout) could not be written.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/common/run_folder.h"
#include "host/common/script.h"
#include "host/common/state_dump.h"
#include "host/headless/capture.h"
#include "host/headless/options.h"
#include "host/headless/stop_signals.h"
#include "inspect/inspect.h"
#include "machine/keys.h"
#include "machine/machine.h"

namespace {

const int64_t NS_PER_MS = 1000000;

// One thing the run does at a time: a key event, or the end of the run at the time limit.
struct Cue {
  int64_t at_ns;
  const ScriptKeyEvent* key;  // nullptr: the time limit
};

// Everything one run holds; the machine's callbacks get it as their context.
struct Run {
  Options options;
  // The output paths, made absolute when the run changes folder (--dir).
  std::string png_dir, dump_path, gif_path, video_path, inspect_dir;
  Script script;
  Capture capture;
  GifWriter gif;
  VideoWriter video;
  size_t next_answer = 0;  // the script's next answer to a console key wait
  std::vector<const ScriptKeyEvent*> timed_answers;  // 'at MS key' events, in time order
  size_t timed_answers_pressed = 0;
  // Everything the run does at a time of its own, in the order done: the script's key events,
  // the Escape tap and the time limit, played by one host event (see play_cues).
  std::vector<Cue> cues;
  size_t next_cue = 0;
  size_t key_waits = 0;
  bool time_limit_hit = false;
  ScriptKeyEvent escape_press[2];  // the Escape tap of --escape-after
};

// Static for its size (the capture's previous picture is about 1 MB).
Run the_run;

// The picture is scanned out only when a PNG file needs it.
void on_retrace(const RetraceView* view, void* context) {
  // SIGINT or SIGTERM: the run ends as when a window is closed, its outputs finished.
  if (stop_signal_received() && !machine_quit_requested()) machine_request_quit();
  capture_retrace(&static_cast<Run*>(context)->capture, view);
}

void on_port_access(const PortAccess* a, void*) {
  inspect_port_access(a->port, a->value, a->write, a->time_ns, a->scanline, a->dot);
}

void on_console(const char* text, size_t length, void*) {
  fwrite(text, 1, length, stdout);
  watch_console_for_picture(HEADLESS_PROGRAM, text, length);
}

void on_key_wait(void* context) {
  Run* run = static_cast<Run*>(context);
  ++run->key_waits;
  if (stop_signal_received()) {
    if (!machine_quit_requested()) machine_request_quit();
    return;  // the wait returns Escape
  }
  // A timed answer still to come: the wait lasts until its press.
  if (run->timed_answers_pressed < run->timed_answers.size()) {
    machine_run_until(run->timed_answers[run->timed_answers_pressed]->at_ms * NS_PER_MS);
    return;
  }
  const std::vector<int>& answers = run->script.answers;
  int key = run->next_answer < answers.size() ? answers[run->next_answer++] : KEY_SPACE;
  machine_key_event(key, true);
  machine_key_event(key, false);
}

void press_timed_key(Run* run, const ScriptKeyEvent* event) {
  if (event->answer) ++run->timed_answers_pressed;
  machine_key_event(event->key, event->down);
}

void end_at_time_limit(Run* run) {
  run->time_limit_hit = true;
  machine_request_quit();
}

// The run's host event: does every cue that is due, in order, then comes back at the next
// one. One event in the machine's queue at a time, so a script may hold as many key events as
// its file has lines; cues of the same time keep their order as if each were an event of its
// own scheduled in that order.
void play_cues(void* context) {
  Run* run = static_cast<Run*>(context);
  const int64_t now = machine_now_ns();
  while (run->next_cue < run->cues.size() && run->cues[run->next_cue].at_ns <= now) {
    const Cue cue = run->cues[run->next_cue++];
    if (cue.key)
      press_timed_key(run, cue.key);
    else
      end_at_time_limit(run);
  }
  if (run->next_cue < run->cues.size())
    machine_schedule(run->cues[run->next_cue].at_ns, play_cues, run);
}

// Orders the script's key events, the Escape tap and the time limit into the run's cues and
// schedules the first; false when the machine cannot take it.
bool schedule_run(Run* run) {
  for (const ScriptKeyEvent& event : run->script.timed) {
    run->cues.push_back({event.at_ms * NS_PER_MS, &event});
    if (event.answer) run->timed_answers.push_back(&event);
  }
  std::stable_sort(run->timed_answers.begin(), run->timed_answers.end(),
                   [](const ScriptKeyEvent* a, const ScriptKeyEvent* b) {
                     return a->at_ms < b->at_ms;
                   });
  int64_t escape_ms = run->options.escape_ms;
  if (escape_ms < 0 && !run->options.script_path) escape_ms = DEFAULT_ESCAPE_MS;
  if (escape_ms >= 0) {
    // A tap, so that Escape is not left held for the program's final key wait.
    run->escape_press[0] = {escape_ms, KEY_ESCAPE, true};
    run->escape_press[1] = {escape_ms + SCRIPT_TAP_MS, KEY_ESCAPE, false};
    for (const ScriptKeyEvent& event : run->escape_press)
      run->cues.push_back({event.at_ms * NS_PER_MS, &event});
  }
  run->cues.push_back({run->options.max_ms * NS_PER_MS, nullptr});
  // Stable: cues of the same time stay in the order above.
  std::stable_sort(run->cues.begin(), run->cues.end(),
                   [](const Cue& a, const Cue& b) { return a.at_ns < b.at_ns; });
  return machine_schedule(run->cues[0].at_ns, play_cues, run);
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
  std::string error;
  if (write_state_dump(path, &error)) return true;
  fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
  return false;
}

// A run that never started leaves no output behind.
void abandon_outputs(Run* run) {
  if (run->options.gif_path) gif_abandon(&run->gif);
  if (run->options.video_path) video_abandon(&run->video);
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
  if (options->help || options->version) {
    fputs(options->help ? USAGE : VERSION_TEXT, stdout);
    return fflush(stdout) == 0 ? 0 : EXIT_OUTPUT_FAILED;
  }
  if (options->script_path && !load_script(options->script_path, &run->script, &error)) {
    fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
    return EXIT_USAGE;
  }
  // Paths are the user's, relative to the folder the host was started in.
  const std::string start = current_folder();
  RunRequest request;
  request.dir = options->dir;
  request.cube = options->cube_path;
  request.flame = options->flame_path;
  RunPlan plan;
  if (!prepare_run(HEADLESS_PROGRAM, &request, &plan, &error)) {
    fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
    return EXIT_USAGE;
  }
  const std::string& folder = plan.folder;
  auto user_path = [&](const char* path) {
    return folder == start || path[0] == '/' ? std::string(path) : start + "/" + path;
  };
  if (options->png_dir) run->png_dir = user_path(options->png_dir);
  if (options->dump_path) run->dump_path = user_path(options->dump_path);
  if (options->gif_path) run->gif_path = user_path(options->gif_path);
  if (options->video_path) run->video_path = user_path(options->video_path);
  if (!capture_start(&run->capture, options->png_dir ? run->png_dir.c_str() : nullptr,
                     options->every,
                     options->stats || options->gif_path || options->video_path, &error)) {
    fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
    return EXIT_OUTPUT_FAILED;
  }
  if (options->inspect_dir)
    run->inspect_dir = user_path(options->inspect_dir);
  if (!capture_inspect(&run->capture, options->inspect_dir ? run->inspect_dir.c_str() : nullptr,
                       static_cast<OverlayKind>(options->overlay), &error)) {
    fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
    return EXIT_OUTPUT_FAILED;
  }
  run->capture.every_retrace = options->png_every_retrace;
  if (options->gif_path) {
    GifSettings settings;
    settings.scale = options->gif_scale_4x3 ? GIF_SCALE_4X3 : GIF_SCALE_NATIVE;
    settings.with_text = !options->gif_graphics_only;
    settings.fps = options->gif_fps;
    settings.workers = gif_workers_default();
    if (settings.fps > GIF_FPS_MAX_SAMPLED)
      fprintf(stderr,
              "%s: note: at --gif-fps %d half the delays are 0.01 s, which browsers and "
              "players show as 0.1 s: the GIF plays slower than the run\n",
              HEADLESS_PROGRAM, settings.fps);
    if (!gif_open(&run->gif, run->gif_path.c_str(), &settings, &error)) {
      fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
      return EXIT_OUTPUT_FAILED;
    }
    run->capture.gif = &run->gif;
  }
  if (options->video_path) {
    VideoOpenResult opened =
        video_open(&run->video, run->video_path.c_str(), options->video_scale, 0, &error);
    if (opened != VIDEO_OPENED) {
      fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
      if (options->gif_path) gif_abandon(&run->gif);
      return opened == VIDEO_NO_ENCODER ? EXIT_USAGE : EXIT_OUTPUT_FAILED;
    }
    run->capture.video = &run->video;
  }

  stop_signals_install();
  MachineConfig config;
  config.clock = CLOCK_VIRTUAL;
  config.refuse_direct_access = options->refuse_direct_access;
  machine_reset(&config);
  machine_set_console_sink(on_console, run);
  machine_set_retrace_sink(on_retrace, run);
  machine_set_key_wait_hook(on_key_wait, run);
  // The inspector records only when asked: the program runs the same either way.
  if (options->inspect_dir || options->overlay != OVERLAY_NONE) {
    inspect_set_clock(machine_now_ns);
    machine_watch_ports(on_port_access, nullptr);
    inspect_set_wanted(true);
  }
  if (!schedule_run(run)) {
    fprintf(stderr, "%s: the machine cannot take the run's timed events\n", HEADLESS_PROGRAM);
    abandon_outputs(run);
    return EXIT_USAGE;
  }

  auto started = std::chrono::steady_clock::now();
  int status = demo_main();
  capture_finish(&run->capture);  // the PNG files still being written
  double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
          .count();
  machine_set_retrace_sink(nullptr, nullptr);
  machine_set_console_sink(nullptr, nullptr);
  machine_set_key_wait_hook(nullptr, nullptr);
  machine_watch_ports(nullptr, nullptr);
  inspect_set_wanted(false);

  bool output_failed = run->capture.failed;
  if (options->gif_path) {
    // The last picture lasts until the run's end.
    bool failed_before = run->gif.failed;
    int64_t end = gif_dots_after(run->capture.last_number,
                                 machine_now_ns() - run->capture.last_retrace_ns);
    if (!gif_close(&run->gif, end, &error)) {
      if (!failed_before) fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
      output_failed = true;
    }
  }
  if (options->video_path) {
    bool failed_before = run->video.failed;
    if (!video_close(&run->video, &error)) {
      if (!failed_before) fprintf(stderr, "%s: %s\n", HEADLESS_PROGRAM, error.c_str());
      output_failed = true;
    }
  }
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write the program's console output to stdout\n",
            HEADLESS_PROGRAM);
    output_failed = true;
  }
  if (options->dump_path && !dump_state(run->dump_path.c_str())) output_failed = true;
  if (status == DEMO_EXIT_SCENE_FILES) report_missing_scene_files(HEADLESS_PROGRAM, folder);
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
  stop_signal_end_process();  // a run ended by SIGINT or SIGTERM ends by it, outputs done
  if (output_failed) return EXIT_OUTPUT_FAILED;
  if (run->time_limit_hit) return EXIT_TIME_LIMIT;
  return status;
}
