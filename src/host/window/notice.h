// A short notice on the picture ("saved polydemo-0003.png", "cannot write ..."), shown for two
// seconds over the top left of the picture in the ROM font, as the help overlay is drawn; the
// host's own, never in the modelled video memory. Window thread only. Anything that tells
// the user about a file (screenshots, recordings) calls notice_show besides its stderr line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const int64_t NOTICE_MS = 2000;
// At most this many characters are shown; a longer text is cut, ending in "...".
const int NOTICE_MAX_CHARS = 76;

struct Notice {
  std::string text;     // as shown (cut to NOTICE_MAX_CHARS)
  int64_t until_ms = 0;  // shown while the clock is before this
  uint64_t serial = 0;  // counts the notices posted, so a drawer knows when to draw anew
  bool visible = false;  // as last reported by notice_update
};

// The window's notice.
extern Notice window_notice;

// Shows text on the window's notice from now for NOTICE_MS (replacing one on show).
void notice_show(const std::string& text);
// The same for any notice at a given time (milliseconds on any steady clock).
void notice_post(Notice* notice, const std::string& text, int64_t now_ms);
// True when the notice should be on show at now_ms.
bool notice_active(const Notice* notice, int64_t now_ms);
// True when the picture must be drawn again: a notice appeared, was replaced or ran out since
// the last call.
bool notice_update(Notice* notice, int64_t now_ms);
// notice_update for the window's notice on the steady clock.
bool notice_changed();
// The window's notice's state on the steady clock, for the drawer.
bool window_notice_active();

// Draws text as a notice into *rgba (RGBA rows top to bottom): a dark, partly transparent box
// of (chars + 2) x 8 by 24 pixels with the text in light ROM-font glyphs (each glyph row drawn
// twice) from 8, 4. Gives the size in *w and *h.
void notice_render(const std::string& text, std::vector<uint8_t>* rgba, int* w, int* h);
