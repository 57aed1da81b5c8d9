// The frame loop allocates nothing: the program runs in-process in virtual time through every
// render mode, both textures, both rotation modes and travel, while this test counts the heap
// allocations (malloc, calloc, realloc and operator new, which glibc's operator new reaches
// through malloc) made between two retraces of the frame loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "demo/demo.h"
#include "machine/machine.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POLYDEMO_OWN_MALLOC 0  // the sanitizer owns the allocator
#else
#define POLYDEMO_OWN_MALLOC 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
}  // namespace

#if POLYDEMO_OWN_MALLOC
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* malloc(size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  return __libc_realloc(p, size);
}
}
#endif

namespace {

struct AllocationRun {
  int key_waits = 0;
  int64_t loop_retraces = 0;
  int64_t counted_frames = 0;
  int64_t at_previous = 0;
  std::vector<int64_t> frames_with_allocations;  // reserved before the run
};
AllocationRun* run = nullptr;

void key_event(int key, bool down) { machine_key_event(key, down); }
void press(void* key) { key_event(static_cast<int>(reinterpret_cast<intptr_t>(key)), true); }
void release(void* key) { key_event(static_cast<int>(reinterpret_cast<intptr_t>(key)), false); }

// Key presses and releases over the run's first seconds of the frame loop, from `start`.
void schedule_keys(int64_t start) {
  const int64_t ms = 1000000;
  struct Timed {
    int64_t at;
    int key;
    bool down;
  };
  static const Timed keys[] = {
      {0, KEY_E, true},     {0, KEY_W, true},     {100, KEY_UP, true},  {200, KEY_1, true},
      {250, KEY_1, false},  {300, KEY_2, true},   {350, KEY_2, false},  {400, KEY_3, true},
      {450, KEY_3, false},  {500, KEY_4, true},   {550, KEY_4, false},  {600, KEY_5, true},
      {650, KEY_5, false},  {700, KEY_I, true},   {750, KEY_I, false},  {800, KEY_6, true},
      {850, KEY_6, false},  {900, KEY_U, true},   {950, KEY_U, false},  {1000, KEY_C, true},
      {1050, KEY_C, false}, {1100, KEY_UP, false}, {1100, KEY_DOWN, true}, {1300, KEY_C, true},
      {1350, KEY_C, false}, {1500, KEY_DOWN, false}, {1500, KEY_F, true}, {1600, KEY_F, false}};
  for (const Timed& k : keys)
    machine_schedule(start + k.at * ms, k.down ? press : release,
                     reinterpret_cast<void*>(static_cast<intptr_t>(k.key)));
  machine_schedule(start + 1800 * ms, press, reinterpret_cast<void*>(intptr_t{KEY_ESCAPE}));
  machine_schedule(start + 1850 * ms, release, reinterpret_cast<void*>(intptr_t{KEY_ESCAPE}));
}

void on_key_wait(void*) {
  machine_key_event(KEY_SPACE, true);
  machine_key_event(KEY_SPACE, false);
  if (++run->key_waits == 2) schedule_keys(machine_now_ns() + 10000000);
}

// Between two retraces of the frame loop the program draws exactly one frame.
void on_frame(const ScanFrame* frame, void*) {
  if (run->key_waits < 2 || frame->text_mode) return;
  const int64_t now = allocations.load();
  if (run->loop_retraces++ > 0) {
    run->counted_frames++;
    if (now != run->at_previous && run->frames_with_allocations.size() < 16)
      run->frames_with_allocations.push_back(run->loop_retraces);
  }
  run->at_previous = now;
}

TEST(FrameAllocations, TheFrameLoopAllocatesNothing) {
#if !POLYDEMO_OWN_MALLOC
  GTEST_SKIP() << "the sanitizer's allocator cannot be counted here";
#endif
  RunFolder folder;
  char previous_dir[4096];
  ASSERT_NE(getcwd(previous_dir, sizeof previous_dir), nullptr);
  ASSERT_EQ(chdir(folder.dir.path.c_str()), 0);

  AllocationRun allocation_run;
  allocation_run.frames_with_allocations.reserve(16);
  run = &allocation_run;
  MachineConfig config;
  machine_reset(&config);
  machine_set_frame_sink(on_frame, nullptr);
  machine_set_key_wait_hook(on_key_wait, nullptr);
  int status;
  {
    ConsoleCapture console;
    counting.store(true);
    status = demo_main();
    counting.store(false);
  }
  machine_set_frame_sink(nullptr, nullptr);
  machine_set_key_wait_hook(nullptr, nullptr);
  run = nullptr;
  ASSERT_EQ(chdir(previous_dir), 0);
  EXPECT_EQ(status, 0);
  EXPECT_GT(allocation_run.counted_frames, 100);
  // The count works at all: start-up allocates (the texture frames, the picture).
  EXPECT_GT(allocations.load(), 0);
  std::string frames;
  for (int64_t f : allocation_run.frames_with_allocations) frames += " " + std::to_string(f);
  EXPECT_TRUE(allocation_run.frames_with_allocations.empty())
      << "frames of the loop that allocated:" << frames;
}

}  // namespace
