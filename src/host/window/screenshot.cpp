// The window host's screenshots (see screenshot.h).
#include "host/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/png_writer.h"

namespace {

// The source pixels that output pixel i of an axis covers, with how much of each: on an axis
// of n source and m output pixels, output i spans [i*n, (i+1)*n) and source j spans
// [j*m, (j+1)*m) in units of 1/(n*m); the overlaps of one output pixel add up to n.
struct Span {
  int first;  // first source pixel
  int count;  // number of source pixels
  std::vector<int> weight;
};

std::vector<Span> spans_for(int n, int m) {
  std::vector<Span> spans((size_t)m);
  for (int i = 0; i < m; ++i) {
    int64_t lo = (int64_t)i * n, hi = (int64_t)(i + 1) * n;
    int first = (int)(lo / m), last = (int)((hi - 1) / m);
    Span& s = spans[(size_t)i];
    s.first = first;
    s.count = last - first + 1;
    for (int j = first; j <= last; ++j) {
      int64_t a = std::max(lo, (int64_t)j * m), b = std::min(hi, (int64_t)(j + 1) * m);
      s.weight.push_back((int)(b - a));
    }
  }
  return spans;
}

}  // namespace

void resample_area(const uint8_t* in, int in_w, int in_h, uint8_t* out, int out_w, int out_h) {
  if (in_w <= 0 || in_h <= 0 || out_w <= 0 || out_h <= 0) return;
  std::vector<Span> xs = spans_for(in_w, out_w), ys = spans_for(in_h, out_h);
  // Horizontal pass into sums scaled by in_w, then the vertical pass divides by in_w * in_h,
  // rounding to nearest.
  std::vector<uint64_t> rows((size_t)out_w * (size_t)in_h * 4);
  for (int y = 0; y < in_h; ++y) {
    const uint8_t* src = in + (size_t)y * (size_t)in_w * 4;
    uint64_t* dst = &rows[(size_t)y * (size_t)out_w * 4];
    for (int x = 0; x < out_w; ++x) {
      const Span& s = xs[(size_t)x];
      for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0;
        for (int k = 0; k < s.count; ++k)
          sum += (uint64_t)src[(size_t)(s.first + k) * 4 + c] * (uint64_t)s.weight[(size_t)k];
        dst[(size_t)x * 4 + c] = sum;
      }
    }
  }
  uint64_t total = (uint64_t)in_w * (uint64_t)in_h;
  for (int y = 0; y < out_h; ++y) {
    const Span& s = ys[(size_t)y];
    uint8_t* dst = out + (size_t)y * (size_t)out_w * 4;
    for (int x = 0; x < out_w; ++x) {
      for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0;
        for (int k = 0; k < s.count; ++k) {
          size_t at = ((size_t)(s.first + k) * (size_t)out_w + (size_t)x) * 4 + (size_t)c;
          sum += rows[at] * (uint64_t)s.weight[(size_t)k];
        }
        dst[(size_t)x * 4 + c] = (uint8_t)((sum + total / 2) / total);
      }
    }
  }
}

bool reserve_shot_names(const std::string& folder, ShotNames* names, std::string* error) {
  for (int n = 1; n < 1000000; ++n) {
    char base[32];
    snprintf(base, sizeof base, "polydemo-%04d", n);
    std::string picture = folder + "/" + base + ".png";
    std::string raw = folder + "/" + base + "-raw.png";
    if (access(raw.c_str(), F_OK) == 0) continue;
    int fd = open(picture.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = "cannot write " + picture + ": " + strerror(errno);
      return false;
    }
    close(fd);
    names->picture = picture;
    names->raw = raw;
    return true;
  }
  if (error) *error = "cannot write a screenshot in " + folder + ": every name is taken";
  return false;
}

bool write_screenshot(const ScanFrame* frame, const std::string& folder, ShotNames* names,
                      std::string* error) {
  if (frame->width <= 0 || frame->height <= 0) {
    if (error) *error = "no frame has been shown yet";
    return false;
  }
  if (!reserve_shot_names(folder, names, error)) return false;
  std::vector<uint8_t> picture((size_t)SHOT_WIDTH * SHOT_HEIGHT * 4);
  resample_area(frame->rgba, frame->width, frame->height, picture.data(), SHOT_WIDTH, SHOT_HEIGHT);
  if (!png_write_rgba(names->picture.c_str(), picture.data(), SHOT_WIDTH, SHOT_HEIGHT, error)) {
    unlink(names->picture.c_str());  // the reserved name, still empty
    return false;
  }
  if (!png_write_scan_frame(names->raw.c_str(), frame, error)) {
    unlink(names->picture.c_str());
    return false;
  }
  return true;
}
