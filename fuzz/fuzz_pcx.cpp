// Fuzz target: the PCX reader on any file, at the demo's size or a small one that the input's
// first byte chooses, and the texture cut from what it read. A picture that is read has every
// palette value in the DAC's 6 bits and puts exactly its palette into the DAC; one that is
// refused says so, has no pixels and leaves the DAC as it was.
#include <cstring>

#include "display/pcx.h"
#include "display/screen.h"
#include "fuzz_support.h"

namespace {

bool starts_with(const std::string& text, const char* start) {
  return text.compare(0, strlen(start), start) == 0;
}

const RgbColour SENTINEL = {1, 2, 3};

// The DAC as the run leaves it: a load writes all 256 entries or none, so a few entries show
// whether it was touched, and the sentinel is written again only after a load that wrote it.
void fill_dac() {
  for (int e = 0; e < 256; e++) set_palette_entry(e, &SENTINEL);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  fill_dac();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0: 0 reads the demo's 320 x 200, anything else a picture of (b & 15) + 1 columns and
  // (b >> 4) + 1 rows, so that short inputs reach the palette and the end of the decoder.
  int width = 320, height = 200;
  if (size > 0) {
    if (data[0] != 0) {
      width = (data[0] & 15) + 1;
      height = (data[0] >> 4) + 1;
    }
    data++;
    size--;
  }
  const std::string path = fuzz_write_file("input.pcx", data, size);
  PcxPicture picture = {};
  load_pcx(path.c_str(), &picture, width, height, 1);
  const std::string console = fuzz_take_console();
  RgbColour dac;
  if (!picture.pixels) {
    FUZZ_CHECK(starts_with(console, "\nError with PCX file "));
    FUZZ_CHECK(pcx_palette_in_dac == 0);
    for (int e : {0, 85, 170, 255}) {
      get_palette_entry(e, &dac);
      FUZZ_CHECK(memcmp(&dac, &SENTINEL, sizeof dac) == 0);
    }
    return 0;
  }
  FUZZ_CHECK(console.empty());
  FUZZ_CHECK(pcx_palette_in_dac == 1);
  FUZZ_CHECK(size >= static_cast<size_t>(PCX_HEADER_BYTES + PCX_PALETTE_BYTES));
  for (int e = 0; e < 256; e++) {
    const RgbColour& p = picture.palette[e];
    FUZZ_CHECK(p.red < 64 && p.green < 64 && p.blue < 64);
    get_palette_entry(e, &dac);
    FUZZ_CHECK(dac.red == p.red && dac.green == p.green && dac.blue == p.blue);
  }
  // The demo's cut: two 128 x 64 frames from the top row of cells, wherever they lie.
  Bitmap texture;
  bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
  bitmap_grab(&picture, &texture, 0, 0, 0);
  bitmap_grab(&picture, &texture, 1, 1, 0);
  FUZZ_CHECK(texture.grabbed_frames == 2);
  free_pcx_pixels(&picture);
  bitmap_destroy(&texture);
  fill_dac();
  return 0;
}
