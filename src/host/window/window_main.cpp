// polydemo, the window host: runs the program on the modelled PC in real time and shows it in
// an SDL2 window. Three threads: the program's (demo_main), the machine's clock thread (timer
// interrupts and scan-out at every retrace) and this one, which owns the window: key events in,
// frames out to the screen. The command line is the host's (options.h); the program reads none.
// The settings file is read before the command line (settings.h); the host finds the data and
// chooses the folder the program runs in (run_folder.h); screenshots and recordings go to the
// per-user captures folder or --shot-dir, each said on stderr and on the picture (notice.h).
// --record-keys FILE keeps the session's keys as a headless script (the machine then runs on
// its paced clock, with no clock thread); --dump-state FILE writes the scene state at the end.
//
// Keys the program never reads are the window's own: F1 shows the keys over the picture (and
// while it is shown no key reaches the program), Pause and F9 pause the machine, F10 runs one
// frame while it is paused, F7 starts and stops a GIF recording, F8 a video, F11 and Alt+Enter
// switch fullscreen, F12 saves a screenshot, F2 opens the frame inspector (inspector_view.h;
// while its panels want the keyboard, no key reaches the program). Closing the window is an
// orderly quit (the program sees Escape, shuts down and prints its report); the host then exits
// with the program's status.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "demo/demo.h"
#include "host/common/run_folder.h"
#include "host/common/state_dump.h"
#include "host/common/user_folders.h"
#include "host/window/frame_mailbox.h"
#include "host/window/gif_recorder.h"
#include "host/window/inspector_view.h"
#include "host/window/key_map.h"
#include "host/window/key_recorder.h"
#include "host/window/notice.h"
#include "host/window/video_recorder.h"
#include "host/window/options.h"
#include "host/window/screenshot.h"
#include "host/window/settings.h"
#include "host/window/window_title.h"
#include "host/window/window_view.h"
#include "machine/machine.h"

namespace {

const int FRAME_POLL_MS = 3;
// With no new picture for a while (a still screen, a pause) the window looks less often: still
// within a retrace's time, so a picture that changes again is not missed.
const int IDLE_POLL_MS = 10;
const Uint32 IDLE_AFTER_MS = 250;

// Frames from the clock thread to this one: about 3 MB, so not on a stack.
FrameMailbox frame_box;
GifRecorder gif_recorder;  // F7
VideoRecorder video_recorder;  // F8
bool video_mkv = false;        // --video-format
int video_scale = 0;           // --video-scale
std::atomic<bool> output_failed{false};  // a recording or file could not be written: exit 4
InspectorView inspector;   // F2

std::atomic<bool> program_done{false};
int program_status = 0;

std::string shot_folder;  // where F12 and F7 write: --shot-dir, or the per-user captures folder

// Makes the captures folder on first use; false after saying why, on stderr and the picture.
bool shot_folder_ready() {
  std::string error;
  if (make_folders(shot_folder, &error)) return true;
  fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, error.c_str());
  notice_show("cannot write " + shot_folder);
  return false;
}
GifSettings gif_settings;  // F7's, from the options

// Clock thread: never waits on presentation, and makes no SDL call. (Waking the window's thread
// with SDL_PushEvent would touch the display connection from this thread; when the display goes
// away, Xlib would then end the process from two threads at once.) The window's thread finds
// the newest frame within a few milliseconds.
void on_frame(const ScanFrame* frame, void*) {
  mailbox_post(&frame_box, frame);
  gif_recorder_offer(&gif_recorder, frame);
  video_recorder_offer(&video_recorder, frame);
}

// Ends a running F7 recording with its line on stderr (the title loses its mark by itself).
void stop_recording() {
  std::string message;
  if (!gif_recorder_active(&gif_recorder)) return;
  if (!gif_recorder_stop(&gif_recorder, &message)) output_failed.store(true);
  fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, message.c_str());
  notice_show(message);
}

// The same for F8's video.
void stop_video() {
  std::string message;
  if (!video_recorder_active(&video_recorder)) return;
  if (!video_recorder_stop(&video_recorder, &message)) output_failed.store(true);
  fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, message.c_str());
  notice_show(message);
}

void toggle_video() {
  if (video_recorder_active(&video_recorder)) {
    stop_video();
    return;
  }
  std::string error;
  if (!shot_folder_ready()) return;
  if (!video_recorder_start(&video_recorder, shot_folder, video_mkv, video_scale, &error)) {
    fprintf(stderr, "%s: video recording not started: %s\n", WINDOW_PROGRAM, error.c_str());
    notice_show(error);
    output_failed.store(true);
  }
}

void toggle_recording() {
  if (gif_recorder_active(&gif_recorder)) {
    stop_recording();
    return;
  }
  std::string error;
  if (!shot_folder_ready()) return;
  if (!gif_recorder_start(&gif_recorder, shot_folder, &gif_settings, &error)) {
    fprintf(stderr, "%s: recording not started: %s\n", WINDOW_PROGRAM, error.c_str());
    notice_show(error);
    output_failed.store(true);
  }
}

// Program thread: the console goes to the real standard output as well, at once.
void on_console(const char* text, size_t length, void*) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
  watch_console_for_picture(WINDOW_PROGRAM, text, length);
}

void run_program() {
  program_status = demo_main();
  program_done.store(true);
}

// Xlib ends the process with exit() when the connection to the display breaks. The program and
// the clock threads are still running then, and tearing the machine's statics down under them
// can hang for ever: leave at once instead. (After the program has ended, exit is normal.)
void leave_if_cut_off() {
  if (program_done.load()) return;
  const char message[] = "polydemo: lost the display; stopping\n";
  ssize_t written = write(2, message, sizeof message - 1);
  (void)written;
  _exit(1);
}

void take_screenshot() {
  const ScanFrame* frame = mailbox_current(&frame_box);
  if (!frame) {
    fprintf(stderr, "Screenshot: nothing is shown yet\n");
    return;
  }
  ShotNames names;
  std::string error;
  if (!shot_folder_ready()) return;
  if (write_screenshot(frame, shot_folder, &names, &error)) {
    fprintf(stderr, "Screenshot saved: %s (%dx%d) and %s (%dx%d)\n", names.picture.c_str(),
            SHOT_WIDTH, SHOT_HEIGHT, names.raw.c_str(), frame->width, frame->height);
    notice_show("saved " + names.picture.substr(names.picture.rfind('/') + 1));
  } else {
    fprintf(stderr, "Screenshot failed: %s\n", error.c_str());
    notice_show(error);
    output_failed.store(true);
  }
}

// The window's own keys, taken before the program sees them. F10 is one only while paused.
bool is_window_key(const SDL_KeyboardEvent* key) {
  SDL_Scancode s = key->keysym.scancode;
  if (s == SDL_SCANCODE_F1 || s == SDL_SCANCODE_F7 || s == SDL_SCANCODE_F8 || s == SDL_SCANCODE_F9 ||
      s == SDL_SCANCODE_PAUSE || s == SDL_SCANCODE_F11 || s == SDL_SCANCODE_F12)
    return true;
  if (s == SDL_SCANCODE_F10) return machine_paused();
  bool enter = s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER;
  return enter && (key->keysym.mod & KMOD_ALT) != 0;
}

struct EventState {
  WindowView* view;
  bool redraw = false;
  bool window_key_down[SDL_NUM_SCANCODES] = {};  // pressed as a window key: its release is ours
  bool keys_hint = true;  // the title says "F1: keys" until the first key
  std::string title;      // the title as last set
};

void show_help(EventState* state, bool shown) {
  // Keys held now would stay held in the program while it sees nothing.
  if (shown) machine_release_all_keys();
  view_show_overlay(state->view, shown);
  state->redraw = true;
}

void window_key_pressed(EventState* state, SDL_Scancode s) {
  if (s == SDL_SCANCODE_F12)
    take_screenshot();
  else if (s == SDL_SCANCODE_F7)
    toggle_recording();
  else if (s == SDL_SCANCODE_F8)
    toggle_video();
  else if (s == SDL_SCANCODE_F1)
    show_help(state, !state->view->overlay_shown);
  else if (s == SDL_SCANCODE_F9 || s == SDL_SCANCODE_PAUSE)
    machine_set_paused(!machine_paused());
  else if (s == SDL_SCANCODE_F10)
    machine_step_frame();
  else
    view_toggle_fullscreen(state->view);
}

void update_title(EventState* state) {
  // The retrace on show: the newest one, whose picture may repeat the one presented.
  const uint64_t shown = mailbox_current(&frame_box) ? mailbox_newest_number(&frame_box) : 0;
  std::string title = window_title(state->keys_hint,
                                   gif_recorder_active(&gif_recorder) ||
                                       video_recorder_active(&video_recorder),
                                   machine_paused(), shown);
  if (title == state->title) return;
  SDL_SetWindowTitle(state->view->window, title.c_str());
  state->title = title;
}

void handle_key(EventState* state, const SDL_KeyboardEvent* key) {
  SDL_Scancode s = key->keysym.scancode;
  if ((unsigned)s >= (unsigned)SDL_NUM_SCANCODES) return;
  if (key->type == SDL_KEYDOWN) {
    state->keys_hint = false;
    if (is_window_key(key)) {
      state->window_key_down[s] = true;
      if (key->repeat && s != SDL_SCANCODE_F10) return;  // held F10: frame after frame
      window_key_pressed(state, s);
      return;
    }
    if (state->view->overlay_shown) {  // the help is open: the key is the window's
      state->window_key_down[s] = true;
      if (s == SDL_SCANCODE_ESCAPE && !key->repeat) show_help(state, false);
      return;
    }
    state->window_key_down[s] = false;  // its release is the program's again
    int code = key_from_scancode(s);
    if (code) machine_key_event(code, true);  // a desktop repeat is a typematic repeat
  } else {
    if (state->window_key_down[s]) {
      state->window_key_down[s] = false;
      return;
    }
    int code = key_from_scancode(s);
    if (code) machine_key_event(code, false);
  }
}

void handle_event(EventState* state, const SDL_Event* e) {
  const bool inspecting = inspector.open;
  const bool inspectors = inspector_event(&inspector, e);  // F2, or a key or click of its panels
  if (inspecting || inspector.open) state->redraw = true;
  if (inspectors) return;
  switch (e->type) {
    case SDL_QUIT: machine_request_quit(); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handle_key(state, &e->key); break;
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        machine_release_all_keys();  // releases that happen elsewhere never reach us
        for (bool& down : state->window_key_down) down = false;
      } else if (e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e->window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e->window.event == SDL_WINDOWEVENT_RESTORED) {
        state->redraw = true;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      view_reset_textures(state->view);
      if (const ScanFrame* frame = mailbox_current(&frame_box)) view_upload(state->view, frame);
      state->redraw = true;
      break;
    default: break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  WindowOptions options;
  std::string error;
  int early = read_window_options(argc, argv, &options);  // the settings file, then argv
  if (early >= 0) return early;
  gif_settings.fps = options.gif_fps;
  gif_settings.scale = options.gif_scale_4x3 ? GIF_SCALE_4X3 : GIF_SCALE_NATIVE;
  gif_settings.with_text = !options.gif_graphics_only;
  if (gif_settings.fps > GIF_FPS_MAX_SAMPLED)
    fprintf(stderr,
            "%s: note: at --gif-fps %d half of F7's delays are 0.01 s, which browsers and "
            "players show as 0.1 s: the GIF plays slower than it was recorded\n",
            WINDOW_PROGRAM, gif_settings.fps);
  video_mkv = options.video_mkv;
  video_scale = options.video_scale;
  std::string no_video;
  if (!video_encoder_available(video_mkv ? VIDEO_MKV : VIDEO_MP4, &no_video)) {
    fprintf(stderr, "%s: no %s videos for F8: %s\n", WINDOW_PROGRAM, video_mkv ? "mkv" : "mp4",
            no_video.c_str());
    return WINDOW_EXIT_USAGE;
  }
  // The session's files are named from where the host was started.
  std::string record_keys_path, dump_state_path;
  if (options.record_keys_path) record_keys_path = absolute_path(options.record_keys_path);
  if (options.dump_state_path) dump_state_path = absolute_path(options.dump_state_path);
  // Captures go to --shot-dir, made now, or to the per-user folder, made on first use.
  shot_folder = options.shot_dir ? absolute_path(options.shot_dir) : default_captures_folder();
  if (options.shot_dir && !make_folders(shot_folder, &error)) {
    fprintf(stderr, "%s: %s (--shot-dir)\n", WINDOW_PROGRAM, error.c_str());
    return WINDOW_EXIT_USAGE;
  }
  RunRequest request;
  request.dir = options.dir;
  request.cube = options.cube_path;
  request.flame = options.flame_path;
  RunPlan plan;
  if (!prepare_run(WINDOW_PROGRAM, &request, &plan, &error)) {
    fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, error.c_str());
    return WINDOW_EXIT_USAGE;
  }
  const std::string& run_folder = plan.folder;

  SDL_SetMainReady();
  signal(SIGPIPE, SIG_IGN);  // a closed standard output must not end the run mid-frame
  // Without a display SDL may fall back to a driver that shows nothing (offscreen, dummy):
  // that is no display either, unless asked for by name.
  bool no_display = SDL_Init(SDL_INIT_VIDEO) != 0;
  std::string why = no_display ? SDL_GetError() : "";
  const char* driver = no_display ? nullptr : SDL_GetCurrentVideoDriver();
  if (driver && !getenv("SDL_VIDEODRIVER") &&
      (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) {
    no_display = true;
    const char* display = getenv("DISPLAY");
    why = display ? std::string("cannot reach the display ") + display : "DISPLAY is not set";
    SDL_Quit();
  }
  if (no_display) {
    fprintf(stderr,
            "polydemo: no display to open a window on (%s); polydemo-headless runs the demo "
            "without one (see polydemo-headless --help)\n",
            why.c_str());
    return 1;
  }
  WindowView view;
  view.filter = options.filter;
  view.integer_scale = options.integer_scale;
  if (!view_open(&view, options.scale, options.fullscreen, &error)) {
    fprintf(stderr, "polydemo: %s; polydemo-headless runs the demo without a window\n",
            error.c_str());
    SDL_Quit();
    return 1;
  }

  static KeyRecorder recorder;
  if (options.record_keys_path &&
      !key_recorder_open(&recorder, record_keys_path.c_str(), access("256x64.bal", F_OK) == 0,
                         &error)) {
    fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, error.c_str());
    view_close(&view);
    SDL_Quit();
    return 2;
  }

  MachineConfig config;
  config.clock = options.record_keys_path ? CLOCK_PACED : CLOCK_REAL;
  machine_reset(&config);
  if (options.record_keys_path) machine_set_key_record_hook(key_recorder_hook, &recorder);
  machine_set_frame_sink(on_frame, nullptr);
  machine_set_console_sink(on_console, nullptr);
  machine_start_clock();
  std::thread program(run_program);
  atexit(leave_if_cut_off);  // registered last, so it runs before any static is torn down

  if (!inspector_start(&inspector, &view, &error))
    fprintf(stderr, "%s: %s; F2 does nothing\n", WINDOW_PROGRAM, error.c_str());

  EventState state;
  state.view = &view;
  view_draw(&view);
  Uint32 last_picture_ms = SDL_GetTicks();
  while (!program_done.load()) {
    SDL_Event e;
    // Other threads never wake this one (see on_frame): it looks for a new frame and for the
    // program's end every few milliseconds, well within a frame of the display. It presents
    // only a new picture (the mailbox keeps back a repeated one) or what an event asks for.
    const bool idle = SDL_GetTicks() - last_picture_ms > IDLE_AFTER_MS;
    if (SDL_WaitEventTimeout(&e, idle ? IDLE_POLL_MS : FRAME_POLL_MS)) {
      do handle_event(&state, &e);
      while (SDL_PollEvent(&e));
    }
    if (const ScanFrame* frame = mailbox_take(&frame_box)) {
      view_upload(&view, frame);
      state.redraw = true;
      last_picture_ms = SDL_GetTicks();
    }
    if (gif_recorder.failed.load()) stop_recording();  // one line; the demo goes on
    if (notice_changed()) state.redraw = true;  // shown or run out
    if (video_recorder.failed.load()) stop_video();
    if (state.redraw) {
      inspector.shown = mailbox_current(&frame_box);
      view_draw(&view);
      state.redraw = false;
    }
    update_title(&state);
  }

  program.join();
  machine_stop_clock();
  if (options.stats) {
    const MailboxCounts counts = mailbox_counts(&frame_box);
    fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, mailbox_report(&counts).c_str());
  }
  stop_recording();  // a recording open at the end is finished, never left broken
  stop_video();
  machine_set_key_record_hook(nullptr, nullptr);
  if (options.record_keys_path && !key_recorder_close(&recorder, &error)) {
    fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, error.c_str());
    output_failed.store(true);
  }
  if (options.dump_state_path && !write_state_dump(dump_state_path.c_str(), &error)) {
    fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, error.c_str());
    output_failed.store(true);
  }
  inspector_stop(&inspector);
  view_close(&view);
  SDL_Quit();
  if (program_status == DEMO_EXIT_SCENE_FILES)
    report_missing_scene_files(WINDOW_PROGRAM, run_folder);
  if (output_failed.load()) return WINDOW_EXIT_OUTPUT_FAILED;
  return program_status;
}
