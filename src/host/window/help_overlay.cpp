// The window's help on screen: its lines and their picture (see help_overlay.h).
#include "host/window/help_overlay.h"

#include <cstdio>
#include <cstring>

#include "host/common/key_help.h"
#include "machine/machine.h"

namespace {

const int LINE_WIDTH = HELP_OVERLAY_COLUMNS - 4;
const int KEYS_WIDTH = 16;  // the actions start in this column of a line, after two spaces
const int MAX_LINES = HELP_OVERLAY_ROWS - 2;

char lines[MAX_LINES][LINE_WIDTH + 1];
int line_count = 0;

void add_line(const char* text) {
  if (line_count < MAX_LINES) snprintf(lines[line_count++], LINE_WIDTH + 1, "%s", text);
}

// One key entry: its keys, then its action wrapped at spaces into the column after them.
void add_entry(const KeyHelp* entry) {
  const int room = LINE_WIDTH - 2 - KEYS_WIDTH;
  const char* keys = entry->keys;
  const char* rest = entry->action;
  while (*rest) {
    int length = static_cast<int>(strlen(rest));
    int take = length;
    if (length > room) {
      take = room;
      while (take > 0 && rest[take] != ' ') --take;
      if (take == 0) take = room;
    }
    char line[LINE_WIDTH + 1];
    snprintf(line, sizeof line, "  %-*s%.*s", KEYS_WIDTH, keys, take, rest);
    add_line(line);
    keys = "";
    rest += take;
    while (*rest == ' ') ++rest;
  }
}

void lay_out_lines() {
  if (line_count > 0) return;
  add_line("polydemo: keys                                    F1 or Esc closes this");
  add_line("");
  add_line(KEY_HELP_DEMO_TITLE);
  for (int i = 0; i < DEMO_KEY_COUNT; ++i) add_entry(&DEMO_KEYS[i]);
  add_line("");
  add_line("The window");
  for (int i = 0; i < HOST_KEY_COUNT; ++i)
    if (HOST_KEYS[i].hosts & KEY_HELP_WINDOW) add_entry(&HOST_KEYS[i]);
  add_line("");
  add_line("While this is shown no key reaches the demo.");
}

const uint8_t BACKDROP[4] = {0, 0, 24, 208};
const uint8_t TEXT[4] = {255, 255, 208, 255};

void draw_glyph(uint8_t* rgba, int column, int row, int code) {
  const uint8_t* glyph = machine_font_glyph(code);
  for (int y = 0; y < 16; ++y) {
    uint8_t bits = glyph[y / 2];
    uint8_t* line = rgba + ((size_t)(row * 16 + y) * HELP_OVERLAY_WIDTH + column * 8) * 4;
    for (int x = 0; x < 8; ++x)
      if (bits & (0x80 >> x)) memcpy(line + x * 4, TEXT, 4);
  }
}

}  // namespace

int help_overlay_line_count() {
  lay_out_lines();
  return line_count;
}

const char* help_overlay_line(int index) {
  lay_out_lines();
  return index >= 0 && index < line_count ? lines[index] : "";
}

void help_overlay_render(uint8_t* rgba) {
  for (int i = 0; i < HELP_OVERLAY_WIDTH * HELP_OVERLAY_HEIGHT; ++i)
    memcpy(rgba + (size_t)i * 4, BACKDROP, 4);
  for (int line = 0; line < help_overlay_line_count() && line + 1 < HELP_OVERLAY_ROWS; ++line) {
    const char* text = help_overlay_line(line);
    for (int column = 0; text[column] && column + 2 < HELP_OVERLAY_COLUMNS; ++column)
      draw_glyph(rgba, column + 2, line + 1, static_cast<unsigned char>(text[column]) & 127);
  }
}
