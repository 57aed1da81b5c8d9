// The notice on the picture (see notice.h).
#include "host/window/notice.h"

#include <chrono>
#include <cstring>

#include "machine/machine.h"

// Keeps one timed text message and turns it into pixels. Posting stores the text, its end time and
// a new serial; updating compares whether it is due now with what was last reported, so a change
// is told once. The wrappers apply this to the shared window_notice on the steady clock, while
// rendering depends only on the text passed in.
Notice window_notice;

namespace {

const uint8_t BACKDROP[4] = {0, 0, 24, 240};  // nearly opaque: the text under it must not show through
const uint8_t TEXT[4] = {255, 255, 208, 255};
const int CELL_W = 8, CELL_H = 16, MARGIN_Y = 4;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void notice_post(Notice* notice, const std::string& text, int64_t now_ms) {
  notice->text = text;
  // An 80-character text keeps its first 73 and gains three dots, 76 in all.
  if ((int)text.size() > NOTICE_MAX_CHARS) notice->text = text.substr(0, NOTICE_MAX_CHARS - 3) + "...";
  notice->until_ms = now_ms + NOTICE_MS;
  ++notice->serial;
  notice->visible = false;  // so that the next update reports it
}

bool notice_active(const Notice* notice, int64_t now_ms) {
  // Serial 0 means nothing was posted yet, whatever the clock reads.
  return notice->serial != 0 && now_ms < notice->until_ms;
}

bool notice_update(Notice* notice, int64_t now_ms) {
  bool active = notice_active(notice, now_ms);
  bool changed = active != notice->visible;
  notice->visible = active;
  return changed;
}

void notice_show(const std::string& text) { notice_post(&window_notice, text, steady_ms()); }
bool notice_changed() { return notice_update(&window_notice, steady_ms()); }
bool window_notice_active() { return notice_active(&window_notice, steady_ms()); }

void notice_render(const std::string& text, std::vector<uint8_t>* rgba, int* w, int* h) {
  int chars = (int)text.size();
  *w = (chars + 2) * CELL_W;
  *h = CELL_H + 2 * MARGIN_Y;
  rgba->assign((size_t)*w * (size_t)*h * 4, 0);
  for (int i = 0; i < *w * *h; ++i) memcpy(rgba->data() + (size_t)i * 4, BACKDROP, 4);
  for (int c = 0; c < chars; ++c) {
    // The mask keeps the index below 128: byte 0xE9 draws glyph 0x69.
    const uint8_t* glyph = machine_font_glyph(static_cast<unsigned char>(text[c]) & 127);
    for (int y = 0; y < CELL_H; ++y) {
      // Rows 0 and 1 both read glyph byte 0, rows 14 and 15 byte 7.
      uint8_t bits = glyph[y / 2];
      uint8_t* line = rgba->data() + ((size_t)(MARGIN_Y + y) * (size_t)*w + (size_t)(c + 1) * CELL_W) * 4;
      for (int x = 0; x < CELL_W; ++x)
        if (bits & (0x80 >> x)) memcpy(line + x * 4, TEXT, 4);
    }
  }
}
