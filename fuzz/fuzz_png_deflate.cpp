// Fuzz target: the PNG writer's deflate of runs (png_deflate.h) on any bytes. zlib's inflate
// gives every input back byte for byte, from a stream no longer than the bound promised.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "host/common/png_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PngDeflate deflate;
  std::vector<uint8_t> packed(png_deflate_bound(size));
  const size_t n = png_deflate(&deflate, data, size, packed.data());
  FUZZ_CHECK(n <= packed.size());
  std::vector<uint8_t> back(size + 1);
  z_stream z = {};
  FUZZ_CHECK(inflateInit2(&z, -15) == Z_OK);
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(n);
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int status = inflate(&z, Z_FINISH);
  const size_t out = z.total_out;
  const bool all_read = z.avail_in == 0;
  inflateEnd(&z);
  FUZZ_CHECK(status == Z_STREAM_END && all_read);
  FUZZ_CHECK(out == size && std::equal(data, data + size, back.begin()));
  return 0;
}
