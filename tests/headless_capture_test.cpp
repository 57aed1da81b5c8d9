// The headless capture's change test on the latched page and the palette: a retrace whose
// every pixel keeps its colour is no new picture, whatever indices and palette entries
// changed; one pixel of another colour is. And the machine's retrace view agrees with its
// scan-out, pixel for pixel, also where a scan-out of colour numbers only came before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/headless/capture.h"
#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

struct Picture {
  uint8_t page[SCAN_PAGE_PIXELS];
  uint32_t colours[256];
};

RetraceView view_of(const Picture* p, uint64_t number) {
  return RetraceView{number, false, p->page, p->colours};
}

TEST(HeadlessCapture, ANewPictureIsOneWhosePixelsChangeColour) {
  auto capture = std::make_unique<Capture>();
  std::string error;
  ASSERT_TRUE(capture_start(capture.get(), nullptr, 1, true, &error));
  auto picture = std::make_unique<Picture>();
  for (int i = 0; i < SCAN_PAGE_PIXELS; i++) picture->page[i] = static_cast<uint8_t>(i % 7);
  for (int c = 0; c < 256; c++) picture->colours[c] = 0xFF000000u | c * 0x010203u;
  picture->colours[200] = picture->colours[3];  // two entries of one colour

  struct Step {
    const char* name;
    void (*change)(Picture*);
    bool new_picture;
  };
  const Step steps[] = {
      {"the first picture", [](Picture*) {}, true},
      {"the same again", [](Picture*) {}, false},
      {"an index changed to one of the same colour", [](Picture* p) { p->page[3] = 200; },
       false},
      {"an index changed to another colour", [](Picture* p) { p->page[5] = 6; }, true},
      {"an unused palette entry changed", [](Picture* p) { p->colours[99] = 0xFF123456u; },
       false},
      {"a used palette entry changed", [](Picture* p) { p->colours[1] = 0xFF654321u; }, true},
      {"palette and indices changed, every colour kept",
       [](Picture* p) {
         p->colours[201] = p->colours[4];
         for (int i = 0; i < SCAN_PAGE_PIXELS; i++)
           if (p->page[i] == 4) p->page[i] = 201;
       },
       false},
  };
  uint64_t number = 0;
  for (const Step& step : steps) {
    const uint64_t before = capture->frames_shown;
    step.change(picture.get());
    const RetraceView view = view_of(picture.get(), number++);
    capture_retrace(capture.get(), &view);
    EXPECT_EQ(capture->frames_shown - before, step.new_picture ? 1u : 0u) << step.name;
  }
  EXPECT_EQ(capture->retraces, number);
  EXPECT_EQ(capture->graphics_retraces, number);
}

// In the sink: every pixel of the view, through its colours, is the scan-out's pixel.
int64_t mismatches = -1;
void check_view(const RetraceView* view, void*) {
  if (view->text_mode) return;
  const ScanFrame* frame = machine_scan_out();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->width * frame->height, SCAN_PAGE_PIXELS);
  mismatches = 0;
  for (int i = 0; i < SCAN_PAGE_PIXELS; i++) {
    uint32_t rgba;
    memcpy(&rgba, frame->rgba + 4 * i, 4);
    if (view->colours[view->page[i]] != rgba) mismatches++;
  }
}

TEST(HeadlessCapture, RetraceViewAgreesWithTheScanOut) {
  MachineConfig config;
  machine_reset(&config);
  RealModeRegisters r = {};
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
  for (uint32_t o = 0; o < 0x10000; o++) mem_store8(0xA0000 + o, static_cast<uint8_t>(o * 13));
  port_out(0x3C8, 5);  // a palette entry of its own
  port_out(0x3C9, 63);
  port_out(0x3C9, 1);
  port_out(0x3C9, 32);
  port_out(0x3D4, 0x0C);  // the page at 0x8000
  port_out(0x3D5, 0x80);
  EXPECT_EQ(machine_scan_out(), nullptr) << "outside a retrace sink's call";
  machine_set_retrace_sink(check_view, nullptr);
  for (int i = 0; i < 100000 && mismatches < 0; i++) cpu_idle();  // on to a retrace
  machine_set_retrace_sink(nullptr, nullptr);
  EXPECT_EQ(mismatches, 0);
  machine_reset(&config);
}

// Retraces in turn ask for: the whole frame; the colour numbers only (the page changed); the
// whole frame of the same page again; the numbers, then the whole frame in the same call.
// Each whole frame's colours must be its page's: not those of the frame before the numbers.
struct Asked {
  int retraces = 0;
  int64_t rgba_mismatches = 0, index_mismatches = 0;
};
void count_mismatches(const RetraceView* view, const ScanFrame* frame, bool rgba, Asked* asked) {
  for (int i = 0; i < SCAN_PAGE_PIXELS; i++) {
    uint32_t colour;
    memcpy(&colour, frame->rgba + 4 * i, 4);
    if (rgba && view->colours[view->page[i]] != colour) asked->rgba_mismatches++;
    if (frame->index[i] != view->page[i]) asked->index_mismatches++;
  }
}
void ask_in_turn(const RetraceView* view, void* context) {
  Asked* asked = static_cast<Asked*>(context);
  if (view->text_mode || asked->retraces >= 4) return;
  const int turn = asked->retraces++;
  if (turn == 1 || turn == 3) {
    const ScanFrame* numbers = machine_scan_out_numbers();
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->palette_size, 256);
    EXPECT_EQ(memcmp(numbers->palette, view->colours, sizeof(uint32_t) * 256), 0);
    count_mismatches(view, numbers, false, asked);
    if (turn == 1) return;
  }
  const ScanFrame* frame = machine_scan_out();
  ASSERT_NE(frame, nullptr);
  count_mismatches(view, frame, true, asked);
}

TEST(HeadlessCapture, WholeScanOutAfterColourNumbersOnly) {
  MachineConfig config;
  machine_reset(&config);
  RealModeRegisters r = {};
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
  Asked asked;
  machine_set_retrace_sink(ask_in_turn, &asked);
  for (int turn = 0; turn < 4; turn++) {
    // A new page before the first two turns and the last; the third shows the second's again.
    if (turn != 2)
      for (uint32_t o = 0; o < 0x10000; o++)
        mem_store8(0xA0000 + o, static_cast<uint8_t>(o * (7 + 2 * turn)));
    for (int i = 0; i < 100000 && asked.retraces == turn; i++) cpu_idle();
    ASSERT_EQ(asked.retraces, turn + 1);
  }
  machine_set_retrace_sink(nullptr, nullptr);
  EXPECT_EQ(asked.rgba_mismatches, 0);
  EXPECT_EQ(asked.index_mismatches, 0);
  machine_reset(&config);
}

}  // namespace
