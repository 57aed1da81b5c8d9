// Fuzz target: the PNG writer's deflate of runs (png_deflate.h) on any bytes. zlib's inflate
// gives every input back byte for byte, from a stream no longer than the bound promised; and
// the same bytes read as PNG rows (the first two bytes choose the rows' length and the gap
// between them) inflate to each row after a filter byte 0.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "host/common/png_deflate.h"

namespace {

// Inflates packed (n bytes) and checks that it gives exactly expected.
void check_inflates_to(const std::vector<uint8_t>& packed, size_t n, const uint8_t* expected,
                       size_t size) {
  FUZZ_CHECK(n <= packed.size());
  std::vector<uint8_t> back(size + 1);
  z_stream z = {};
  FUZZ_CHECK(inflateInit2(&z, -15) == Z_OK);
  z.next_in = const_cast<uint8_t*>(packed.data());
  z.avail_in = static_cast<uInt>(n);
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int status = inflate(&z, Z_FINISH);
  const size_t out = z.total_out;
  const bool all_read = z.avail_in == 0;
  inflateEnd(&z);
  FUZZ_CHECK(status == Z_STREAM_END && all_read);
  FUZZ_CHECK(out == size && std::equal(expected, expected + size, back.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PngDeflate deflate;
  std::vector<uint8_t> packed(png_deflate_bound(size));
  check_inflates_to(packed, png_deflate(&deflate, data, size, packed.data()), data, size);

  if (size < 2) return 0;
  const size_t row_bytes = data[0] % 80, stride = row_bytes + data[1] % 4;
  const uint8_t* rows = data + 2;
  const size_t height = stride ? (size - 2) / stride : 0;
  std::vector<uint8_t> expected;
  for (size_t y = 0; y < height; ++y) {
    expected.push_back(0);
    expected.insert(expected.end(), rows + y * stride, rows + y * stride + row_bytes);
  }
  std::vector<uint8_t> packed_rows(png_deflate_bound(expected.size()));
  const size_t n =
      png_deflate_rows(&deflate, rows, stride, row_bytes, height, packed_rows.data());
  check_inflates_to(packed_rows, n, expected.data(), expected.size());
  return 0;
}
