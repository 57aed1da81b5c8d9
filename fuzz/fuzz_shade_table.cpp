// Fuzz target: the shade-table reader on any "256x64.bal". A table it takes has every entry a
// palette index; a file it refuses leaves the table exactly as it was.
#include <cstring>

#include "display/shade_table.h"
#include "fuzz_support.h"

namespace {

int32_t before[SHADE_ENTRIES];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  for (int i = 0; i < SHADE_ENTRIES; i++) before[i] = 1000 + i;  // no palette index
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write_file(SHADE_TABLE_FILE, data, size);
  memcpy(shade_table, before, sizeof shade_table);
  shade_table_changed();
  if (load_shade_table()) {
    for (int i = 0; i < SHADE_ENTRIES; i++) FUZZ_CHECK(shade_table[i] >= 0 && shade_table[i] < 256);
  } else {
    FUZZ_CHECK(memcmp(shade_table, before, sizeof shade_table) == 0);
  }
  FUZZ_CHECK(fuzz_take_console().empty());
  return 0;
}
