// Buffers of zeros that cost nothing until used. calloc takes a large one straight from the
// system, whose pages are made (zeroed) only when first touched; a std::vector would write
// every byte at once. The GIF writer and its LZW size their buffers for the largest picture
// when a GIF is opened, and most frames use a small part of them.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

template <typename T>
using ZeroedBuffer = std::unique_ptr<T[], FreeDeleter>;

// count zeroed elements of a trivial type; throws std::bad_alloc as new would.
template <typename T>
ZeroedBuffer<T> zeroed_buffer(size_t count) {
  void* p = calloc(count ? count : 1, sizeof(T));
  if (!p) throw std::bad_alloc();
  return ZeroedBuffer<T>(static_cast<T*>(p));
}
