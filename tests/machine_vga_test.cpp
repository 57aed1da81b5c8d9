// Tests of the modelled VGA: stores through the Map Mask, the page layout as scan-out shows
// it, the register files, Input Status 1 against the display timing, and the start address
// taking effect only at a retrace.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/clock.h"
#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"
#include "machine/text_screen.h"

namespace {

const uint32_t WINDOW = 0xA0000;

void set_video_mode(uint32_t ax) {
  RealModeRegisters r = {};
  r.eax = ax;
  dpmi_real_mode_interrupt(0x10, &r);
}

void write_register(uint16_t index_port, uint8_t index, uint8_t value) {
  port_out(index_port, index);
  port_out(index_port + 1, value);
}

uint8_t read_register(uint16_t index_port, uint8_t index) {
  port_out(index_port, index);
  return port_in(index_port + 1);
}

void set_map_mask(uint8_t mask) { write_register(0x3C4, 0x02, mask); }

uint8_t read_plane(int plane, uint32_t offset) {
  write_register(0x3CE, 0x04, static_cast<uint8_t>(plane));
  return mem_load8(WINDOW + offset);
}

void set_start_address(uint16_t start) {
  write_register(0x3D4, 0x0D, start & 0xFF);
  write_register(0x3D4, 0x0C, start >> 8);
}

void set_dac_entry(int index, uint8_t r, uint8_t g, uint8_t b) {
  port_out(0x3C8, static_cast<uint8_t>(index));
  port_out(0x3C9, r);
  port_out(0x3C9, g);
  port_out(0x3C9, b);
}

// The first nanosecond of dot d since reset, at 25.175 MHz (1007 dots per 40 us).
int64_t dot_time(int64_t d) { return (d * 40000 + 1006) / 1007; }
int64_t position_time(int frame, int line, int dot) {
  return dot_time(int64_t(frame) * 800 * 449 + line * 800 + dot);
}

// The frames scan-out hands over.
struct FrameLog {
  std::vector<uint64_t> numbers;
  int width = 0, height = 0;
  bool text_mode = false;
  std::vector<uint8_t> last;
};

void log_frame(const ScanFrame* f, void* context) {
  FrameLog* log = static_cast<FrameLog*>(context);
  log->numbers.push_back(f->number);
  log->width = f->width;
  log->height = f->height;
  log->text_mode = f->text_mode;
  log->last.assign(f->rgba, f->rgba + f->width * f->height * 4);
}

uint32_t pixel(const FrameLog& log, int x, int y) {
  uint32_t p;
  memcpy(&p, &log.last[(y * log.width + x) * 4], 4);
  return p;
}

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | b << 16 | 0xFFu << 24; }

class Vga : public ::testing::Test {
 protected:
  FrameLog log;
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    machine_set_frame_sink(log_frame, &log);
    set_video_mode(0x13);
  }
  void TearDown() override { machine_set_frame_sink(nullptr, nullptr); }
};

struct StoreCase {
  uint8_t mask;
  bool wide;  // a 32-bit store of 0x44332211 instead of the byte 0xAB
};

TEST_F(Vga, StoresReachExactlyThePlanesOfTheMapMask) {
  const StoreCase cases[] = {{0x1, false}, {0x2, false}, {0x4, false}, {0x8, false},
                             {0xF, false}, {0x0, false}, {0x5, false}, {0xE, false},
                             {0x1, true},  {0x8, true},  {0xF, true},  {0x6, true},
                             {0x0, true}};
  const uint32_t o = 0x1234;
  for (const StoreCase& c : cases) {
    set_map_mask(0x0F);
    for (uint32_t i = 0; i < 8; ++i) mem_store8(WINDOW + o - 2 + i, 0x5A);
    set_map_mask(c.mask);
    if (c.wide) {
      mem_store32(WINDOW + o, 0x44332211);
    } else {
      mem_store8(WINDOW + o, 0xAB);
    }
    for (int plane = 0; plane < 4; ++plane) {
      for (uint32_t i = 0; i < 8; ++i) {
        uint32_t at = o - 2 + i;
        bool written = (c.mask >> plane & 1) && at >= o && at < o + (c.wide ? 4 : 1);
        uint8_t expected = !written ? 0x5A : c.wide ? uint8_t(0x11 * (at - o + 1)) : 0xAB;
        EXPECT_EQ(read_plane(plane, at), expected)
            << "mask " << int(c.mask) << (c.wide ? " 32-bit" : " 8-bit") << ", plane " << plane
            << ", offset " << at;
      }
    }
  }
}

TEST_F(Vga, LatchWriteModeCopiesThePlanesOfTheLastRead) {
  for (int plane = 0; plane < 4; ++plane) {
    set_map_mask(uint8_t(1 << plane));
    mem_store8(WINDOW + 10, uint8_t(0x10 + plane));
  }
  write_register(0x3CE, 0x05, 0x41);  // write mode 1
  set_map_mask(0x05);
  mem_load8(WINDOW + 10);
  mem_store8(WINDOW + 20, 0xEE);  // the value is not used
  write_register(0x3CE, 0x05, 0x40);
  const uint8_t expected[4] = {0x10, 0x00, 0x12, 0x00};
  for (int plane = 0; plane < 4; ++plane)
    EXPECT_EQ(read_plane(plane, 20), expected[plane]) << "plane " << plane;
}

TEST_F(Vga, RegisterGroupsKeepTheirIndexAndAllowReadModifyWrite) {
  const uint16_t groups[] = {0x3C4, 0x3CE, 0x3D4};
  for (uint16_t port : groups) {
    port_out16(port, 0x5A13);  // index 0x13, then its register
    EXPECT_EQ(port_in(port), 0x13) << "index port " << std::hex << port;
    EXPECT_EQ(port_in(port + 1), 0x5A) << "group " << std::hex << port;
    write_register(port, 0x11, 0xA5);
    write_register(port, 0x12, 0x3C);
    port_out(port, 0x11);
    EXPECT_EQ(port_in(port), 0x11) << "index port " << std::hex << port;
    port_out(port + 1, static_cast<uint8_t>((port_in(port + 1) & 0xF0) | 0x02));
    EXPECT_EQ(read_register(port, 0x11), 0xA2) << "group " << std::hex << port;
    EXPECT_EQ(read_register(port, 0x12), 0x3C) << "group " << std::hex << port;
  }
}
// Each port has its own handler, and a Map Mask write takes its store form from the value
// written: whatever order the registers come in, a store reaches the planes of the Map Mask
// as it is, with the value in write mode 0 and the latches in write mode 1.
TEST_F(Vga, AStoreFollowsTheMapMaskAndWriteModeInWhateverOrderTheyAreWritten) {
  struct Step {
    uint16_t port;
    uint16_t value;  // a word written to the index port when above 0xFF
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    uint8_t planes;  // the planes the store reaches
    bool latches;    // the latches stored rather than the value
  } cases[] = {
      {"a write to another sequencer register", {{0x3C4, 0x02}, {0x3C5, 0x04}, {0x3C4, 0x03},
                                                 {0x3C5, 0x0F}}, 0x04, false},
      {"the data port written twice", {{0x3C4, 0x02}, {0x3C5, 0x08}, {0x3C5, 0x01}}, 0x01, false},
      {"the mask's high bits", {{0x3C4, 0x02}, {0x3C5, 0xF2}}, 0x02, false},
      {"the index written twice", {{0x3C4, 0x02}, {0x3C4, 0x02}, {0x3C5, 0x0C}}, 0x0C, false},
      {"write mode 1, then the mask", {{0x3CE, 0x05}, {0x3CF, 0x41}, {0x3C4, 0x02},
                                       {0x3C5, 0x01}}, 0x01, true},
      {"the mask, then write mode 1", {{0x3C4, 0x02}, {0x3C5, 0x06}, {0x3CE, 0x05},
                                       {0x3CF, 0x41}}, 0x06, true},
      {"write mode 1 and back to 0", {{0x3C4, 0x02}, {0x3C5, 0x06}, {0x3CE, 0x05}, {0x3CF, 0x41},
                                      {0x3CF, 0x40}}, 0x06, false},
      {"another graphics register in write mode 1",
       {{0x3CE, 0x05}, {0x3CF, 0x41}, {0x3CE, 0x04}, {0x3CF, 0x02}, {0x3C4, 0x02}, {0x3C5, 0x09}},
       0x09, true},
      {"no plane in write mode 1", {{0x3CE, 0x05}, {0x3CF, 0x41}, {0x3C4, 0x02}, {0x3C5, 0x00}},
       0x00, true},
      {"the mask as a word", {{0x3C4, 0x0B02}}, 0x0B, false},
      {"another register as a word", {{0x3C4, 0x0202}, {0x3C4, 0x0F03}}, 0x02, false},
      {"a word, then the data port", {{0x3C4, 0x0402}, {0x3C5, 0x08}}, 0x08, false},
      {"write mode 1 as a word", {{0x3CE, 0x4105}, {0x3C4, 0x0302}}, 0x03, true},
      {"write mode 1 and back as words", {{0x3CE, 0x4105}, {0x3C4, 0x0302}, {0x3CE, 0x4005}},
       0x03, false},
  };
  const uint32_t source = 0x100, target = 0x200;
  for (const auto& c : cases) {
    write_register(0x3CE, 0x05, 0x40);
    set_map_mask(0x0F);
    mem_store8(WINDOW + target, 0x5A);
    for (int plane = 0; plane < 4; ++plane) {
      set_map_mask(uint8_t(1 << plane));
      mem_store8(WINDOW + source, uint8_t(0x10 + plane));
    }
    mem_load8(WINDOW + source);  // the latches: 0x10..0x13
    for (const Step& s : c.steps) {
      if (s.value > 0xFF)
        port_out16(s.port, s.value);
      else
        port_out(s.port, static_cast<uint8_t>(s.value));
    }
    mem_store8(WINDOW + target, 0xAB);
    write_register(0x3CE, 0x05, 0x40);
    for (int plane = 0; plane < 4; ++plane) {
      const uint8_t stored = c.latches ? uint8_t(0x10 + plane) : 0xAB;
      EXPECT_EQ(read_plane(plane, target), c.planes >> plane & 1 ? stored : 0x5A)
          << c.name << ", plane " << plane;
    }
  }
}


TEST_F(Vga, ScanOutShowsThePlanarPageThroughTheDac) {
  set_dac_entry(0x77, 63, 32, 1);
  set_dac_entry(0x42, 0, 10, 20);
  set_dac_entry(0x00, 0, 0, 0);
  set_start_address(0x8000);
  // Pixel (319, 399) of page 1 is plane 3 at offset 0x8000 + 399 * 80 + 79; (0, 0) of page 1
  // is plane 0 at 0x8000; (5, 1) is plane 1 at 0x8000 + 80 + 1.
  set_map_mask(0x08);
  mem_store8(WINDOW + 0x8000 + 399 * 80 + 79, 0x77);
  set_map_mask(0x01);
  mem_store8(WINDOW + 0x8000, 0x42);
  set_map_mask(0x02);
  mem_store8(WINDOW + 0x8000 + 81, 0x77);
  machine_advance_to(position_time(0, 412, 0));
  ASSERT_EQ(log.numbers, std::vector<uint64_t>{0});
  ASSERT_EQ(log.width, 320);
  ASSERT_EQ(log.height, 400);
  EXPECT_FALSE(log.text_mode);
  const uint32_t bright = rgba(255, 130, 4), dim = rgba(0, 40, 81), black = rgba(0, 0, 0);
  EXPECT_EQ(pixel(log, 319, 399), bright);
  EXPECT_EQ(pixel(log, 318, 399), black);
  EXPECT_EQ(pixel(log, 0, 0), dim);
  EXPECT_EQ(pixel(log, 5, 1), bright);
  EXPECT_EQ(pixel(log, 4, 1), black);
}

TEST_F(Vga, ScanOutWrapsAtTheEndOfTheWindow) {
  set_dac_entry(9, 63, 63, 63);
  set_map_mask(0x0F);
  mem_store8(WINDOW + 0x0010, 9);  // row 205 of a page starting at 0xC000 begins here
  set_start_address(0xC000);
  machine_advance_to(position_time(0, 412, 0));
  ASSERT_EQ(log.numbers.size(), 1u);
  EXPECT_EQ(pixel(log, 0, 205), rgba(255, 255, 255));
  EXPECT_EQ(pixel(log, 0, 204), rgba(0, 0, 0));
}

TEST_F(Vga, StartAddressTakesEffectAtTheNextRetraceOnly) {
  set_dac_entry(1, 63, 0, 0);
  set_dac_entry(2, 0, 63, 0);
  set_map_mask(0x0F);
  for (uint32_t i = 0; i < 8000; ++i) mem_store32(WINDOW + 4 * i, 0x01010101);
  for (uint32_t i = 0; i < 8000; ++i) mem_store32(WINDOW + 0x8000 + 4 * i, 0x02020202);
  const uint32_t red = rgba(255, 0, 0), green = rgba(0, 255, 0);

  machine_advance_to(position_time(1, 412, 0));
  ASSERT_EQ(log.numbers, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(pixel(log, 160, 200), red);
  // Flipped during the retrace, after the latch: frame 1 keeps page 0, frame 2 shows page 1.
  ASSERT_TRUE(port_in(0x3DA) & 0x08);
  set_start_address(0x8000);
  machine_advance_to(position_time(2, 411, 799));
  EXPECT_EQ(log.numbers.size(), 2u);
  EXPECT_EQ(pixel(log, 160, 200), red);
  machine_advance_to(position_time(2, 412, 0));
  ASSERT_EQ(log.numbers.size(), 3u);
  EXPECT_EQ(pixel(log, 160, 200), green);
}

TEST_F(Vga, InputStatusFollowsTheBeam) {
  struct Sample {
    int frame, line, dot;
    uint8_t status;
  };
  const Sample samples[] = {
      {0, 0, 0, 0x0},     {0, 0, 639, 0x0},   {0, 0, 640, 0x1},   {0, 0, 799, 0x1},
      {0, 1, 0, 0x0},     {0, 399, 639, 0x0}, {0, 399, 640, 0x1}, {0, 400, 0, 0x1},
      {0, 411, 799, 0x1}, {0, 412, 0, 0x9},   {0, 413, 799, 0x9}, {0, 414, 0, 0x1},
      {0, 448, 799, 0x1}, {1, 0, 0, 0x0},     {1, 412, 5, 0x9},   {1, 414, 0, 0x1}};
  // A read moves the clock on to the next change, so every sample starts afresh.
  for (const Sample& s : samples) {
    MachineConfig config;
    machine_reset(&config);
    machine_advance_to(position_time(s.frame, s.line, s.dot));
    EXPECT_EQ(port_in(0x3DA) & 0x09, s.status)
        << "frame " << s.frame << ", line " << s.line << ", dot " << s.dot;
  }
}

TEST_F(Vga, PollingLoopsStepToTheEdgesTheyWaitFor) {
  // A retrace wait sees bit 3 first at the retrace's first nanosecond.
  int64_t seen = -1;
  for (int reads = 0; reads < 2000 && seen < 0; ++reads) {
    int64_t before = machine_now_ns();
    if (port_in(0x3DA) & 0x08) seen = before;
  }
  EXPECT_EQ(seen, position_time(0, 412, 0));
  EXPECT_EQ(log.numbers, std::vector<uint64_t>{0});
  // A display-enable wait then ends at the first visible dot of the next frame.
  seen = -1;
  for (int reads = 0; reads < 2000 && seen < 0; ++reads) {
    int64_t before = machine_now_ns();
    if (!(port_in(0x3DA) & 0x01)) seen = before;
  }
  EXPECT_EQ(seen, position_time(1, 0, 0));
}

// Input Status 1 bits 0 and 3 where the beam is at time t, worked out from the dot clock
// alone: 25.175 dots a microsecond, 800 dots a line, 449 lines a frame.
// beam_visible: the beam is in the visible lines, in the part where the display is enabled or
// in the blanking that follows it on the line, up to line 399's.
int64_t beam_dot_of_frame(int64_t t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * 25175000 / 1000000000) % (800 * 449);
}
uint8_t beam_status(int64_t t) {
  const int64_t line = beam_dot_of_frame(t) / 800, in_line = beam_dot_of_frame(t) % 800;
  return (line >= 400 || in_line >= 640 ? 0x1 : 0) | (line == 412 || line == 413 ? 0x8 : 0);
}
bool beam_visible(int64_t t) { return beam_dot_of_frame(t) < 399 * 800 + 640; }

TEST_F(Vga, APollSeesTheBeamAtEveryReadAndBit3ChangeAtTheRetracesOwnEdges) {
  // Polls that start anywhere in a frame and read for two frames on: every read shows the beam
  // as it is at that time; bit 3 changes between two reads exactly where a retrace starts and
  // where it ends; in the visible area bit 0 alternates from read to read (so a wait on it in
  // either direction ends); and a frame takes a handful of reads, not one for each of its 800
  // edges.
  struct Start {
    int line, dot;
  };
  const Start starts[] = {{0, 0},   {0, 639}, {0, 640}, {1, 700}, {200, 17}, {398, 640},
                          {399, 0}, {399, 640}, {400, 3}, {412, 0}, {413, 799}, {430, 0}};
  for (const Start& start : starts) {
    MachineConfig config;
    machine_reset(&config);
    machine_advance_to(position_time(0, start.line, start.dot));
    const int64_t end = position_time(2, start.line, start.dot);
    std::vector<int64_t> bit3_changes;
    int64_t previous_t = -1;
    uint8_t previous = 0;
    int reads = 0;
    while (machine_now_ns() < end) {
      const int64_t t = machine_now_ns();
      const uint8_t s = port_in(0x3DA) & 0x09;
      ++reads;
      ASSERT_EQ(s, beam_status(t)) << "read at " << t << " from line " << start.line;
      if (previous_t >= 0 && ((s ^ previous) & 0x08)) bit3_changes.push_back(t);
      if (previous_t >= 0 && beam_visible(previous_t)) {
        EXPECT_NE(s & 0x01, previous & 0x01) << "at " << t << " after " << previous_t;
      }
      ASSERT_GT(machine_now_ns(), t) << "a poll moves the clock on";
      previous_t = t;
      previous = s;
    }
    std::vector<int64_t> expected;
    for (int frame = 0; frame < 3; ++frame)
      for (int line : {412, 414}) {
        const int64_t edge = position_time(frame, line, 0);
        if (edge > position_time(0, start.line, start.dot) && edge < end) expected.push_back(edge);
      }
    EXPECT_EQ(bit3_changes, expected) << "from line " << start.line << ", dot " << start.dot;
    EXPECT_LE(reads, 2 * 8) << "from line " << start.line << ", dot " << start.dot;
  }
}

TEST_F(Vga, AboutSeventyRetracesAVirtualSecond) {
  machine_advance_to(10000000000);
  // 10 s at 25.175 MHz / (800 * 449) = 700.9 frames.
  EXPECT_GE(log.numbers.size(), 700u);
  EXPECT_LE(log.numbers.size(), 701u);
  for (size_t i = 0; i < log.numbers.size(); ++i) ASSERT_EQ(log.numbers[i], i);
}

TEST_F(Vga, GraphicsModeSetClearsMemoryAndStartAddress) {
  set_map_mask(0x0F);
  mem_store8(WINDOW + 0xFFFF, 0x33);
  mem_store8(WINDOW + 0x1000, 0x33);
  set_start_address(0x8000);
  set_video_mode(0x0013);
  EXPECT_EQ(read_register(0x3D4, 0x0C), 0);
  EXPECT_EQ(read_register(0x3D4, 0x0D), 0);
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(read_plane(plane, 0xFFFF), 0) << "plane " << plane;
    EXPECT_EQ(read_plane(plane, 0x1000), 0) << "plane " << plane;
  }
}

TEST_F(Vga, TextModeScanOutDrawsTheFontTwiceAsTall) {
  set_video_mode(0x0003);
  mem_store8(0xB8000 + 2 * (80 + 2), 'A');  // column 2, row 1, default attribute
  machine_advance_to(position_time(0, 412, 0));
  ASSERT_EQ(log.numbers.size(), 1u);
  ASSERT_TRUE(log.text_mode);
  ASSERT_EQ(log.width, 640);
  ASSERT_EQ(log.height, 400);
  const uint32_t background = pixel(log, 639, 399);
  int foreground_pixels = 0;
  for (int y = 0; y < 16; ++y) {
    uint8_t bits = mem_load8(0xFFA6E + 'A' * 8 + y / 2);
    for (int x = 0; x < 8; ++x) {
      bool set = bits & (0x80 >> x);
      uint32_t p = pixel(log, 2 * 8 + x, 16 + y);
      EXPECT_EQ(p != background, set) << "glyph pixel " << x << "," << y;
      foreground_pixels += set;
    }
  }
  EXPECT_GT(foreground_pixels, 10);
}

// Every scan-out of a series shows the page and the colours as they are at that retrace,
// whatever changed since the one before: single pixels, one DAC entry, nothing, a text-mode
// frame in between, a page that wraps at the end of the window.
struct SeriesFrame {
  int width = 0;
  std::vector<uint8_t> rgba, index;
};

void keep_frame(const ScanFrame* f, void* context) {
  SeriesFrame* kept = static_cast<SeriesFrame*>(context);
  kept->width = f->width;
  kept->rgba.assign(f->rgba, f->rgba + f->width * f->height * 4);
  kept->index.assign(f->index, f->index + f->width * f->height);
}

// A 6-bit DAC value as scan-out widens it to 8 bits.
uint8_t widened(uint8_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

TEST_F(Vga, EachScanOutOfASeriesShowsThePageAndColoursOfItsRetrace) {
  SeriesFrame kept;
  machine_set_frame_sink(keep_frame, &kept);
  uint8_t dac[256][3];
  auto set_colour = [&dac](int i, uint8_t r, uint8_t g, uint8_t b) {
    dac[i][0] = r, dac[i][1] = g, dac[i][2] = b;
    set_dac_entry(i, r, g, b);
  };
  for (int i = 0; i < 256; ++i)
    set_colour(i, static_cast<uint8_t>(i & 63), static_cast<uint8_t>(i >> 2), static_cast<uint8_t>(63 - (i & 63)));
  uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  uint16_t start = 0x8000;
  auto store_pixel = [&start](int x, int y, uint8_t value) {
    set_map_mask(static_cast<uint8_t>(1 << (x & 3)));
    mem_store8(WINDOW + ((start + y * 80 + x / 4) & 0xFFFF), value);
  };
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < 0x10000; ++o) mem_store8(WINDOW + o, static_cast<uint8_t>(next()));
  set_start_address(start);

  enum Change { SCATTERED_PIXELS, ONE_COLOUR, NOTHING, TEXT_FRAME_BETWEEN, WRAPPING_PAGE };
  const Change series[] = {NOTHING,     SCATTERED_PIXELS,   NOTHING,       ONE_COLOUR,
                           SCATTERED_PIXELS, TEXT_FRAME_BETWEEN, WRAPPING_PAGE, SCATTERED_PIXELS,
                           ONE_COLOUR,  NOTHING};
  int frame = 0;
  for (Change change : series) {
    switch (change) {
      case SCATTERED_PIXELS:
        for (int k = 0; k < 40; ++k)
          store_pixel(static_cast<int>(next() % 320), static_cast<int>(next() % 400),
                      static_cast<uint8_t>(next()));
        break;
      case ONE_COLOUR: {
        // A colour that the page shows, at pixel (17, 23).
        write_register(0x3CE, 0x04, 17 & 3);
        const uint8_t shown = mem_load8(WINDOW + ((start + 23 * 80 + 17 / 4) & 0xFFFF));
        set_colour(shown, 1, 2, 3);
        break;
      }
      case NOTHING:
        break;
      case TEXT_FRAME_BETWEEN:
        // Mode 3 and back, the graphics page kept (bit 7: memory not cleared).
        set_video_mode(0x03);
        machine_advance_to(position_time(frame++, 412, 0));
        ASSERT_EQ(kept.width, 640);
        set_video_mode(0x93);
        set_start_address(start);
        for (int i = 0; i < 256; ++i) set_dac_entry(i, dac[i][0], dac[i][1], dac[i][2]);
        break;
      case WRAPPING_PAGE:
        start = 0xC000;
        set_start_address(start);
        store_pixel(100, 300, 0x5A);  // beyond the window's end, at the window's start
        break;
    }
    machine_advance_to(position_time(frame, 412, 0));
    ASSERT_EQ(kept.width, 320) << "frame " << frame;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 320; ++x) {
        write_register(0x3CE, 0x04, static_cast<uint8_t>(x & 3));
        const uint8_t number = mem_load8(WINDOW + ((start + y * 80 + x / 4) & 0xFFFF));
        const int p = y * 320 + x;
        ASSERT_EQ(kept.index[p], number) << "frame " << frame << " pixel " << x << "," << y;
        uint32_t shown;
        memcpy(&shown, &kept.rgba[4 * p], 4);
        ASSERT_EQ(shown, rgba(widened(dac[number][0]), widened(dac[number][1]),
                              widened(dac[number][2])))
            << "frame " << frame << " pixel " << x << "," << y;
      }
    frame++;
  }
}

// Every text scan-out of a series shows the screen as it is at its retrace, whether a cell,
// an attribute, the cursor or nothing changed since the one before, or a graphics frame came
// between: colour numbers and colours checked against the cells, the font and the cursor.
void keep_text_frame(const ScanFrame* f, void* context) {
  ScanFrame* kept = static_cast<ScanFrame*>(context);
  kept->width = f->width;
  kept->height = f->height;
  kept->text_mode = f->text_mode;
  memcpy(kept->rgba, f->rgba, sizeof kept->rgba);
  memcpy(kept->index, f->index, sizeof kept->index);
  memcpy(kept->palette, f->palette, sizeof kept->palette);
}

void expect_text_screen(const ScanFrame* f, const char* step) {
  ASSERT_TRUE(f->text_mode) << step;
  ASSERT_EQ(f->width, 640) << step;
  int cursor_column, cursor_row;
  text_cursor(&cursor_column, &cursor_row);
  int wrong = 0;
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      const uint32_t cell = 0xB8000 + 2 * (row * 80 + column);
      const uint8_t code = mem_load8(cell), attribute = mem_load8(cell + 1);
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = code < 128 ? mem_load8(0xFFA6E + code * 8 + y / 2) : 0;
        if (row == cursor_row && column == cursor_column && y >= 14) bits = 0xFF;
        for (int x = 0; x < 8; ++x) {
          const int at = (row * 16 + y) * 640 + column * 8 + x;
          const uint8_t want = (bits & (0x80 >> x)) ? attribute & 15 : attribute >> 4;
          uint32_t colour;
          memcpy(&colour, &f->rgba[at * 4], 4);
          if (f->index[at] != want || colour != f->palette[want]) wrong++;
        }
      }
    }
  EXPECT_EQ(wrong, 0) << step;
}

TEST_F(Vga, EachTextScanOutShowsTheScreenOfItsRetrace) {
  static ScanFrame kept;
  machine_set_frame_sink(keep_text_frame, &kept);
  set_video_mode(0x03);
  console_printf("first line\nsecond");
  int frame = 0;
  auto scan = [&frame](const char* step) {
    machine_advance_to(position_time(frame++, 412, 0));
    expect_text_screen(&kept, step);
  };
  scan("first");
  scan("nothing changed");
  mem_store8(0xB8000 + 2 * (3 * 80 + 5), 'Q');
  scan("one character");
  mem_store8(0xB8000 + 2 * (0 * 80 + 1) + 1, 0x4E);
  scan("one attribute");
  console_printf("\b");
  scan("the cursor one column back, no cell changed");
  console_printf("\r");
  scan("the cursor at the line's start");
  console_printf("\n");
  scan("the cursor one row down only");
  set_video_mode(0x83);  // text again, the screen kept, the cursor home
  scan("the cursor home");
  set_video_mode(0x93);
  machine_advance_to(position_time(frame++, 412, 0));
  ASSERT_FALSE(kept.text_mode);
  set_video_mode(0x83);
  scan("the same screen after a graphics frame");
  scan("nothing changed again");
}

}  // namespace

namespace {

// The hosts' look at video memory gives each plane what the program stored in it through the
// Map Mask, in screen order for a page, wrapping at the end of the window; and the start
// address it reports is the one latched at the last retrace, not the one just written.
TEST_F(Vga, HostsReadEachPlaneAsTheProgramWroteItAndTheLatchedStart) {
  // A different byte in each plane at each of a few offsets, one plane at a time; plane 3
  // twice, the second store through a mask of planes 2 and 3, overwriting plane 2 too.
  const uint32_t offsets[] = {0x0000, 0x1F3F, 0x8000, 0x8000 + 32000 - 1, 0xFFFF};
  for (uint32_t o : offsets) {
    for (int plane = 0; plane < 4; ++plane) {
      set_map_mask(static_cast<uint8_t>(1 << plane));
      mem_store8(WINDOW + o, static_cast<uint8_t>((o * 7 + plane * 61) & 0xFF));
    }
  }
  set_map_mask(0x0C);
  mem_store8(WINDOW + 0x1F3F, 0xC3);
  std::vector<uint8_t> all(4 * 0x10000);
  machine_read_planes(0, all.data(), 0x10000);
  for (uint32_t o : offsets)
    for (int plane = 0; plane < 4; ++plane) {
      uint8_t expected = static_cast<uint8_t>((o * 7 + plane * 61) & 0xFF);
      if (o == 0x1F3F && plane >= 2) expected = 0xC3;
      EXPECT_EQ(all[4 * o + plane], expected) << "offset " << o << ", plane " << plane;
      EXPECT_EQ(all[4 * o + plane], read_plane(plane, o)) << "as the program reads it back";
    }
  // Page 1 in screen order: pixel (x, y) of the page at 0x8000 is plane x & 3 at
  // 0x8000 + y * 80 + x / 4. Its last pixel (319, 399) is plane 3 at the page's last offset.
  std::vector<uint8_t> page(320 * 400);
  machine_read_planes(0x8000, page.data(), 32000);
  EXPECT_EQ(page[0], all[4 * 0x8000]);
  EXPECT_EQ(page[3], all[4 * 0x8000 + 3]);
  EXPECT_EQ(page[399 * 320 + 319], all[4 * (0x8000 + 31999) + 3]);
  // A read across the end of the window wraps to offset 0.
  uint8_t wrap[8];
  machine_read_planes(0xFFFF, wrap, 2);
  EXPECT_EQ(0, memcmp(wrap, &all[4 * 0xFFFF], 4));
  EXPECT_EQ(0, memcmp(wrap + 4, &all[0], 4));

  EXPECT_EQ(machine_shown_start_address(), 0);
  set_start_address(0x8000);
  EXPECT_EQ(machine_shown_start_address(), 0) << "written, not yet latched";
  machine_advance_to(position_time(0, 412, 0));
  EXPECT_EQ(machine_shown_start_address(), 0x8000);
}

}  // namespace
