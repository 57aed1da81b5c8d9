// The shade table, its file and the palette screen (see shade_table.h).
#include "display/shade_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/pcx.h"
#include "display/planar.h"
#include "machine/runtime.h"

int32_t shade_table[SHADE_ENTRIES];
uint64_t shade_table_version = 1;

const char* const SHADE_TABLE_FILE = "256x64.bal";
const char* const SHADE_TABLE_TEMP_PREFIX = "256x64.bal.";

namespace {

const int TEXT_X = 10;
const int TEXT_COLOUR = 170;
const int STRIP_ROW = 100;
const int BLOCK_TOP = 130;

// Larger than any squared distance of 6-bit colours, so that entry 0 is always taken first.
const int NO_DISTANCE = 100000000;

// The table as read, copied into shade_table only once the whole file has proved sound.
int32_t staged_table[SHADE_ENTRIES];

// The next byte of the file while *budget lasts (each byte read costs one); EOF at the end of
// the file and once the budget is spent.
int next_char(FILE* file, long* budget) {
  if (*budget <= 0) return EOF;
  --*budget;
  return fgetc(file);
}

// Reads one number as "%d" does: white space skipped, an optional sign, then digits up to the
// first non-digit. Returns false at the end of the file (or of the budget) or when the text
// there is not a number. Values too large for the table come back as SHADE_COLOURS, which the
// caller rejects.
bool read_number(FILE* file, long* budget, int* value) {
  int c;
  do c = next_char(file, budget);
  while (c != EOF && isspace(c));
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = next_char(file, budget);
  }
  if (c == EOF || !isdigit(c)) return false;
  int number = 0;
  while (c != EOF && isdigit(c)) {
    if (number < SHADE_COLOURS) number = number * 10 + (c - '0');
    c = next_char(file, budget);
  }
  if (c != EOF) {
    ungetc(c, file);
    ++*budget;
  }
  if (number > SHADE_COLOURS) number = SHADE_COLOURS;
  *value = negative ? -number : number;
  return true;
}

}  // namespace

int load_shade_table() {
  FILE* file = fopen(SHADE_TABLE_FILE, "rb");
  if (!file) return 0;
  bool sound = true;
  long budget = SHADE_TABLE_READ_LIMIT;
  for (int i = 0; i < SHADE_ENTRIES && sound; i++) {
    int value;
    sound = read_number(file, &budget, &value) && value >= 0 && value < SHADE_COLOURS;
    if (sound) staged_table[i] = value;
  }
  fclose(file);
  if (!sound) return 0;
  memcpy(shade_table, staged_table, sizeof shade_table);
  shade_table_changed();
  return 1;
}

// Creates a temporary file of a name no other file in the folder has (SHADE_TABLE_TEMP_PREFIX, the
// process id and a count), exclusively, so that no file someone keeps there is ever overwritten.
// Its permissions are those of any file the program makes (read and write for all, less the
// umask, which the system applies). Returns the descriptor, or -1.
static int create_temp_file(char* name, size_t size) {
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    snprintf(name, size, "%s%ld.%u", SHADE_TABLE_TEMP_PREFIX, static_cast<long>(getpid()), attempt);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Flushes the current folder's entries to the disk, so that a rename in it survives a power loss.
static void sync_current_folder() {
  const int folder = open(".", O_RDONLY | O_DIRECTORY);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

void save_shade_table() {
  char temp_name[48];
  const int fd = create_temp_file(temp_name, sizeof temp_name);
  if (fd < 0) return;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    remove(temp_name);
    return;
  }
  bool written = true;
  for (int i = 0; i < SHADE_ENTRIES && written; i++) {
    written = fprintf(file, "\n%d", static_cast<int>(shade_table[i])) > 0;
  }
  // The data reaches the disk before the name does: a power loss after the rename must not
  // leave a file of that name whose blocks were never written.
  // (A file system that cannot sync at all says EINVAL; the write itself stands there.)
  if (fflush(file) != 0) written = false;
  if (written && fsync(fileno(file)) != 0 && errno != EINVAL) written = false;
  if (fclose(file) != 0) written = false;
  if (!written || rename(temp_name, SHADE_TABLE_FILE) != 0) {
    remove(temp_name);
    return;
  }
  sync_current_folder();
}

int nearest_colour(int red, int green, int blue, const RgbColour* palette) {
  int best = NO_DISTANCE;
  int result = 0;
  int improvements = 0;
  for (int e = 0; e < SHADE_COLOURS; e++) {
    const int dr = red - palette[e].red;
    const int dg = green - palette[e].green;
    const int db = blue - palette[e].blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d <= best) {  // "<=": among equally near entries the highest index wins
      best = d;
      result = e;
      improvements++;
    }
  }
  // The progress text belongs to every improvement, each time in a fresh random colour. Each
  // draw covers the last one completely, so drawing it once, in the colour of the last
  // improvement, leaves the screen and the generator exactly as drawing it every time would,
  // while the search itself costs next to nothing.
  int colour = 0;
  for (int n = 0; n < improvements; n++) colour = runtime_rand() % 255;
  draw_string(TEXT_X, 30, colour, "making progress...", 0);
  return result;
}

void build_shade_table() {
  RgbColour palette[SHADE_COLOURS];
  for (int e = 0; e < SHADE_COLOURS; e++) get_palette_entry(e, &palette[e]);
  draw_string(TEXT_X, 10, TEXT_COLOUR, "examining current palette", 0);
  for (int c = 0; c < SHADE_COLOURS; c++) {
    const RgbColour colour = palette[c];
    for (int k = SHADE_LEVELS - 1; k >= 0; k--) {
      // The colour scaled by (k + 1) / 32, each component capped at 63.
      int r = colour.red * (k + 1) / 32;
      int g = colour.green * (k + 1) / 32;
      int b = colour.blue * (k + 1) / 32;
      if (r > 63) r = 63;
      if (g > 63) g = 63;
      if (b > 63) b = 63;
      shade_table[c * SHADE_LEVELS + k] = nearest_colour(r, g, b, palette);
    }
  }
  shade_table_changed();
  if (pcx_palette_in_dac) save_shade_table();
}

void show_palette_screen() {
  draw_string(TEXT_X, 40, TEXT_COLOUR, "I'll need to start using Marrek's", 0);
  draw_string(TEXT_X, 50, TEXT_COLOUR, "super hi-rez timer somewhere", 0);
  draw_string(TEXT_X, 60, TEXT_COLOUR, "down the line...(it's not here)", 0);
  draw_string(TEXT_X, 80, TEXT_COLOUR, "original palette", 0);
  for (int x = 0; x < SHADE_COLOURS; x++) {
    select_column_plane(x);
    store_video_byte(pixel_address(x, STRIP_ROW), x);
  }
  draw_string(TEXT_X, 110, TEXT_COLOUR, "bigger palette", 0);
  // One column per colour, darkest at the top: the colour itself lands on row 161.
  for (int x = 0; x < SHADE_COLOURS; x++) {
    select_column_plane(x);
    for (int k = 0; k < SHADE_LEVELS; k++) {
      store_video_byte(pixel_address(x, BLOCK_TOP + k), shade_table[x * SHADE_LEVELS + k]);
    }
  }
}
