// The whole frame as the program draws it, beside the floor of this computer for the same work,
// in three views.
//
// Each runs the demo program headless (virtual time) in its scene: the cube in mode 6, both
// objects turning (e and w held), one iteration per vertical retrace. The floors are the same
// work on plain memory with the plainest loops: clear a 128,000-byte page (memset), write the
// frame's pixels as columns at a 320-byte stride, and turn 128,000 palette indices into RGBA
// words through a 256-entry table. The floors are measured between the frames, at every 64th
// (outside the frames' time): each loop twice to bring its buffers in, then FLOOR_REPS times,
// for the painted pixels of the frame on show. Each such turn gives a ratio, of the turn's 64
// frames' mean time over the floor measured right after them, so that a computer whose speed
// changes during the run (a virtual one often does) changes both sides of it alike; `ratio` is
// the median of the turns'. frame_us is the mean of every frame, floor_us and its parts the
// medians of the turns'.
//
// - BM_WholeFrame: with a frame sink that takes the picture at every retrace as the window host
//   does. Scan-out rewrites only the 64-pixel blocks that changed since the last retrace, so
//   its floor (clear + columns + whole scan-out) is an upper bound, not a floor, for it.
// - BM_FrameOwnWork: the frame without scan-out (a retrace sink that takes no picture): the
//   program's drawing, its waits and the machine under it. Floor: clear + columns.
// - BM_FrameWholePicture: the frame sink, with every scan-out forced to convert the whole page
//   (the sink marks the frame's colours as unknown, so nothing of it can be kept). Floor:
//   clear + columns + whole scan-out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "run_folder.h"

namespace {

const int PAGE_PIXELS = 320 * 400;

// Goes into the run folder, made once.
bool enter_run_folder() {
  static const std::string folder = make_run_folder("polydemo-bench");
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

// The floor loops on plain memory, each as plain as it can be written.
alignas(64) uint8_t floor_page[PAGE_PIXELS];
alignas(64) uint32_t floor_rgba[PAGE_PIXELS];
uint32_t floor_palette[256];

// Every floor loop lets its buffers escape, so that no store can be left out, and stays out of
// line, so that its code does not move with the benchmark around it.
__attribute__((noinline)) void floor_clear() {
  benchmark::DoNotOptimize(floor_page);
  memset(floor_page, 0, sizeof floor_page);
  benchmark::ClobberMemory();
}

// `pixels` pixels as columns of `height` rows at a 320-byte stride, from column 0 on.
__attribute__((noinline)) void floor_columns(int64_t pixels, int height,
                                             uint8_t colour) {
  benchmark::DoNotOptimize(floor_page);
  int x = 0;
  while (pixels > 0) {
    const int rows = pixels < height ? static_cast<int>(pixels) : height;
    uint8_t* p = floor_page + (x % 320) + 320 * ((x / 320) % (400 - height));
    for (int y = 0; y < rows; y++) p[320 * y] = colour;
    pixels -= rows;
    x++;
  }
  benchmark::ClobberMemory();
}

__attribute__((noinline)) void floor_scan_out() {
  benchmark::DoNotOptimize(floor_page);
  benchmark::DoNotOptimize(floor_rgba);
  benchmark::DoNotOptimize(floor_palette);
  for (int i = 0; i < PAGE_PIXELS; i++) floor_rgba[i] = floor_palette[floor_page[i]];
  benchmark::ClobberMemory();
}

// Microseconds per repetition of fn: two repetitions to bring its buffers in, then the mean
// of FLOOR_REPS.
const int FLOOR_REPS = 16;
template <typename Fn>
double floor_us(Fn fn) {
  fn();
  fn();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < FLOOR_REPS; i++) fn();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
             .count() /
         FLOOR_REPS;
}

// The turns measured: each one's floors and ratio.
const int MAX_TURNS = 1 << 14;
struct Turns {
  double clear_us[MAX_TURNS], columns_us[MAX_TURNS], scan_us[MAX_TURNS], ratio[MAX_TURNS];
  int count = 0;
};

double median(const double* values, int count) {
  if (count == 0) return 0.0;
  std::vector<double> sorted(values, values + count);
  std::sort(sorted.begin(), sorted.end());
  return count % 2 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
}

// One turn's floors, for a frame of `pixels` painted pixels, and its ratio: `frame_us` (the
// turn's mean frame) over their sum.
void measure_turn(Turns* turns, double frame_us, int64_t pixels, bool scan_out) {
  if (turns->count == MAX_TURNS) return;
  const int k = turns->count++;
  turns->clear_us[k] = floor_us(floor_clear);
  turns->columns_us[k] = floor_us([pixels] { floor_columns(pixels, 60, 7); });
  turns->scan_us[k] = scan_out ? floor_us(floor_scan_out) : 0.0;
  turns->ratio[k] = frame_us / (turns->clear_us[k] + turns->columns_us[k] + turns->scan_us[k]);
}


// The run as the frame sink and the key-wait hook see it.
struct FrameRun {
  benchmark::State* state;
  bool whole_picture = false;  // force every scan-out to convert the whole page
  bool scan_floor = false;     // the floor includes the scan-out
  int key_waits = 0;
  int64_t loop_retraces = 0;  // graphics-mode retraces since the frame loop began
  bool timing = false;
  bool done = false;
  int64_t frames = 0;
  int64_t painted = 0;  // painted pixels over the sampled frames
  int64_t sampled = 0;
  double turn_us = 0;  // the frames' time since the last turn's floors
  int64_t turn_frames = 0;
  Turns* turns = nullptr;
  // Wall time of the measured frames, without the sampling.
  std::chrono::steady_clock::time_point since;
  double timed_us = 0;
};
FrameRun* run = nullptr;

// Pixels of the latched page that are not colour 0, read back plane by plane.
int64_t painted_pixels() {
  port_out(0x3D4, 0x0C);
  const uint32_t page = 0xA0000 + (static_cast<uint32_t>(port_in(0x3D5)) << 8);
  int64_t count = 0;
  for (int plane = 0; plane < 4; plane++) {
    port_out(0x3CE, 0x04);
    port_out(0x3CF, static_cast<uint8_t>(plane));
    for (uint32_t o = 0; o < 32000; o++) count += mem_load8(page + o) != 0;
  }
  return count;
}

void press(void* key) { machine_key_event(static_cast<int>(reinterpret_cast<intptr_t>(key)), true); }
void release(void* key) {
  machine_key_event(static_cast<int>(reinterpret_cast<intptr_t>(key)), false);
}

// The second key wait is the palette screen's: the frame loop begins right after it.
void on_key_wait(void*) {
  machine_key_event(KEY_SPACE, true);
  machine_key_event(KEY_SPACE, false);
  if (++run->key_waits != 2) return;
  const int64_t soon = machine_now_ns() + 20000000;
  machine_schedule(soon, press, reinterpret_cast<void*>(intptr_t{KEY_6}));
  machine_schedule(soon + 50000000, release, reinterpret_cast<void*>(intptr_t{KEY_6}));
  machine_schedule(soon, press, reinterpret_cast<void*>(intptr_t{KEY_E}));
  machine_schedule(soon, press, reinterpret_cast<void*>(intptr_t{KEY_W}));
}

// One retrace of the measured run: true when the run goes on.
bool on_retrace(bool text_mode) {
  if (run->done || run->key_waits < 2 || text_mode) return true;
  // Ten frames for the keys to take effect, then one iteration a retrace.
  if (++run->loop_retraces < 10) return true;
  const auto now = std::chrono::steady_clock::now();
  if (run->timing) {
    const double us = std::chrono::duration<double, std::micro>(now - run->since).count();
    run->timed_us += us;
    run->turn_us += us;
    run->turn_frames++;
  }
  if (run->timing && run->frames % 64 == 0) {
    run->state->PauseTiming();
    const int64_t painted = painted_pixels();
    run->painted += painted;
    run->sampled++;
    measure_turn(run->turns, run->turn_us / static_cast<double>(run->turn_frames), painted,
                 run->scan_floor);
    run->turn_us = 0;
    run->turn_frames = 0;
    run->state->ResumeTiming();
  }
  if (run->state->KeepRunning()) {
    run->timing = true;
    run->frames++;
    run->since = std::chrono::steady_clock::now();
    return true;
  }
  run->done = true;
  machine_request_quit();
  return false;
}

void on_frame(const ScanFrame* frame, void*) {
  benchmark::DoNotOptimize(frame->rgba[frame->width * 2]);
  // Colours that match no scan-out's: the next one converts every pixel. The frame is the
  // machine's and the sink may not change it; the benchmark alone does, to measure that.
  if (run->whole_picture) const_cast<ScanFrame*>(frame)->palette_size = 0;
  on_retrace(frame->text_mode);
}

void on_retrace_only(const RetraceView* view, void*) {
  benchmark::DoNotOptimize(view->page);
  on_retrace(view->text_mode);
}

void on_console(const char*, size_t, void*) {}

enum FrameView { WHOLE_FRAME, OWN_WORK, WHOLE_PICTURE };

void run_frames(benchmark::State& state, FrameView view) {
  if (!enter_run_folder()) {
    state.SkipWithError("cannot make the run folder");
    return;
  }
  FrameRun frame_run;
  frame_run.state = &state;
  frame_run.whole_picture = view == WHOLE_PICTURE;
  frame_run.scan_floor = view != OWN_WORK;
  std::unique_ptr<Turns> turns(new Turns());
  frame_run.turns = turns.get();
  for (int i = 0; i < 256; i++) floor_palette[i] = 0xFF000000u | i * 0x010101u;
  run = &frame_run;
  MachineConfig config;
  config.clock = CLOCK_VIRTUAL;
  machine_reset(&config);
  machine_set_console_sink(on_console, nullptr);
  if (view == OWN_WORK)
    machine_set_retrace_sink(on_retrace_only, nullptr);
  else
    machine_set_frame_sink(on_frame, nullptr);
  machine_set_key_wait_hook(on_key_wait, nullptr);
  demo_main();
  machine_set_retrace_sink(nullptr, nullptr);
  machine_set_frame_sink(nullptr, nullptr);
  machine_set_console_sink(nullptr, nullptr);
  machine_set_key_wait_hook(nullptr, nullptr);
  run = nullptr;
  if (!frame_run.done) {
    // The program ended before the iterations did: only a failed start-up does that.
    state.SkipWithError("the program ended before the frame loop was measured");
    while (state.KeepRunning()) {
    }
    return;
  }
  if (frame_run.sampled == 0) return;

  const int64_t pixels = frame_run.painted / frame_run.sampled;
  const double clear_us = median(turns->clear_us, turns->count);
  const double columns_us = median(turns->columns_us, turns->count);
  const double scan_us = median(turns->scan_us, turns->count);
  const double floor = clear_us + columns_us + scan_us;
  state.counters["pixels"] = static_cast<double>(pixels);
  state.counters["floor_us"] = floor;
  state.counters["floor_clear_us"] = clear_us;
  state.counters["floor_columns_us"] = columns_us;
  if (view != OWN_WORK) state.counters["floor_scan_us"] = scan_us;
  const double frame_us = frame_run.timed_us / static_cast<double>(frame_run.frames);
  state.counters["frame_us"] = frame_us;
  state.counters["ratio"] = median(turns->ratio, turns->count);
  state.counters["turns"] = turns->count;
}

void BM_WholeFrame(benchmark::State& state) { run_frames(state, WHOLE_FRAME); }
void BM_FrameOwnWork(benchmark::State& state) { run_frames(state, OWN_WORK); }
void BM_FrameWholePicture(benchmark::State& state) { run_frames(state, WHOLE_PICTURE); }
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameOwnWork)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameWholePicture)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
