// Tests of the block stores: mem_store32_repeat, which clears pages, the column stores of the
// triangle fills (mem_store8_column, mem_fill8_column, mem_store8_column_from) and the copy of
// the latched page copies (mem_copy8). Whatever the Map Mask, the write mode, the values and
// the range, memory ends up exactly as after the same number of mem_store32 or mem_store8
// calls (and mem_load8 ones), in virtual and in real time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "test_support.h"

namespace {

struct BlockCase {
  const char* name;
  uint8_t map_mask;
  bool latch_mode;  // write mode 1, the latches copied
  uint32_t address;
  uint32_t value;
  uint32_t count;
};

const BlockCase CASES[] = {
    {"page clear", 0x0F, false, 0xA8000, 0, 8000},
    {"both pages", 0x0F, false, 0xA0000, 0, 16000},
    {"one colour", 0x0F, false, 0xA0100, 0x3C3C3C3C, 500},
    {"four colours", 0x0F, false, 0xA0102, 0x04030201, 333},
    {"one plane", 0x04, false, 0xA0010, 0, 1000},
    {"two planes", 0x05, false, 0xA1000, 0x11223344, 900},
    {"no plane", 0x00, false, 0xA2000, 0, 100},
    {"latches", 0x0F, true, 0xA3000, 0x55, 50},
    {"to the window's end", 0x0F, false, 0xAFFF0, 0, 4},
    {"past the window's end", 0x0F, false, 0xAFFF8, 0x01010101, 4},
    {"into the text screen", 0x0F, false, 0xB8000, 0x07410741, 10},
    {"unmapped memory", 0x0F, false, 0x90000, 0, 10},
    {"nothing", 0x0F, false, 0xA0000, 0, 0},
};

void write_register(uint16_t port, uint8_t index, uint8_t value) {
  port_out(port, index);
  port_out(static_cast<uint16_t>(port + 1), value);
}

// The machine in the unchained graphics mode with every plane of every offset holding its own
// byte, and the case's Map Mask and write mode set (the latches loaded from offset 0x10).
void prepare(ClockKind clock, const BlockCase& c) {
  MachineConfig config;
  config.clock = clock;
  machine_reset(&config);
  RealModeRegisters r = {};
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
  write_register(0x3C4, 0x04, 0x06);  // chain-4 off
  for (int plane = 0; plane < 4; plane++) {
    write_register(0x3C4, 0x02, static_cast<uint8_t>(1 << plane));
    for (uint32_t o = 0; o < 0x10000; o++)
      mem_store8(0xA0000 + o, static_cast<uint8_t>(o * 7 + plane * 61 + (o >> 8)));
  }
  for (uint32_t i = 0; i < 4000; i++) mem_store8(0xB8000 + i, static_cast<uint8_t>(i));
  mem_load8(0xA0010);
  write_register(0x3C4, 0x02, c.map_mask);
  write_register(0x3CE, 0x05, c.latch_mode ? 0x01 : 0x00);
}

// The index of the first byte where two memory states differ (their size if none).
size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return i;
}

std::vector<uint8_t> memory_state() {
  write_register(0x3CE, 0x05, 0x00);
  std::vector<uint8_t> state = read_video_window();
  for (uint32_t i = 0; i < 4000; i++) state.push_back(mem_load8(0xB8000 + i));
  return state;
}

TEST(BlockStore, LeavesMemoryAsTheSameNumberOfWordStoresWould) {
  for (ClockKind clock : {CLOCK_VIRTUAL, CLOCK_REAL}) {
    for (const BlockCase& c : CASES) {
      prepare(clock, c);
      for (uint32_t i = 0; i < c.count; i++) mem_store32(c.address + 4 * i, c.value);
      const std::vector<uint8_t> expected = memory_state();

      prepare(clock, c);
      mem_store32_repeat(c.address, c.value, c.count);
      const std::vector<uint8_t> actual = memory_state();

      ASSERT_EQ(actual.size(), expected.size());
      size_t first_difference = 0;
      while (first_difference < actual.size() &&
             actual[first_difference] == expected[first_difference])
        first_difference++;
      EXPECT_EQ(first_difference, actual.size())
          << c.name << (clock == CLOCK_REAL ? " (real time)" : " (virtual time)")
          << ": first difference at byte " << first_difference;
    }
  }
  MachineConfig config;
  machine_reset(&config);
}

struct ColumnCase {
  const char* name;
  uint8_t map_mask;
  bool latch_mode;
  uint32_t address;
  uint32_t stride;
  uint32_t count;
};

const ColumnCase COLUMN_CASES[] = {
    {"page column, plane 0", 0x01, false, 0xA8000 + 7, 80, 400},
    {"page column, plane 3", 0x08, false, 0xA0000 + 79, 80, 400},
    {"one row", 0x02, false, 0xA0123, 80, 1},
    {"three rows", 0x04, false, 0xA0124, 80, 3},
    {"seven rows", 0x08, false, 0xA0125, 80, 7},
    {"no row", 0x04, false, 0xA0123, 80, 0},
    {"no plane", 0x00, false, 0xA0200, 80, 50},
    {"two planes", 0x06, false, 0xA0300, 80, 50},
    {"all planes", 0x0F, false, 0xA0400, 80, 50},
    {"latches", 0x01, true, 0xA0500, 80, 50},
    {"to the window's last byte", 0x01, false, 0xAFFFF - 80 * 9, 80, 10},
    {"past the window's end", 0x02, false, 0xAFFFF - 80 * 9, 80, 11},
    {"into the text screen", 0x01, false, 0xB8000, 2, 100},
    {"unmapped memory", 0x01, false, 0x90000, 80, 10},
    {"adjacent bytes", 0x08, false, 0xA0600, 1, 300},
};

// THROUGH_THE_PLANE: stored into the plane mem_single_plane gives where the run lies in it,
// else through mem_store8_column_from.
enum ColumnForm { VALUES, ONE_VALUE, MADE_AS_STORED, THROUGH_THE_PLANE };

TEST(BlockStore, ColumnStoresLeaveMemoryAsTheSameByteStoresWould) {
  std::vector<uint8_t> values(400);
  for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<uint8_t>(i * 13 + 5);
  for (ClockKind clock : {CLOCK_VIRTUAL, CLOCK_REAL}) {
    for (const ColumnCase& c : COLUMN_CASES) {
      const BlockCase setting = {c.name, c.map_mask, c.latch_mode, 0, 0, 0};
      for (ColumnForm form : {VALUES, ONE_VALUE, MADE_AS_STORED, THROUGH_THE_PLANE}) {
        prepare(clock, setting);
        for (uint32_t i = 0; i < c.count; i++)
          mem_store8(c.address + c.stride * i, form == ONE_VALUE ? 0x9E : values[i]);
        const std::vector<uint8_t> expected = memory_state();

        prepare(clock, setting);
        uint32_t made = 0;
        switch (form) {
          case VALUES: mem_store8_column(c.address, c.stride, values.data(), c.count); break;
          case ONE_VALUE: mem_fill8_column(c.address, c.stride, 0x9E, c.count); break;
          case MADE_AS_STORED:
            mem_store8_column_from(c.address, c.stride, c.count, [&] { return values[made++]; });
            EXPECT_EQ(made, c.count) << c.name << ": values asked for";
            break;
          case THROUGH_THE_PLANE: {
            const MemSinglePlane plane = mem_single_plane();
            const uint64_t end = uint64_t{c.address} + uint64_t{c.stride} * c.count;
            const auto next = [&] { return values[made++]; };
            if (plane.base != nullptr && c.count > 0 && c.address >= plane.first &&
                end - c.stride < plane.end)
              mem_store8_run(plane.base + uintptr_t{c.address - plane.first} * MEM_PLANE_SCALE,
                             uintptr_t{c.stride} * MEM_PLANE_SCALE, c.count, next);
            else
              mem_store8_column_from(c.address, c.stride, c.count, next);
            EXPECT_EQ(made, c.count) << c.name << ": values asked for";
            break;
          }
        }
        const std::vector<uint8_t> actual = memory_state();
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(first_difference(actual, expected), actual.size())
            << c.name << ", form " << form
            << (clock == CLOCK_REAL ? " (real time)" : " (virtual time)");
      }
    }
  }
  MachineConfig config;
  machine_reset(&config);
}

struct CopyCase {
  const char* name;
  uint8_t map_mask;
  bool latch_mode;
  uint8_t read_map;  // the plane a load returns, stored in write mode 0
  uint32_t source, destination, count;
};

// Every state the word copy must not take as its own is here beside the ones it takes: write
// mode 0, some planes or none, overlapping runs either way, runs leaving the window.
const CopyCase COPY_CASES[] = {
    {"rows to the other page", 0x0F, true, 0, 0xA0000 + 800, 0xA8000 + 24000, 4000},
    {"one plane", 0x04, true, 0, 0xA0100, 0xA2100, 1000},
    {"two planes", 0x09, true, 0, 0xA0100, 0xA2100, 1000},
    {"no plane", 0x00, true, 0, 0xA0100, 0xA2100, 1000},
    {"onto itself", 0x0F, true, 0, 0xA3000, 0xA3000, 500},
    {"overlapping from above", 0x0F, true, 0, 0xA3000, 0xA3003, 500},
    {"overlapping from below", 0x0F, true, 0, 0xA3003, 0xA3000, 500},
    {"from above, some planes", 0x06, true, 0, 0xA3000, 0xA3050, 500},
    {"from above, one plane", 0x08, true, 0, 0xA3000, 0xA3001, 500},
    {"from below, one plane", 0x01, true, 0, 0xA3001, 0xA3000, 500},
    {"onto itself, one plane", 0x02, true, 0, 0xA3000, 0xA3000, 500},
    {"write mode 0, all planes", 0x0F, false, 2, 0xA0100, 0xA2100, 1000},
    {"write mode 0, one plane", 0x02, false, 3, 0xA0100, 0xA2100, 1000},
    {"write mode 0, from above", 0x0F, false, 1, 0xA3000, 0xA3001, 500},
    {"the whole window", 0x0F, true, 0, 0xA0000, 0xA0000, 0x10000},
    {"to the window's end", 0x0F, true, 0, 0xA0000, 0xAFF00, 0x100},
    {"past the window's end", 0x0F, true, 0, 0xA0000, 0xAFF00, 0x101},
    {"from past the window's end", 0x0F, true, 0, 0xAFF00, 0xA1000, 0x200},
    {"from the text screen", 0x0F, false, 0, 0xB8000, 0xA1000, 200},
    {"into the text screen", 0x0F, false, 0, 0xA1000, 0xB8001, 200},
    {"nothing", 0x0F, true, 0, 0xA1000, 0xA2000, 0},
};

TEST(BlockStore, ACopyLeavesMemoryAndLatchesAsTheSameLoadsAndStoresWould) {
  for (ClockKind clock : {CLOCK_VIRTUAL, CLOCK_REAL}) {
    for (const CopyCase& c : COPY_CASES) {
      const BlockCase setting = {c.name, c.map_mask, c.latch_mode, 0, 0, 0};
      std::vector<uint8_t> states[2];
      for (int block = 0; block < 2; block++) {
        prepare(clock, setting);
        write_register(0x3CE, 0x04, c.read_map);
        if (block) {
          mem_copy8(c.source, c.destination, c.count);
        } else {
          for (uint32_t i = 0; i < c.count; i++)
            mem_store8(c.destination + i, mem_load8(c.source + i));
        }
        // The latches as the copy left them, stored in every plane between the two pages
        // (where only "the whole window" copies, onto itself).
        write_register(0x3CE, 0x05, 0x01);
        write_register(0x3C4, 0x02, 0x0F);
        mem_store8(0xA7F00, 0);
        write_register(0x3CE, 0x04, 0x00);
        states[block] = memory_state();
      }
      ASSERT_EQ(states[1].size(), states[0].size());
      EXPECT_EQ(first_difference(states[1], states[0]), states[1].size())
          << c.name << (clock == CLOCK_REAL ? " (real time)" : " (virtual time)");
    }
  }
  MachineConfig config;
  machine_reset(&config);
}

}  // namespace
