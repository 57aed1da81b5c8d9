// The shade table: the nearest-colour search and its ties, the table computed from the DAC
// palette, its file (exact bytes, reading back, damaged files treated as absent, a failed write
// that leaves the old file alone), the palette screen drawn from it, and the start-up of whole
// runs with our picture, real-world pictures and no picture at all.
#include "display/shade_table.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/screen.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"
#include "test_support.h"
#include "program_fixtures.h"

// What the table's writer asked to reach the disk, in order: a file with its size and the table
// file's contents at that moment, or a folder.
struct SyncCall {
  bool folder;
  long size;
  std::string table_file;
};
static std::vector<SyncCall> sync_calls;

// Every fsync of this test program comes here first (the executable's definition takes the place
// of the C library's), is noted, and then done.
extern "C" int fsync(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0)
    sync_calls.push_back({S_ISDIR(st.st_mode), static_cast<long>(st.st_size),
                          read_file(SHADE_TABLE_FILE)});
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

// The colours found in rows top..top+7 (a line of text) from column 0 to 319.
std::vector<int> colours_in_text_row(const std::vector<uint8_t>& page, int top) {
  std::vector<int> seen;
  for (int y = top; y < top + 8; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) {
      const int c = page[y * SCREEN_WIDTH + x];
      bool known = false;
      for (int s : seen) known = known || s == c;
      if (!known) seen.push_back(c);
    }
  return seen;
}

bool has_colour(const std::vector<int>& colours, int c) {
  for (int s : colours)
    if (s == c) return true;
  return false;
}

// The file as the format describes it: "\n%d" for every entry.
std::string file_text(const int32_t* table) {
  std::string s;
  for (int i = 0; i < SHADE_ENTRIES; i++) s += "\n" + std::to_string(table[i]);
  return s;
}

// The names in the current folder, sorted, without "." and "..".
std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void fill_pattern(int32_t* table) {
  for (int i = 0; i < SHADE_ENTRIES; i++) table[i] = (i * 7 + i / 64) % 256;
}

// Each test runs on a freshly reset machine in the planar mode, in a folder of its own (the
// table's file lives in the current directory).
struct ShadeTable : ::testing::Test {
  TempDir dir;
  std::string previous_directory;
  void SetUp() override {
    start_planar_page(0);
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    previous_directory = buffer;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(previous_directory.c_str()), 0); }
  void set_dac(const RgbColour* palette) {
    for (int e = 0; e < 256; e++) set_palette_entry(e, &palette[e]);
  }
};

TEST_F(ShadeTable, NearestColourTakesTheHighestOfEquallyNearEntries) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, RgbColour>> entries;  // the rest of the palette is white
    RgbColour target;
    int expected;
  };
  const Case cases[] = {
      {"exact match", {{40, {10, 20, 30}}}, {10, 20, 30}, 40},
      {"nearest wins over a later, farther one",
       {{40, {10, 20, 30}}, {200, {10, 20, 33}}},
       {10, 20, 31},
       40},
      {"a tie goes to the higher index",
       {{40, {10, 20, 30}}, {200, {10, 20, 32}}},
       {10, 20, 31},
       200},
      {"black: the highest black entry",
       {{0, {0, 0, 0}}, {17, {0, 0, 0}}, {90, {1, 0, 0}}},
       {0, 0, 0},
       17},
      {"white: entry 255 of the white ones", {}, {63, 63, 63}, 255},
  };
  for (const Case& c : cases) {
    RgbColour palette[256];
    for (RgbColour& p : palette) p = {63, 63, 63};
    for (const auto& e : c.entries) palette[e.first] = e.second;
    EXPECT_EQ(nearest_colour(c.target.red, c.target.green, c.target.blue, palette), c.expected)
        << c.name;
  }
}

// The progress text costs one random number for every improvement or tie of the search, as if
// it were drawn anew each time, and shows the colour of the last one; the generator's sequence
// is shared with the starfield and the flame's flicker.
TEST_F(ShadeTable, NearestColourDrawsItsProgressWithOneRandomNumberPerImprovement) {
  std::vector<int> sequence;  // the generator's numbers from a reset on
  for (int i = 0; i < 300; i++) sequence.push_back(runtime_rand());
  start_planar_page(0);

  RgbColour palette[256];
  for (RgbColour& p : palette) p = {5, 5, 5};  // every entry ties: 256 improvements
  EXPECT_EQ(nearest_colour(5, 5, 5, palette), 255);
  const int colour = sequence[255] % 255;
  const std::vector<int> seen = colours_in_text_row(read_page_pixels(page_base[0]), 30);
  EXPECT_TRUE(has_colour(seen, colour)) << "progress text colour " << colour;
  EXPECT_EQ(seen.size(), 2u) << "the text row holds only the text and its background";
  EXPECT_EQ(runtime_rand(), sequence[256]) << "the generator moved on by exactly 256 numbers";
}

TEST_F(ShadeTable, IsComputedFromTheDacPaletteAndWritten) {
  // Four copies of a grey ramp: entry e is grey e mod 64, so every answer is the highest copy,
  // 192 + the target grey, and the whole table can be written down.
  RgbColour palette[256];
  for (int e = 0; e < 256; e++) {
    const uint8_t v = static_cast<uint8_t>(e % 64);
    palette[e] = {v, v, v};
  }
  set_dac(palette);
  pcx_palette_in_dac = 1;  // as load_pcx leaves it after putting a whole picture's palette there
  build_shade_table();
  int wrong = 0;
  std::string first;
  for (int c = 0; c < 256; c++)
    for (int k = 0; k < 64; k++) {
      int target = (c % 64) * (k + 1) / 32;
      if (target > 63) target = 63;
      const int got = shade_table[c * 64 + k];
      if (got != 192 + target && wrong++ == 0)
        first = "(" + std::to_string(c) + "," + std::to_string(k) + ") expected " +
                std::to_string(192 + target) + ", got " + std::to_string(got);
    }
  EXPECT_EQ(wrong, 0) << first;
  EXPECT_EQ(shade_table[200 * 64 + 31], 200) << "intensity 31 is the colour itself, highest copy";
  EXPECT_EQ(shade_table[0 * 64 + 40], 192) << "black stays the highest black";

  EXPECT_EQ(read_file(SHADE_TABLE_FILE), file_text(shade_table));
  EXPECT_EQ(folder_names(), std::vector<std::string>{SHADE_TABLE_FILE});
  const std::vector<uint8_t> page = read_page_pixels(page_base[0]);
  EXPECT_TRUE(has_colour(colours_in_text_row(page, 10), 170)) << "\"examining current palette\"";
  EXPECT_EQ(colours_in_text_row(page, 30).size(), 2u) << "\"making progress...\"";
}

TEST_F(ShadeTable, AnAllEqualPaletteGives255Everywhere) {
  RgbColour palette[256];
  for (RgbColour& p : palette) p = {20, 40, 60};
  set_dac(palette);
  build_shade_table();
  for (int i = 0; i < SHADE_ENTRIES; i++) {
    ASSERT_EQ(shade_table[i], 255) << "entry (" << i / 64 << "," << i % 64 << ")";
  }
}

TEST_F(ShadeTable, FileHasTheExactFormatAndReadsBack) {
  fill_pattern(shade_table);
  save_shade_table();
  const std::string text = read_file(SHADE_TABLE_FILE);
  EXPECT_EQ(text.substr(0, 16), "\n0\n7\n14\n21\n28\n35");
  EXPECT_EQ(text, file_text(shade_table));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(folder_names(), std::vector<std::string>{SHADE_TABLE_FILE});

  for (int32_t& e : shade_table) e = 0;
  ASSERT_EQ(load_shade_table(), 1);
  int32_t expected[SHADE_ENTRIES];
  fill_pattern(expected);
  for (int i = 0; i < SHADE_ENTRIES; i++) ASSERT_EQ(shade_table[i], expected[i]) << "entry " << i;
}

TEST_F(ShadeTable, ReadsWhatScanfWouldAndTreatsADamagedFileAsAbsent) {
  int32_t pattern[SHADE_ENTRIES];
  fill_pattern(pattern);
  const std::string good = file_text(pattern);
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string spaced = good;
  for (char& c : spaced)
    if (c == '\n') c = ' ';
  const size_t middle = good.find('\n', good.size() / 2);

  struct Case {
    const char* name;
    std::string contents;
    int result;
  };
  const Case cases[] = {
      {"carriage returns and line feeds", crlf, 1},
      {"spaces only, tabs at the end", spaced + "\t\t", 1},
      {"signs", "+0" + good.substr(2), 1},
      {"text after the last number is not read", good + "\nmore text", 1},
      {"empty", "", 0},
      {"one number short", good.substr(0, good.rfind('\n')), 0},
      {"a word in the middle", good.substr(0, middle) + "\nshade" + good.substr(middle), 0},
      {"256", "\n256" + good.substr(good.find('\n', 1)), 0},
      {"-1", "\n-1" + good.substr(good.find('\n', 1)), 0},
      {"a number too large for an int", "\n99999999999999999999" + good.substr(good.find('\n', 1)),
       0},
      {"a sign without digits", "\n-" + good.substr(good.find('\n', 1)), 0},
  };
  for (const Case& c : cases) {
    for (int32_t& e : shade_table) e = 77;
    write_file(SHADE_TABLE_FILE, c.contents);
    EXPECT_EQ(load_shade_table(), c.result) << c.name;
    const int32_t expected_first = c.result ? pattern[1] : 77;
    EXPECT_EQ(shade_table[1], expected_first)
        << c.name << ": a refused file leaves the table alone";
  }
  remove(SHADE_TABLE_FILE);
  EXPECT_EQ(load_shade_table(), 0) << "no file";
}

TEST_F(ShadeTable, AWriteThatCannotBeMadeLeavesTheOldFileAloneAndNoTemporaryFile) {
  write_file(SHADE_TABLE_FILE, "the old table");
  // Files of this process may not grow past 1000 bytes: the table cannot be written whole.
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 1000;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  fill_pattern(shade_table);
  save_shade_table();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(read_file(SHADE_TABLE_FILE), "the old table");
  EXPECT_EQ(folder_names(), std::vector<std::string>{SHADE_TABLE_FILE});
}

// The temporary file has a name of its own: a file the user keeps under any other name, the old
// fixed one included, is not touched.
TEST_F(ShadeTable, WritingKeepsEveryOtherFileOfTheFolder) {
  write_file("256x64.bal.tmp", "someone's file");
  write_file("256x64.bal.XXXXXX", "another");
  // A name this very process would try first.
  const std::string own_first = "256x64.bal." + std::to_string(getpid()) + ".0";
  write_file(own_first, "a third");
  fill_pattern(shade_table);
  save_shade_table();
  EXPECT_EQ(read_file("256x64.bal.tmp"), "someone's file");
  EXPECT_EQ(read_file("256x64.bal.XXXXXX"), "another");
  EXPECT_EQ(read_file(own_first.c_str()), "a third");
  EXPECT_EQ(read_file(SHADE_TABLE_FILE), file_text(shade_table));
  std::vector<std::string> expected{SHADE_TABLE_FILE, "256x64.bal.XXXXXX", "256x64.bal.tmp",
                                    own_first};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_names(), expected);
  struct stat st;
  ASSERT_EQ(stat(SHADE_TABLE_FILE, &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "as readable as any file the program makes";
}

// The new table reaches the disk before it takes the file's name, and the rename itself is
// flushed after: a power loss leaves the old table or the new one.
TEST_F(ShadeTable, TheDataIsOnTheDiskBeforeTheRenameAndTheFolderAfter) {
  write_file(SHADE_TABLE_FILE, "old");
  fill_pattern(shade_table);
  sync_calls.clear();
  save_shade_table();
  const std::string text = file_text(shade_table);
  ASSERT_EQ(sync_calls.size(), 2u);
  EXPECT_FALSE(sync_calls[0].folder);
  EXPECT_EQ(sync_calls[0].size, static_cast<long>(text.size())) << "the whole table, flushed";
  EXPECT_EQ(sync_calls[0].table_file, "old") << "synced before the rename";
  EXPECT_TRUE(sync_calls[1].folder);
  EXPECT_EQ(sync_calls[1].table_file, text) << "the folder synced after the rename";
}

// The table is kept only when it was computed from the picture's own palette; otherwise it
// serves the run and the file stays as it was (here: absent).
TEST_F(ShadeTable, ATableComputedFromAnotherPaletteIsNotWritten) {
  RgbColour palette[256];
  for (RgbColour& p : palette) p = {20, 40, 60};
  set_dac(palette);
  pcx_palette_in_dac = 0;
  build_shade_table();
  EXPECT_EQ(shade_table[5], 255) << "computed all the same";
  EXPECT_TRUE(folder_names().empty());
}

// A table file that never ends (white space, or one number's digits for ever) is given up
// past the table's largest size, as a damaged one is: the table stays as it was.
TEST_F(ShadeTable, ATableFileThatNeverEndsIsRefused) {
  const struct {
    const char* name;
    std::string pattern;
  } streams[] = {
      {"white space", " \n\t\r"},
      {"digits", "0"},
      {"a number too large", "9"},
  };
  for (const auto& s : streams) {
    for (int32_t& e : shade_table) e = 77;
    EndlessPipe pipe(SHADE_TABLE_FILE, s.pattern);
    EXPECT_EQ(load_shade_table(), 0) << s.name;
    EXPECT_EQ(shade_table[0], 77) << s.name;
  }
  ASSERT_EQ(symlink("/dev/zero", SHADE_TABLE_FILE), 0);
  EXPECT_EQ(load_shade_table(), 0) << "/dev/zero";
  remove(SHADE_TABLE_FILE);
  // A sound table written with room to spare (every number in a wide field) is still read.
  int32_t pattern[SHADE_ENTRIES];
  fill_pattern(pattern);
  std::string wide;
  for (int32_t v : pattern) wide += "\r\n" + std::string(40, ' ') + std::to_string(v);
  ASSERT_LT(wide.size(), static_cast<size_t>(SHADE_TABLE_READ_LIMIT));
  write_file(SHADE_TABLE_FILE, wide);
  EXPECT_EQ(load_shade_table(), 1);
  EXPECT_EQ(shade_table[1], pattern[1]);
}

TEST_F(ShadeTable, PaletteScreenShowsTheStripTheTableAndTheTexts) {
  fill_pattern(shade_table);
  show_palette_screen();
  const std::vector<uint8_t> page = read_page_pixels(page_base[0]);
  std::string wrong;
  for (int x = 0; x < SCREEN_WIDTH; x++) {
    const int expected = x < 256 ? x : 0;
    if (page[100 * SCREEN_WIDTH + x] != expected && wrong.size() < 200)
      wrong += "(" + std::to_string(x) + ",100) ";
    for (int k = 0; k < 64; k++) {
      const int want = x < 256 ? shade_table[x * 64 + k] : 0;
      if (page[(130 + k) * SCREEN_WIDTH + x] != want && wrong.size() < 200)
        wrong += "(" + std::to_string(x) + "," + std::to_string(130 + k) + ") ";
    }
  }
  EXPECT_EQ(wrong, "") << "strip on row 100 and table in rows 130..193";
  for (int y : {40, 50, 60, 80, 110}) {
    const std::vector<int> seen = colours_in_text_row(page, y);
    EXPECT_TRUE(has_colour(seen, 170) && seen.size() == 2) << "text at row " << y;
  }
  for (int y : {0, 20, 90, 101, 120, 194, 392})
    EXPECT_TRUE(colours_in_text_row(page, y) == std::vector<int>{0})
        << "rows " << y << ".." << y + 7 << " stay black";
}

// A scan-out written by the headless host, as RGB bytes, read through netpbm.
struct Frame {
  int width = 0, height = 0;
  std::string rgb;
  bool read(const std::string& png_path) {
    std::string ppm, err;
    if (run_command("pngtopnm '" + png_path + "'", "", &ppm, &err) != 0) return false;
    int maxval = 0, used = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3) return false;
    rgb = ppm.substr(static_cast<size_t>(used) + 1);
    return maxval == 255 && rgb.size() == static_cast<size_t>(width) * height * 3;
  }
  std::string colour(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return std::to_string(static_cast<uint8_t>(rgb[i])) + "," +
           std::to_string(static_cast<uint8_t>(rgb[i + 1])) + "," +
           std::to_string(static_cast<uint8_t>(rgb[i + 2]));
  }
};

// The first graphics-mode scan-out of a run (320 wide; text mode is 640): the palette screen,
// shown while start-up waits for its key.
bool first_graphics_frame(const std::string& dir, Frame* frame) {
  for (const std::string& name : png_files_in(dir))
    if (frame->read(dir + "/" + name) && frame->width == SCREEN_WIDTH) return true;
  return false;
}

// A palette entry as the scan-out shows it: 6-bit values widened to 8 bits.
std::string shown(const RgbColour& c) {
  const auto widen = [](int v) { return std::to_string((v << 2) | (v >> 4)); };
  return widen(c.red) + "," + widen(c.green) + "," + widen(c.blue);
}

std::vector<int> read_table_file(const std::string& path) {
  std::vector<int> table;
  const std::string text = read_file(path);
  const char* p = text.c_str();
  char* end = nullptr;
  for (long v = strtol(p, &end, 10); end != p; v = strtol(p, &end, 10)) {
    table.push_back(static_cast<int>(v));
    p = end;
  }
  return table;
}

// A folder with the objects and, when given, a picture as "shuttile.pcx"; the program runs in it.
struct RunFolder {
  TempDir dir;
  explicit RunFolder(const std::string& picture) {
    for (const char* name : {"cube.plg", "flame.plg"})
      write_file(dir.file(name), read_file(asset_path(name)));
    if (!picture.empty()) write_file(dir.file("shuttile.pcx"), read_file(picture));
  }
  int run(const std::string& png_dir, std::string* out) {
    std::string err;
    const int status = run_command("'" + headless_path() + "' --escape-after 1000 --png " + png_dir,
                                   dir.path, out, &err);
    EXPECT_EQ(err.find("error"), std::string::npos) << err;
    return status;
  }
};

// Checks the palette screen of a run: the strip of all 256 colours on row 100 and the table in
// rows 130..193, both against the picture's palette and the table file the run left.
void expect_palette_screen(const Frame& frame, const PcxPicture& picture,
                           const std::vector<int>& table, const std::string& name) {
  std::string wrong;
  for (int x = 0; x < SCREEN_WIDTH && wrong.size() < 300; x++) {
    const std::string strip = shown(picture.palette[x < 256 ? x : 0]);
    if (frame.colour(x, 100) != strip)
      wrong += "(" + std::to_string(x) + ",100) " + frame.colour(x, 100) + " not " + strip + "; ";
    for (int k = 0; k < 64 && x < 256; k++) {
      const std::string want = shown(picture.palette[table[x * 64 + k]]);
      if (frame.colour(x, 130 + k) != want)
        wrong += "(" + std::to_string(x) + "," + std::to_string(130 + k) + ") " +
                 frame.colour(x, 130 + k) + " not " + want + "; ";
    }
  }
  EXPECT_EQ(wrong, "") << name;
}

TEST(StartUpRun, ShowsEachPicturesPaletteAndItsTableThenGoesOn) {
  SKIP_WITHOUT_TESTDATA();
  std::vector<std::string> pictures = {asset_path("shuttile.pcx")};
  for (const char* name : {"TITLE.PCX", "CREDIT.PCX", "BAR.PCX", "SPR.PCX", "FMJ1000.PCX"})
    pictures.push_back(testdata_path(std::string("pcx/") + name));
  for (const std::string& path : pictures) {
    RunFolder folder(path);
    std::string out;
    ASSERT_EQ(folder.run("frames", &out), 0) << path << "\n" << out;
    EXPECT_NE(out.find(" seconds have elapsed\n"), std::string::npos) << path << ": " << out;
    EXPECT_EQ(out.find("Couldn't"), std::string::npos) << path << ": " << out;

    PcxPicture picture = {};
    load_pcx(path.c_str(), &picture, 320, 200, 0);
    free_pcx_pixels(&picture);
    const std::vector<int> table = read_table_file(folder.dir.file(SHADE_TABLE_FILE));
    ASSERT_EQ(table.size(), static_cast<size_t>(SHADE_ENTRIES)) << path;
    Frame frame;
    ASSERT_TRUE(first_graphics_frame(folder.dir.file("frames"), &frame)) << path;
    expect_palette_screen(frame, picture, table, path);
    // The computation's own texts stay above the palette screen's (where colour 170 is not the
    // background's colour, as it is in some of the real-world palettes).
    bool examining = shown(picture.palette[170]) == shown(picture.palette[0]);
    for (int y = 10; y < 18; y++)
      for (int x = 10; x < 210; x++)
        examining = examining || frame.colour(x, y) != shown(picture.palette[0]);
    EXPECT_TRUE(examining) << path << ": \"examining current palette\" on a fresh start";

    if (path != pictures[0]) continue;
    // A second start reads the table instead of computing it: the same screen without the
    // computation's texts, and the file as it was.
    const std::string written = read_file(folder.dir.file(SHADE_TABLE_FILE));
    ASSERT_EQ(folder.run("again", &out), 0) << out;
    EXPECT_EQ(read_file(folder.dir.file(SHADE_TABLE_FILE)), written);
    Frame again;
    ASSERT_TRUE(first_graphics_frame(folder.dir.file("again"), &again));
    expect_palette_screen(again, picture, table, path + ", second start");
    std::string stray;
    for (int y = 0; y < 38; y++)
      for (int x = 0; x < SCREEN_WIDTH; x++)
        if (again.colour(x, y) != shown(picture.palette[0]) && stray.empty())
          stray = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    EXPECT_EQ(stray, "") << "no computation texts on a start that read the table";
  }
}

// Without a usable picture start-up says why and goes on; the table it computes from the palette
// it has serves that run only, so the next start with the right picture computes the right one.
TEST(StartUpRun, WithoutAUsablePictureSaysSoGoesOnAndKeepsNoTable) {
  const std::string whole = read_file(asset_path("shuttile.pcx"));
  const struct {
    const char* name;
    std::string picture;  // none: no shuttile.pcx at all
    bool present;
    const char* message;
  } cases[] = {
      {"missing", "", false, "\nCouldn't open file shuttile.pcx"},
      {"empty", "", true, "\nError with PCX file shuttile.pcx (too short for its header,"},
      {"100 bytes", whole.substr(0, 100), true, "\nError with PCX file shuttile.pcx (too short"},
      {"half the file", whole.substr(0, whole.size() / 2), true,
       "\nError with PCX file shuttile.pcx (too short"},
      {"the palette cut short", whole.substr(0, whole.size() - 100), true,
       "\nError with PCX file shuttile.pcx (too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder("");
    if (c.present) write_file(folder.dir.file("shuttile.pcx"), c.picture);
    std::string out;
    ASSERT_EQ(folder.run("frames", &out), 0) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find(" seconds have elapsed\n"), std::string::npos) << out;
    EXPECT_FALSE(file_exists(folder.dir.file(SHADE_TABLE_FILE)));
    Frame frame;
    EXPECT_TRUE(first_graphics_frame(folder.dir.file("frames"), &frame)) << "the palette screen";

    write_file(folder.dir.file("shuttile.pcx"), whole);
    ASSERT_EQ(folder.run("right", &out), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    PcxPicture picture = {};
    load_pcx(asset_path("shuttile.pcx").c_str(), &picture, 320, 200, 0);
    free_pcx_pixels(&picture);
    const std::vector<int> table = read_table_file(folder.dir.file(SHADE_TABLE_FILE));
    ASSERT_EQ(table.size(), static_cast<size_t>(SHADE_ENTRIES));
    ASSERT_TRUE(first_graphics_frame(folder.dir.file("right"), &frame));
    expect_palette_screen(frame, picture, table, "the start with the right picture");
  }
}

}  // namespace
