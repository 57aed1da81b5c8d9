// Tests of the modelled address space: the ROM font at 0xFFA6E, the text screen memory, the
// ends of the VGA window and the unmapped rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

// Probes the modelled address space with byte and 32-bit accesses on both sides of its borders:
// the ROM font, the text screen memory, the graphics window and the addresses where nothing is
// mapped. Each Memory test starts from a reset machine. The last test covers the DPMI services
// instead, with their wrapper handles and interrupt vectors, and resets the machine itself because
// it needs two configurations.
const uint32_t FONT = 0xFFA6E;

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
  }
};

std::string glyph(int code) {
  std::string g;
  // A glyph is eight bytes, one per row from the top, so 'A' (65) starts 520 bytes in, at 0xFFC76.
  // The string may hold zero bytes, which is why blank glyphs are compared with eight of them and
  // not with "".
  for (int r = 0; r < 8; ++r) g += static_cast<char>(mem_load8(FONT + code * 8 + r));
  return g;
}

TEST_F(Memory, FontGivesEveryPrintableCharacterItsOwnGlyph) {
  EXPECT_EQ(glyph(' '), std::string(8, '\0'));
  std::set<std::string> seen;
  for (int c = 33; c <= 126; ++c) {
    std::string g = glyph(c);
    EXPECT_NE(g, std::string(8, '\0')) << "code " << c << " '" << char(c) << "' is blank";
    // The insert reports false when an equal glyph is already in the set.
    EXPECT_TRUE(seen.insert(g).second) << "code " << c << " '" << char(c) << "' repeats a glyph";
  }
  // Capitals and digits stand on row 6 with row 7 empty; descenders of g, p, y reach row 7.
  for (char c : std::string("AHZ059")) EXPECT_EQ(glyph(c)[7], 0) << c;
  for (char c : std::string("gpy")) EXPECT_NE(glyph(c)[7], 0) << c;
  mem_store8(FONT, 0xFF);
  EXPECT_EQ(mem_load8(FONT), 0) << "ROM ignores stores";
}

TEST_F(Memory, UnmappedAddressesIgnoreStoresAndReadZero) {
  // Several of these lie right at a border: 0x9FFFF below the graphics window, 0xB0000 and 0xB7FFF
  // at the ends of the gap before text memory, 0xC0000 just after it.
  const uint32_t addresses[] = {0x0, 0x46C, 0x9FFFF, 0xB0000, 0xB7FFF, 0xC0000, 0xEFFFF, 0x100000,
                                0xFFFFFFFF};
  for (uint32_t a : addresses) {
    mem_store8(a, 0x5A);
    EXPECT_EQ(mem_load8(a), 0) << std::hex << a;
  }
}

TEST_F(Memory, TextScreenMemoryRoundTripsAtBothEnds) {
  mem_store8(0xB8000, 'x');
  mem_store32(0xBFFFC, 0x04030201);
  EXPECT_EQ(mem_load8(0xB8000), 'x');
  // The low byte goes to the lowest address, so 0xBFFFC to 0xBFFFF, the last four bytes of text
  // memory, read 1, 2, 3, 4.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mem_load8(0xBFFFC + i), i + 1);
}

TEST_F(Memory, StoreAcrossTheWindowEndKeepsItsFirstBytesOnly) {
  RealModeRegisters r = {};
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
  // 0x11 and 0x22 land on the window's last two bytes; 0x33 and 0x44 fall beyond it and are
  // dropped.
  mem_store32(0xAFFFE, 0x44332211);  // all planes enabled after the mode set
  EXPECT_EQ(mem_load8(0xAFFFE), 0x11);
  EXPECT_EQ(mem_load8(0xAFFFF), 0x22);
  EXPECT_EQ(mem_load8(0xB0000), 0);
  EXPECT_EQ(mem_load8(0xA0000), 0) << "no wrap to the window's start";
}

TEST(Dpmi, WrappersVectorsAndDirectAccess) {
  MachineConfig config;
  machine_reset(&config);
  EXPECT_EQ(dpmi_enable_direct_access(), 1);
  EXPECT_EQ(dpmi_segment_base(), 0u);
  auto routine = [] {};
  int handles[16];
  for (int& h : handles) {
    // A valid handle is above 0, since 0 reports that no wrapper is left.
    h = dpmi_make_wrapper(routine);
    ASSERT_GT(h, 0);
    EXPECT_EQ(dpmi_wrapper_entry(h), routine);
  }
  EXPECT_EQ(dpmi_make_wrapper(routine), 0) << "all 16 in use";
  dpmi_free_wrapper(handles[5]);
  EXPECT_EQ(dpmi_wrapper_entry(handles[5]), nullptr);
  // The freed slot is the only one open, so its handle comes back.
  EXPECT_EQ(dpmi_make_wrapper(routine), handles[5]);
  // Handles out of range give no routine, and freeing them must do nothing.
  for (int bad : {0, -1, 17, 1000}) {
    EXPECT_EQ(dpmi_wrapper_entry(bad), nullptr) << bad;
    dpmi_free_wrapper(bad);
  }
  // Vectors run from 0 to 255; a set outside that range is ignored and a get returns null.
  dpmi_set_vector(256, routine);
  dpmi_set_vector(-1, routine);
  EXPECT_EQ(dpmi_get_vector(256), nullptr);
  EXPECT_EQ(dpmi_get_vector(-1), nullptr);
  dpmi_set_vector(0x60, routine);
  EXPECT_EQ(dpmi_get_vector(0x60), routine);

  config.refuse_direct_access = true;
  machine_reset(&config);
  EXPECT_EQ(dpmi_enable_direct_access(), 0);
  EXPECT_EQ(dpmi_get_vector(0x60), nullptr) << "reset clears the program's vectors";
  EXPECT_EQ(dpmi_wrapper_entry(handles[0]), nullptr) << "and its wrappers";
}

}  // namespace
