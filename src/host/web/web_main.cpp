// polydemo in a web browser: runs the demo program on the modelled PC with a virtual clock,
// paced to the wall clock. The browser gives one thread, so the program runs on it; where it
// waits (a retrace poll, the c-key wait, a console key wait) the machine's clock advances, and
// each retrace that lies ahead of the wall clock is held back with emscripten_sleep, which
// (through Asyncify) hands the thread to the browser until it is due. The page's script
// (page.js) draws the scan-outs on a canvas, sends the keys and shows the console text.
//
// The page pauses the machine (the tab hidden, the picture without the keyboard, F9): the
// frame sink then holds the program thread at that retrace until the page lets it go on (or
// run one frame), and the virtual clock stands still meanwhile, so the program's own clocks and
// its report leave the pause out. Retraces whose picture is the one already shown are counted
// but not handed to the page again; of a new one the page is told the part that changed.
//
// The shade-table file is kept in the browser's storage (IndexedDB, mounted at /store) and
// copied to the program's working folder (/demo, which holds the three asset files built into
// the module) before the program starts.
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "host/common/inspect_json.h"
#include "host/common/key_help.h"
#include "host/web/frame_pacing.h"
#include "host/web/key_codes.h"
#include "host/web/picture_change.h"
#include "host/web/table_store.h"
#include "host/web/web_recording.h"
#include "machine/machine.h"

// The browser's side, in host_glue.js (included in polydemo.js): the page's canvas and console,
// and the browser's storage. Kept free of string literals, which the macro does not carry.
// rgba is null when the retrace shows the picture already handed over; otherwise the
// rectangle x, y, w, h holds every pixel that differs from that one.
EM_JS(void, js_show_frame, (const uint8_t* rgba, int width, int height, int text_mode, int x,
                            int y, int w, int h), {
  Module.hostShowFrame(rgba, width, height, text_mode != 0, x, y, w, h);
});
EM_JS(int, js_paused, (), { return Module.hostPaused() ? 1 : 0; });
// Resolves when the page lets the machine go on (1) or run one frame (0).
EM_ASYNC_JS(int, js_wait_while_paused, (), { return await Module.hostPauseWait(); });
EM_JS(void, js_animating, (int animating), { Module.hostAnimating(animating != 0); });
EM_JS(void, js_place_user_files, (), { Module.hostPlaceUserFiles(); });
EM_JS(void, js_console, (const char* text, int length), { Module.hostConsole(text, length); });
EM_JS(void, js_storage_mount, (), { Module.hostStorageMount(); });
EM_JS(int, js_storage_ready, (), { return Module.hostStorageReady ? 1 : 0; });
EM_JS(void, js_storage_save, (), { Module.hostStorageSave(); });
EM_JS(void, js_table_status, (int from_storage, int stored), {
  Module.hostTableStatus(from_storage != 0, stored != 0);
});
EM_JS(void, js_program_ended, (int status), { Module.hostProgramEnded(status); });

namespace {

const char WORK_FOLDER[] = "/demo";
const char WORK_TABLE[] = "/demo/256x64.bal";
const char STORED_TABLE[] = "/store/256x64.bal";

FramePacing pacing;

// The palette of the last graphics-mode picture, for the inspector's record.
uint32_t shown_palette[256];
bool have_palette = false;

void on_port_access(const PortAccess* a, void*) {
  inspect_port_access(a->port, a->value, a->write, a->time_ns, a->scanline, a->dot);
}

// Key events from the page wait here until the program's thread is in the machine again (the
// page's handlers run while the program is suspended in a wait). Key 0 releases every key.
struct QueuedKey {
  int key;
  bool down;
};
const int KEY_QUEUE_SIZE = 256;
QueuedKey key_queue[KEY_QUEUE_SIZE];
int key_queue_head = 0;
int key_queue_count = 0;
bool key_apply_scheduled = false;
uint64_t presses_applied = 0;

// What the page shows of the run (web_stats).
struct WebStats {
  uint64_t retraces = 0;
  uint64_t graphics_retraces = 0;
  uint64_t slips = 0;
  uint64_t pictures = 0;  // retraces whose picture was handed to the page
  int running = 0;
  int paused = 0;
  int animating = 0;
  int table_from_storage = 0;
  int table_stored = 0;
};
WebStats stats;

ShownPicture shown_picture;

// Whether the frame loop is running: graphics mode after the palette screen's key wait, and
// not in a key wait. The page shows its "hold a key" hint then.
bool in_key_wait = false;
bool last_text_mode = true;
int graphics_key_waits = 0;

void note_animating(bool text_mode) {
  int animating = !text_mode && graphics_key_waits > 0 && !in_key_wait ? 1 : 0;
  if (animating == stats.animating) return;
  stats.animating = animating;
  js_animating(animating);
}

void queue_key(int key, bool down) {
  if (key_queue_count == KEY_QUEUE_SIZE) return;  // a flood of events: the newest are dropped
  key_queue[(key_queue_head + key_queue_count) % KEY_QUEUE_SIZE] = QueuedKey{key, down};
  ++key_queue_count;
}

// A host event of the machine: delivers the queued key events at the present machine time. A
// release of a key that went down in this same delivery waits for the next retrace, so that the
// program sees every press for at least one frame, however short the tap.
void apply_queued_keys(void*) {
  key_apply_scheduled = false;
  const int MAX_PRESSES = 16;
  int pressed[MAX_PRESSES];
  int press_count = 0;
  while (key_queue_count > 0) {
    QueuedKey event = key_queue[key_queue_head];
    if (!event.down) {
      bool fresh = false;
      for (int i = 0; i < press_count; ++i) fresh = fresh || pressed[i] == event.key;
      if (fresh || (event.key == 0 && press_count > 0)) return;  // the rest after the retrace
    } else if (press_count == MAX_PRESSES) {
      return;
    }
    key_queue_head = (key_queue_head + 1) % KEY_QUEUE_SIZE;
    --key_queue_count;
    if (event.key == 0) {
      machine_release_all_keys();
    } else {
      machine_key_event(event.key, event.down);
      if (event.down) {
        pressed[press_count++] = event.key;
        ++presses_applied;
      }
    }
  }
}

// The frame sink: holds the retrace back until the wall clock reaches it, then shows it.
void on_frame(const ScanFrame* frame, void*) {
  double now = emscripten_get_now();
  double wait = pacing_wait_ms(&pacing, machine_now_ns(), now);
  if (wait > 0 || pacing_must_yield(&pacing, now)) {
    emscripten_sleep(static_cast<unsigned>(wait));
    pacing_yielded(&pacing, emscripten_get_now());
  }
  ++stats.retraces;
  if (!frame->text_mode) ++stats.graphics_retraces;
  if (!frame->text_mode) {
    for (int i = 0; i < 256; ++i) shown_palette[i] = frame->palette[i];
    have_palette = true;
  }
  stats.slips = pacing.slips;
  last_text_mode = frame->text_mode;
  note_animating(frame->text_mode);
  ChangedRect changed;
  bool is_new = picture_update(&shown_picture, frame, &changed);
  if (is_new) ++stats.pictures;
  web_recording_offer(frame, !is_new);
  js_show_frame(is_new ? frame->rgba : nullptr, frame->width, frame->height,
                frame->text_mode ? 1 : 0, changed.x, changed.y, changed.width, changed.height);
  // Paused: held here, the clock standing still, until the page lets it go on or asks for one
  // frame (the next retrace then holds again). Either way the wall clock moved on alone.
  if (js_paused()) {
    stats.paused = 1;
    js_wait_while_paused();
    stats.paused = 0;
    pacing_restart(&pacing);
  }
  // Keys that came in during the wait go in right after this retrace.
  if (key_queue_count > 0 && !key_apply_scheduled)
    key_apply_scheduled = machine_schedule(machine_now_ns(), apply_queued_keys, nullptr);
}

void on_console(const char* text, size_t length, void*) {
  js_console(text, static_cast<int>(length));
}

void keep_table() {
  if (table_keep_if_changed(WORK_TABLE, STORED_TABLE)) {
    stats.table_stored = 1;
    js_storage_save();
    js_table_status(stats.table_from_storage, stats.table_stored);
  }
}

// A console key wait found no key: the clock goes on, frame by frame, until a key goes down.
void on_key_wait(void*) {
  keep_table();  // the program writes a new table just before the palette screen's key wait
  bool graphics = !last_text_mode;
  in_key_wait = true;
  note_animating(last_text_mode);
  uint64_t before = presses_applied;
  apply_queued_keys(nullptr);
  while (presses_applied == before && !machine_quit_requested())
    machine_run_until(machine_now_ns() + VGA_FRAME_NS);
  in_key_wait = false;
  if (graphics) ++graphics_key_waits;
}

// Appends text to a JSON string being built, quoted and escaped.
void json_string(char* out, size_t capacity, size_t* used, const char* text) {
  auto put = [&](char c) {
    if (*used + 1 < capacity) out[(*used)++] = c;
  };
  put('"');
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') put('\\');
    put(*p);
  }
  put('"');
  out[*used < capacity ? *used : capacity - 1] = 0;
}

void json_text(char* out, size_t capacity, size_t* used, const char* text) {
  for (const char* p = text; *p; ++p)
    if (*used + 1 < capacity) out[(*used)++] = *p;
  out[*used < capacity ? *used : capacity - 1] = 0;
}

void json_keys(char* out, size_t capacity, size_t* used, const KeyHelp* keys, int count) {
  json_text(out, capacity, used, "[");
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (!(keys[i].hosts & KEY_HELP_PAGE)) continue;
    json_text(out, capacity, used, first ? "[" : ",[");
    json_string(out, capacity, used, keys[i].keys);
    json_text(out, capacity, used, ",");
    json_string(out, capacity, used, keys[i].action);
    json_text(out, capacity, used, "]");
    first = false;
  }
  json_text(out, capacity, used, "]");
}

}  // namespace

// The page's key handler: code is KeyboardEvent.code. Returns 1 when the key is one of the
// PC keyboard's (the page then keeps the browser from acting on it), 0 when it is ignored.
extern "C" EMSCRIPTEN_KEEPALIVE int web_key_event(const char* code, int down) {
  int key = key_from_code(code);
  if (key == 0) return 0;
  queue_key(key, down != 0);
  return 1;
}

// The picture lost the keyboard focus: every held key goes up.
extern "C" EMSCRIPTEN_KEEPALIVE void web_release_all_keys() { queue_key(0, false); }

// The run's counters for the page, as a JSON object: retraces shown (all, and in graphics
// mode), the times the clock fell behind and skipped ahead, whether the program is running,
// and where the shade table came from.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_stats() {
  static char text[256];
  snprintf(text, sizeof text,
           "{\"retraces\":%llu,\"graphicsRetraces\":%llu,\"slips\":%llu,\"pictures\":%llu,"
           "\"running\":%d,\"paused\":%d,\"animating\":%d,"
           "\"tableFromStorage\":%d,\"tableStored\":%d}",
           static_cast<unsigned long long>(stats.retraces),
           static_cast<unsigned long long>(stats.graphics_retraces),
           static_cast<unsigned long long>(stats.slips),
           static_cast<unsigned long long>(stats.pictures), stats.running, stats.paused,
           stats.animating, stats.table_from_storage, stats.table_stored);
  return text;
}

// The keys the page tells, from the hosts' shared key table, as JSON: {"demoTitle": text,
// "demo": [[keys, action], ...], "page": [[keys, action], ...]}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_key_help() {
  static char text[4096];
  size_t used = 0;
  json_text(text, sizeof text, &used, "{\"demoTitle\":");
  json_string(text, sizeof text, &used, KEY_HELP_DEMO_TITLE);
  json_text(text, sizeof text, &used, ",\"demo\":");
  json_keys(text, sizeof text, &used, DEMO_KEYS, DEMO_KEY_COUNT);
  json_text(text, sizeof text, &used, ",\"page\":");
  json_keys(text, sizeof text, &used, HOST_KEYS, HOST_KEY_COUNT);
  json_text(text, sizeof text, &used, "}");
  return text;
}

// The page's recording: start (1) or stop (0). JSON: {"ok": 0 or 1, "recording": 0 or 1,
// "path": the finished GIF in the module's file system (after a stop), "message": text}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_gif(int start) {
  static char text[1024];
  std::string path, message;
  bool ok = start ? web_recording_start(&message) : web_recording_stop(&path, &message);
  size_t used = 0;
  json_text(text, sizeof text, &used, ok ? "{\"ok\":1" : "{\"ok\":0");
  json_text(text, sizeof text, &used, web_recording_active() ? ",\"recording\":1" : ",\"recording\":0");
  json_text(text, sizeof text, &used, ",\"path\":");
  json_string(text, sizeof text, &used, path.c_str());
  json_text(text, sizeof text, &used, ",\"message\":");
  json_string(text, sizeof text, &used, message.c_str());
  json_text(text, sizeof text, &used, "}");
  return text;
}

// The scene state text of the program (for checks from the page's tests).
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_scene_state() {
  static char text[4096];
  format_scene_state(text, static_cast<int>(sizeof text));
  return text;
}

// The frame inspector: 1 records every frame from now on (ports and stages included), 0 stops.
extern "C" EMSCRIPTEN_KEEPALIVE void web_inspect(int on) {
  if (on) {
    inspect_set_clock(machine_now_ns);
    machine_watch_ports(on_port_access, nullptr);
  } else {
    machine_watch_ports(nullptr, nullptr);
  }
  inspect_set_wanted(on != 0);
}

// The last recorded frame as JSON (docs/inspect-json.md), or "null" before the first. Valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_inspect_json() {
  static std::string text;
  static InspectFrame frame;
  if (!inspect_latest(&frame)) return "null";
  text = inspect_json(&frame, -1, have_palette ? shown_palette : nullptr);
  return text.c_str();
}

int main() {
  js_storage_mount();
  while (!js_storage_ready()) emscripten_sleep(5);
  stats.table_from_storage = table_restore(STORED_TABLE, WORK_TABLE) ? 1 : 0;
  js_place_user_files();  // the visitor's own cube.plg and flame.plg, if any
  js_table_status(stats.table_from_storage, 0);
  if (chdir(WORK_FOLDER) != 0) {
    fprintf(stderr, "polydemo: no folder %s with the program's files\n", WORK_FOLDER);
    return 1;
  }

  MachineConfig config;
  config.clock = CLOCK_VIRTUAL;
  machine_reset(&config);
  machine_set_console_sink(on_console, nullptr);
  machine_set_frame_sink(on_frame, nullptr);
  machine_set_key_wait_hook(on_key_wait, nullptr);
  stats.running = 1;
  int status = demo_main();
  stats.running = 0;
  keep_table();
  machine_set_frame_sink(nullptr, nullptr);
  machine_set_key_wait_hook(nullptr, nullptr);
  machine_set_console_sink(nullptr, nullptr);
  js_program_ended(status);
  return status;
}
