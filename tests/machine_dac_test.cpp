// Tests of the modelled DAC: the three-access cycle with its automatic advance, the read and
// write indexes, the 6-bit values, and the pixel mask as scan-out applies it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "machine/clock.h"
#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

// Works the DAC through its ports as a program does: 0x3C8 sets the write index, 0x3C7 the read
// index, and 0x3C9 carries red, green and blue in turn. Most tests write entries and read them
// back with read_entry_at_index; the last looks at the pixels of scanned-out frames through a
// frame sink. The fixture resets the machine and sets mode 0x13 before each test.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Lets a failed comparison print the colour's three values.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Expects the read index to be set or a whole entry just read. Each access moves the cycle on, so
// the three reads must stay in this order; afterwards the index stands at the next entry.
Rgb read_entry_at_index() {
  Rgb c;
  c.r = port_in(0x3C9);
  c.g = port_in(0x3C9);
  c.b = port_in(0x3C9);
  return c;
}

class Dac : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    RealModeRegisters r = {};
    r.eax = 0x13;
    dpmi_real_mode_interrupt(0x10, &r);
  }
};

TEST_F(Dac, ThreeAccessCyclesAdvanceThroughTheEntries) {
  port_out(0x3C6, 0xFF);
  port_out(0x3C8, 254);
  const uint8_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // entries 254, 255 and then 0
  for (uint8_t v : values) port_out(0x3C9, v);
  port_out(0x3C7, 254);
  EXPECT_EQ(read_entry_at_index(), (Rgb{1, 2, 3}));
  EXPECT_EQ(read_entry_at_index(), (Rgb{4, 5, 6}));
  EXPECT_EQ(read_entry_at_index(), (Rgb{7, 8, 9}));
  // Three entries were written from 254 on: 254, 255 and, after the wrap, 0, which leaves the
  // index at 1.
  EXPECT_EQ(port_in(0x3C8), 1) << "the write index after the wrap";
}

TEST_F(Dac, OnlyTheLowSixBitsOfAValueCount) {
  port_out(0x3C8, 7);
  port_out(0x3C9, 0xFF);
  port_out(0x3C9, 0x40);
  port_out(0x3C9, 0x3F);
  port_out(0x3C7, 7);
  // 0xFF keeps 63, 0x40 has none of the low six bits set and gives 0, and 0x3F stays 63.
  EXPECT_EQ(read_entry_at_index(), (Rgb{63, 0, 63}));
}

TEST_F(Dac, SettingAnIndexStartsANewCycle) {
  port_out(0x3C8, 20);
  port_out(0x3C9, 11);
  port_out(0x3C9, 12);
  // Only two of entry 20's three values have been written when the index changes.
  port_out(0x3C7, 20);
  Rgb before = read_entry_at_index();
  port_out(0x3C8, 21);  // the unfinished cycle of entry 20 is dropped
  port_out(0x3C9, 31);
  port_out(0x3C9, 32);
  port_out(0x3C9, 33);
  port_out(0x3C7, 20);
  EXPECT_EQ(read_entry_at_index(), before) << "entry 20 must not change";
  // Reading entry 20 moved the read index on to 21. Had the old cycle gone on, 31 would have ended
  // up as the blue of entry 20.
  EXPECT_EQ(read_entry_at_index(), (Rgb{31, 32, 33}));
}

void copy_frame(const ScanFrame* f, void* context) {
  // The context must have room for these 1280 bytes.
  memcpy(context, f->rgba, 320 * 4);  // the first row is enough
}

TEST_F(Dac, ScanOutScalesSixBitsAndAppliesThePixelMask) {
  port_out(0x3C8, 0x37);
  for (uint8_t v : {63, 32, 1}) port_out(0x3C9, v);
  port_out(0x3C8, 0x07);
  for (uint8_t v : {16, 0, 48}) port_out(0x3C9, v);
  port_out(0x3C4, 0x02);
  port_out(0x3C5, 0x0F);
  mem_store8(0xA0000, 0x37);  // pixels 0..3
  uint8_t row[320 * 4];
  machine_set_frame_sink(copy_frame, row);
  // A frame lasts about 14.3 ms, so each step of 20 ms brings a new scan-out.
  machine_advance_to(20000000);
  // Six bits become eight by repeating the top two below: 32 gives 128 + 2 = 130, 1 gives 4 and 63
  // gives 255.
  EXPECT_EQ((Rgb{row[0], row[1], row[2]}), (Rgb{255, 130, 4}));
  EXPECT_EQ(row[3], 255);
  port_out(0x3C6, 0x0F);
  machine_advance_to(40000000);
  EXPECT_EQ((Rgb{row[0], row[1], row[2]}), (Rgb{65, 0, 195})) << "value 0x37 masked to 0x07";
  // Entries written after a scan-out show at the next one, and unchanged ones stay.
  port_out(0x3C6, 0xFF);
  machine_advance_to(60000000);
  EXPECT_EQ((Rgb{row[0], row[1], row[2]}), (Rgb{255, 130, 4}));
  machine_advance_to(80000000);
  EXPECT_EQ((Rgb{row[0], row[1], row[2]}), (Rgb{255, 130, 4}));
  port_out(0x3C8, 0x37);
  for (uint8_t v : {0, 63, 16}) port_out(0x3C9, v);
  machine_advance_to(100000000);
  EXPECT_EQ((Rgb{row[0], row[1], row[2]}), (Rgb{0, 255, 65}));
  // The sink writes into row, a local, so it must go before the test returns.
  machine_set_frame_sink(nullptr, nullptr);
}

}  // namespace
