// Benchmarks of the modelled PC's hot paths: single-plane byte stores into video memory (the
// rasterizers' column writes), a page clear with 32-bit stores, one graphics scan-out, and the
// program's wait for the retrace in virtual time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

void start_graphics() {
  MachineConfig config;
  machine_reset(&config);
  RealModeRegisters r = {};
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
}

void set_map_mask(uint8_t mask) {
  port_out(0x3C4, 0x02);
  port_out(0x3C5, mask);
}

void BM_SinglePlaneByteStores(benchmark::State& state) {
  start_graphics();
  set_map_mask(0x04);
  uint8_t colour = 0;
  for (auto _ : state) {
    // One column of a page: 400 rows, 80 bytes apart.
    for (uint32_t y = 0; y < 400; ++y) mem_store8(0xA0000 + y * 80 + 17, colour);
    ++colour;
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_SinglePlaneByteStores);

void BM_PageClear32(benchmark::State& state) {
  start_graphics();
  set_map_mask(0x0F);
  for (auto _ : state) {
    for (uint32_t i = 0; i < 8000; ++i) mem_store32(0xA8000 + 4 * i, 0);
  }
  state.SetBytesProcessed(state.iterations() * 32000);
}
BENCHMARK(BM_PageClear32);

void note_frame(const ScanFrame* frame, void* context) {
  *static_cast<uint64_t*>(context) = frame->number + 1;
}

void BM_GraphicsScanOut(benchmark::State& state) {
  start_graphics();
  set_map_mask(0x0F);
  for (uint32_t i = 0; i < 16000; ++i) mem_store32(0xA0000 + 4 * i, i * 0x01020304u);
  uint64_t frames = 0;
  machine_set_frame_sink(note_frame, &frames);
  for (auto _ : state) {
    uint64_t before = frames;
    while (frames == before) cpu_idle();
  }
  machine_set_frame_sink(nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * 320 * 400);
}
BENCHMARK(BM_GraphicsScanOut);

// The retrace wait of the frame loop in virtual time, without scan-out: each iteration polls
// Input Status 1 as the display layer does (bit 3 until it is set, then until it is clear),
// from where the previous wait ended, so one iteration is one frame's wait. Its time beside
// BM_WholeFrame's frame_us is the wait's share of a frame.
void BM_VirtualRetraceWait(benchmark::State& state) {
  start_graphics();
  int64_t reads = 0;
  for (auto _ : state) {
    while ((port_in(0x3DA) & 0x08) == 0) ++reads;
    while ((port_in(0x3DA) & 0x08) != 0) ++reads;
  }
  state.counters["reads_per_wait"] =
      static_cast<double>(reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_VirtualRetraceWait);

}  // namespace
