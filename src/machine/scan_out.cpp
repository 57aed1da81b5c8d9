// Scan-out of the modelled VGA and the hosts' frame and retrace sinks: at the start of every
// vertical retrace (a clock event this file registers) the latched page through the DAC, or the
// text screen through the ROM font and the text colours, goes into the one frame buffer and to
// the host's sink.
#include "machine/scan_out.h"

#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/rom_font.h"
#include "machine/text_screen.h"
#include "machine/vga.h"

namespace {

// The 16 text colours as RGBA words (R in the low byte): 4 times their 6-bit values.
struct TextPalette {
  uint32_t rgba[16];
  constexpr TextPalette() : rgba() {
    for (int i = 0; i < 16; ++i)
      rgba[i] = uint32_t(TEXT_COLOURS[i][0]) << 2 | uint32_t(TEXT_COLOURS[i][1]) << 10 |
                uint32_t(TEXT_COLOURS[i][2]) << 18 | 0xFF000000u;
  }
};
constexpr TextPalette TEXT_PALETTE;

// The frame buffer of scan-out, and the sinks with their contexts. A sink is called with the
// lock held, so that whoever replaces it knows the old one is no longer running afterwards; a
// sink may replace itself (or ask for the scan-out) on its own thread without the lock.
ScanFrame frame_buffer;
std::mutex sink_mutex;
thread_local bool in_sink = false;
FrameSink frame_sink = nullptr;
void* frame_context = nullptr;
RetraceSink retrace_sink = nullptr;
void* retrace_context = nullptr;

// Holds the sinks' lock unless this thread is inside a sink call, which holds it already.
struct SinkLock {
  bool locked;
  SinkLock() : locked(!in_sink) {
    if (locked) sink_mutex.lock();
  }
  ~SinkLock() {
    if (locked) sink_mutex.unlock();
  }
};

const int GRAPHICS_WIDTH = 320;
const int GRAPHICS_HEIGHT = 400;
const int PAGE_WORDS = GRAPHICS_WIDTH * GRAPHICS_HEIGHT / 4;  // window offsets of one page

struct ScanRequest {
  uint64_t number;
  uint16_t start;
};

// The frame that fill_graphics filled last and that nothing has filled since: its index and
// palette are still that scan-out's, so the next one need rewrite only what differs. Only
// scan-out writes the frame buffer (and only with the frame sinks' lock held). graphics_rgba
// tells whether its colours were filled too: a scan-out of colour numbers only leaves them
// behind, and the next full one then converts every block.
const ScanFrame* graphics_frame = nullptr;
bool graphics_rgba = false;

// The frame that fill_text filled last and that nothing has filled since, and the character
// codes, attributes and cursor it shows: a text screen that has not changed since is left as
// it is (the colours and the font are fixed, and the cursor does not blink).
const ScanFrame* text_frame = nullptr;
uint8_t text_frame_cells[TEXT_ROWS * TEXT_COLUMNS * 2];
int text_frame_cursor[2];

// Pixels are compared and converted in blocks of this many window offsets (64 pixels).
const int BLOCK_WORDS = 16;
static_assert(PAGE_WORDS % BLOCK_WORDS == 0, "a page is whole blocks");

// The page of window offsets start.. in screen order, as plane bytes: in virtual time, where
// nothing writes video memory meanwhile, video memory itself if the page does not wrap;
// otherwise a copy taken word by word into `copy`.
const uint8_t* page_in_screen_order(uint16_t start, uint32_t* copy) {
  if (!clock_events_on_own_thread() && start + PAGE_WORDS <= 0x10000)
    return reinterpret_cast<const uint8_t*>(&vga_memory[start]);
  for (int i = 0; i < PAGE_WORDS; ++i)
    copy[i] = __atomic_load_n(&vga_memory[(start + i) & 0xFFFF], __ATOMIC_RELAXED);
  return reinterpret_cast<const uint8_t*>(copy);
}

// True when the block of 4 * BLOCK_WORDS bytes at a equals the one at b.
bool same_block(const uint8_t* a, const uint8_t* b) {
  uint64_t differ = 0;
  for (int i = 0; i < 4 * BLOCK_WORDS; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

uint32_t graphics_page_copy[PAGE_WORDS];

// One block's colours into the frame (out 64-byte aligned). The frame's colours are only
// written here and read by the host after the sink call, 512 KB a page, more than the
// second-level cache holds: stored past the caches (streaming stores, where the processor has
// them), no line of them is first read from memory only to be overwritten. That takes about a
// third off a whole-page conversion. colours_put orders them before anything stored later.
void put_block_colours(uint8_t* out, const uint8_t* in, const uint32_t* colours) {
#if defined(__SSE2__)
  for (int i = 0; i < 4 * BLOCK_WORDS; i += 4) {
    const __m128i four = _mm_set_epi32(
        static_cast<int>(colours[in[i + 3]]), static_cast<int>(colours[in[i + 2]]),
        static_cast<int>(colours[in[i + 1]]), static_cast<int>(colours[in[i]]));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * i), four);
  }
#else
  for (int i = 0; i < 4 * BLOCK_WORDS; ++i) memcpy(out + 4 * i, &colours[in[i]], 4);
#endif
}

void colours_put() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// with_rgba false: the colour numbers and the palette only (frame->rgba is left stale).
void fill_graphics(ScanFrame* frame, uint16_t start, bool with_rgba) {
  text_frame = nullptr;  // the frame is about to hold graphics
  uint32_t colours[256];
  dac_colours(colours);
  // With the same colours as the frame's last full graphics scan-out, a block of pixels whose
  // numbers are unchanged is left as it is.
  const bool unchanged_colours = graphics_frame == frame && graphics_rgba &&
                                 frame->palette_size == 256 &&
                                 memcmp(frame->palette, colours, sizeof colours) == 0;
  frame->width = GRAPHICS_WIDTH;
  frame->height = GRAPHICS_HEIGHT;
  frame->palette_size = 256;
  memcpy(frame->palette, colours, sizeof colours);
  const uint8_t* page = page_in_screen_order(start, graphics_page_copy);
  if (!with_rgba) {
    memcpy(frame->index, page, 4 * PAGE_WORDS);
    graphics_frame = frame;
    graphics_rgba = false;
    return;
  }
  // Offset o of the page holds pixels 4o..4o+3 of the page in memory order.
  for (int b = 0; b < 4 * PAGE_WORDS; b += 4 * BLOCK_WORDS) {
    const uint8_t* in = page + b;
    uint8_t* numbers = frame->index + b;
    if (unchanged_colours && same_block(in, numbers)) continue;
    uint8_t* out = frame->rgba + 4 * b;
    put_block_colours(out, in, colours);
    // The numbers as one block after the colours: stored byte by byte between the colours,
    // they made the whole-page conversion three times slower than the same loop without them.
    memcpy(numbers, in, 4 * BLOCK_WORDS);
  }
  colours_put();
  graphics_frame = frame;
  graphics_rgba = true;
}

void fill_text(ScanFrame* frame) {
  graphics_frame = nullptr;
  uint8_t cells[TEXT_ROWS * TEXT_COLUMNS * 2];
  for (uint32_t i = 0; i < sizeof cells; ++i) cells[i] = text_load(i);
  int cursor_column, cursor_row;
  text_cursor(&cursor_column, &cursor_row);
  if (text_frame == frame && text_frame_cursor[0] == cursor_column &&
      text_frame_cursor[1] == cursor_row && memcmp(cells, text_frame_cells, sizeof cells) == 0)
    return;
  text_frame = nullptr;  // until it is filled
  const int width = TEXT_COLUMNS * 8;
  frame->width = width;
  frame->height = TEXT_ROWS * 16;
  frame->palette_size = 16;
  memcpy(frame->palette, TEXT_PALETTE.rgba, sizeof TEXT_PALETTE.rgba);
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      uint32_t cell = 2 * (row * TEXT_COLUMNS + column);
      uint8_t code = cells[cell], attribute = cells[cell + 1];
      static const uint8_t blank[8] = {};
      const uint8_t* glyph = code < 128 ? rom_font_glyph(code) : blank;
      uint8_t fg_number = attribute & 15, bg_number = attribute >> 4;
      uint32_t fg = TEXT_PALETTE.rgba[fg_number], bg = TEXT_PALETTE.rgba[bg_number];
      bool cursor_here = row == cursor_row && column == cursor_column;
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = glyph[y / 2];
        if (cursor_here && y >= 14) bits = 0xFF;  // an underline cursor, always shown
        uint8_t* out = frame->rgba + ((row * 16 + y) * width + column * 8) * 4;
        uint8_t* numbers = frame->index + (row * 16 + y) * width + column * 8;
        for (int x = 0; x < 8; ++x) {
          bool set = bits & (0x80 >> x);
          uint32_t c = set ? fg : bg;
          memcpy(out + 4 * x, &c, 4);
          numbers[x] = set ? fg_number : bg_number;
        }
      }
    }
  }
  memcpy(text_frame_cells, cells, sizeof cells);
  text_frame_cursor[0] = cursor_column;
  text_frame_cursor[1] = cursor_row;
  text_frame = frame;
}

// A text screen is always filled whole (colours and numbers).
void fill(ScanFrame* frame, const ScanRequest* request, bool with_rgba) {
  frame->number = request->number;
  frame->text_mode = vga_text_mode();
  if (frame->text_mode) {
    fill_text(frame);
  } else {
    fill_graphics(frame, request->start, with_rgba);
  }
}

// The latched page in screen order for a retrace sink (see page_in_screen_order).
uint32_t retrace_page_words[PAGE_WORDS];

// The scan-out a retrace sink may ask for during its call (machine_scan_out).
const ScanRequest* pending_request = nullptr;
bool pending_filled = false;       // the frame buffer holds the retrace's numbers
bool pending_filled_rgba = false;  // and its colours

void scan_out(uint64_t number, uint16_t start_address) {
  ScanRequest request = {number, start_address};
  SinkLock hold;
  if (retrace_sink) {
    RetraceView view = {number, vga_text_mode(), nullptr, nullptr};
    uint32_t colours[256];
    if (!view.text_mode) {
      dac_colours(colours);
      view.colours = colours;
      view.page = page_in_screen_order(start_address, retrace_page_words);
    }
    pending_request = &request;
    pending_filled = pending_filled_rgba = false;
    in_sink = true;
    retrace_sink(&view, retrace_context);
    in_sink = false;
    pending_request = nullptr;
    return;
  }
  if (!frame_sink) return;
  fill(&frame_buffer, &request, true);
  in_sink = true;
  frame_sink(&frame_buffer, frame_context);
  in_sink = false;
}

// The retrace as a clock event: the latch, then the scan-out.
void run_retrace(int64_t, int64_t now_ns) {
  uint64_t number;
  uint16_t start;
  if (vga_begin_retrace(now_ns, &number, &start)) scan_out(number, start);
}

}  // namespace

void scan_out_attach(const MachineConfig*) {
  const EventSource retraces = {vga_next_retrace_ns, run_retrace, true};
  clock_add_source(&retraces);
}

void scan_out_set_frame_sink(FrameSink sink, void* context) {
  SinkLock hold;
  frame_sink = sink;
  frame_context = context;
}

void scan_out_set_retrace_sink(RetraceSink sink, void* context) {
  SinkLock hold;
  retrace_sink = sink;
  retrace_context = context;
}

const ScanFrame* scan_out_for_retrace_sink(bool with_rgba) {
  SinkLock hold;
  if (!pending_request) return nullptr;
  if (!pending_filled || (with_rgba && !pending_filled_rgba)) {
    fill(&frame_buffer, pending_request, with_rgba);
    pending_filled = true;
    pending_filled_rgba = with_rgba || frame_buffer.text_mode;
  }
  return &frame_buffer;
}
