// The GIF writer's LZW against a plain one written for reading, not speed (a map of strings,
// codes packed bit by bit), byte for byte, and decoded again by a plain decoder: on noise that
// fills the table again and again, inputs that end just before, at and after a clear, runs,
// doubled pixels with repeated rows, strings of many continuations, 2 to 256 colours, and the
// shortest inputs.
#include "host/common/gif_lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The plain encoder: the image data (code size byte, sub-blocks, terminator) of pixels, and
// where each clear after the first was written (the index of the pixel that did not fit).
std::vector<uint8_t> plain_lzw(const std::vector<uint8_t>& pixels, int min_code_size,
                               std::vector<size_t>* clears = nullptr) {
  const int clear = 1 << min_code_size, end = clear + 1;
  std::vector<std::pair<int, int>> codes;  // (code, size)
  std::map<std::pair<int, int>, int> table;
  int size = min_code_size + 1, next = end + 1;
  codes.push_back({clear, size});
  if (!pixels.empty()) {
    int current = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
      const auto found = table.find({current, pixels[i]});
      if (found != table.end()) {
        current = found->second;
        continue;
      }
      codes.push_back({current, size});
      if (next < 4096) {
        table[{current, pixels[i]}] = next;
        // The decoder learns this entry with the next code; that code is one bit wider when
        // the entry's number needs it.
        if (next == 1 << size && size < 12) ++size;
        ++next;
      } else {
        codes.push_back({clear, size});
        if (clears) clears->push_back(i);
        table.clear();
        size = min_code_size + 1;
        next = end + 1;
      }
      current = pixels[i];
    }
    codes.push_back({current, size});
  }
  codes.push_back({end, size});
  std::vector<uint8_t> bytes;
  int bit = 0;
  for (const auto& code : codes)
    for (int b = 0; b < code.second; ++b, ++bit) {
      if (bit % 8 == 0) bytes.push_back(0);
      if (code.first >> b & 1) bytes.back() |= static_cast<uint8_t>(1 << bit % 8);
    }
  std::vector<uint8_t> out = {static_cast<uint8_t>(min_code_size)};
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const size_t n = bytes.size() - at < 255 ? bytes.size() - at : 255;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), bytes.begin() + static_cast<long>(at),
               bytes.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

// A plain decoder of image data; false when it is malformed.
bool plain_unlzw(const std::vector<uint8_t>& data, std::vector<uint8_t>* pixels) {
  pixels->clear();
  if (data.empty()) return false;
  const int min_code_size = data[0], clear = 1 << min_code_size, end = clear + 1;
  std::vector<uint8_t> bytes;
  size_t at = 1;
  while (at < data.size() && data[at] != 0) {
    const size_t n = data[at];
    if (at + 1 + n > data.size()) return false;
    bytes.insert(bytes.end(), data.begin() + static_cast<long>(at + 1),
                 data.begin() + static_cast<long>(at + 1 + n));
    at += 1 + n;
  }
  if (at + 1 != data.size()) return false;
  std::vector<std::vector<uint8_t>> table;
  int size = min_code_size + 1;
  int previous = -1;
  size_t bit = 0;
  for (;;) {
    if (bit + static_cast<size_t>(size) > bytes.size() * 8) return false;
    int code = 0;
    for (int b = 0; b < size; ++b, ++bit)
      code |= (bytes[bit / 8] >> (bit % 8) & 1) << b;
    if (code == end) return true;
    if (code == clear) {
      table.clear();
      for (int c = 0; c < clear; ++c) table.push_back({static_cast<uint8_t>(c)});
      table.push_back({});
      table.push_back({});
      size = min_code_size + 1;
      previous = -1;
      continue;
    }
    if (table.empty()) return false;
    std::vector<uint8_t> string;
    if (code < static_cast<int>(table.size()) && (code < clear || code > end)) {
      string = table[static_cast<size_t>(code)];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      string = table[static_cast<size_t>(previous)];
      string.push_back(string[0]);
    } else {
      return false;
    }
    if (previous >= 0 && table.size() < 4096) {
      std::vector<uint8_t> entry = table[static_cast<size_t>(previous)];
      entry.push_back(string[0]);
      table.push_back(entry);
    }
    if (static_cast<int>(table.size()) == 1 << size && size < 12) ++size;
    pixels->insert(pixels->end(), string.begin(), string.end());
    previous = code;
  }
}

uint32_t next_random(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return *state >> 16;
}

std::vector<uint8_t> noise(size_t n, int colours, uint32_t seed) {
  std::vector<uint8_t> p(n);
  for (uint8_t& v : p) v = static_cast<uint8_t>(next_random(&seed) % static_cast<uint32_t>(colours));
  return p;
}

// Runs of one colour, of lengths 1 to longest.
std::vector<uint8_t> runs(size_t n, int colours, int longest, uint32_t seed) {
  std::vector<uint8_t> p;
  while (p.size() < n) {
    const uint8_t v = static_cast<uint8_t>(next_random(&seed) % static_cast<uint32_t>(colours));
    const size_t length = 1 + next_random(&seed) % static_cast<uint32_t>(longest);
    p.insert(p.end(), length < n - p.size() ? length : n - p.size(), v);
  }
  return p;
}

// A picture as the writer makes it at 640x480 from 320x400: every column twice, every fifth
// row twice, of smooth bands of colours with noise (like a shaded texture).
std::vector<uint8_t> doubled(int width, int height, int colours, uint32_t seed) {
  std::vector<uint8_t> source(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      source[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(
          ((x / 3 + y / 4) + (next_random(&seed) % 8 == 0 ? next_random(&seed) % 3 : 0)) %
          static_cast<uint32_t>(colours));
  std::vector<uint8_t> p;
  for (int y = 0; y < height; ++y) {
    for (int copy = 0; copy < (y % 5 == 4 ? 2 : 1); ++copy)
      for (int x = 0; x < width; ++x) p.insert(p.end(), 2, source[static_cast<size_t>(y) * width + x]);
  }
  return p;
}

// Noise of a few colours at both ends of the numbers, so that the last colour number often
// follows a string that continues.
std::vector<uint8_t> ends(size_t n, int min_code_size, uint32_t seed) {
  const int top = (1 << min_code_size) - 1;
  const uint8_t colours[] = {0, 1, static_cast<uint8_t>(top - 1), static_cast<uint8_t>(top)};
  std::vector<uint8_t> p(n);
  for (uint8_t& v : p) v = colours[next_random(&seed) % 4];
  return p;
}

// Strings with many continuations: a few prefixes, each followed by every colour in turn.
std::vector<uint8_t> many_continuations(int colours, int repeats, uint32_t seed) {
  std::vector<uint8_t> p;
  for (int r = 0; r < repeats; ++r)
    for (int c = 0; c < colours; ++c) {
      const uint8_t prefix = static_cast<uint8_t>(next_random(&seed) % 3);
      p.insert(p.end(), {prefix, prefix, prefix, static_cast<uint8_t>(c)});
    }
  return p;
}

void expect_as_plain(const std::vector<uint8_t>& pixels, int min_code_size, GifLzw* lzw,
                     const std::string& name) {
  SCOPED_TRACE(name + ", " + std::to_string(pixels.size()) + " pixels, code size " +
               std::to_string(min_code_size));
  std::vector<uint8_t> ours = {0xAA};  // appended after what is there
  gif_lzw_encode(lzw, pixels.data(), pixels.size(), min_code_size, &ours);
  ASSERT_EQ(ours[0], 0xAA);
  ours.erase(ours.begin());
  const std::vector<uint8_t> plain = plain_lzw(pixels, min_code_size);
  ASSERT_EQ(ours.size(), plain.size());
  EXPECT_TRUE(ours == plain);
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(plain_unlzw(ours, &decoded));
  EXPECT_TRUE(decoded == pixels);
}

TEST(GifLzw, CodesAreThoseOfThePlainEncoder) {
  GifLzw lzw;
  gif_lzw_init(&lzw);
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    int min_code_size;
  } cases[] = {
      {"nothing", {}, 2},
      {"one pixel", {1}, 2},
      {"two pixels", {3, 3}, 2},
      {"three pixels", {0, 1, 0}, 2},
      {"two colours of noise", noise(200000, 2, 1), 2},
      {"four colours of noise", noise(100000, 4, 2), 2},
      {"256 colours of noise", noise(300000, 256, 3), 8},
      {"one colour", std::vector<uint8_t>(100000, 7), 8},
      {"the first and last colours", ends(50000, 8, 13), 8},
      {"the first and last of 32 colours", ends(50000, 5, 14), 5},
      {"runs", runs(200000, 32, 300, 4), 5},
      {"short runs", runs(200000, 2, 4, 5), 2},
      {"doubled, 64 colours", doubled(320, 400, 64, 6), 6},
      {"doubled, 20 colours", doubled(100, 90, 20, 7), 5},
      {"doubled, 256 colours", doubled(320, 400, 256, 8), 8},
      {"many continuations", many_continuations(256, 30, 9), 8},
      {"many continuations, 16 colours", many_continuations(16, 300, 10), 4},
  };
  for (const Case& c : cases) expect_as_plain(c.pixels, c.min_code_size, &lzw, c.name);
  // Every code size, at lengths that end in each way (odd and even).
  for (int size = 2; size <= 8; ++size)
    for (size_t n : {size_t{5}, size_t{4097}, size_t{30001}, size_t{30002}})
      expect_as_plain(noise(n, 1 << size, static_cast<uint32_t>(size * 100 + n)), size, &lzw,
                      "noise of every size");
}

// Inputs that end one pixel before the table is cleared, on the pixel that clears it and one
// after, from noise and from doubled pixels.
TEST(GifLzw, InputsEndingAroundAClear) {
  GifLzw lzw;
  gif_lzw_init(&lzw);
  const std::vector<uint8_t> sources[] = {noise(100000, 2, 11), doubled(320, 200, 64, 12)};
  const int sizes[] = {2, 6};
  for (int k = 0; k < 2; ++k) {
    std::vector<size_t> clears;
    plain_lzw(sources[k], sizes[k], &clears);
    ASSERT_GE(clears.size(), 2u);
    for (size_t clear_at : {clears[0], clears[1]})
      for (size_t n = clear_at - 1; n <= clear_at + 2; ++n)
        expect_as_plain(std::vector<uint8_t>(sources[k].begin(),
                                             sources[k].begin() + static_cast<long>(n)),
                        sizes[k], &lzw, "around a clear");
  }
}

}  // namespace
