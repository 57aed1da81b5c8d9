// Tests of the headless host as a command-line tool: its errors and exit statuses, the PNG
// capture of new scan-outs (with --every), the time limit, the key answers and the state dump.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Width and height from a PNG file's header.
std::string png_size(const std::string& contents) {
  // Width and height are read at offsets 16 and 20, so 24 bytes are the least the text needs.
  // Anything shorter, such as the empty contents of a failed read, gives a text that equals no
  // expected size, and the comparison fails with a readable message.
  if (contents.size() < 24) return "not a PNG";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(contents.data());
  // PNG stores its numbers with the highest byte first, so they are put together byte by byte,
  // whatever the byte order of the machine running the test.
  auto be32 = [](const unsigned char* q) { return q[0] << 24 | q[1] << 16 | q[2] << 8 | q[3]; };
  return std::to_string(be32(p + 16)) + "x" + std::to_string(be32(p + 20));
}

// The number after "NAME: " in the --stats lines, or -1.
int stat_value(const std::string& err, const char* name) {
  // The first match anywhere in the text counts, so a name that is also the tail of an earlier
  // label would pick up that label's number.
  size_t at = err.find(std::string(name) + ": ");
  if (at == std::string::npos) return -1;
  at += strlen(name) + 2;
  // atoi gives 0 for text that is no number. This check keeps a missing number apart from a real
  // count of 0, and turns down a negative one too.
  if (at >= err.size() || err[at] < '0' || err[at] > '9') return -1;
  return atoi(err.c_str() + at);
}

// The end of what the program prints on a normal way out. The tests look for it at the end of
// stdout as the sign that the program got through its shutdown and was not cut off.
const char REPORT_END[] = " frames per second...\n";

// For runs whose command line or working folder differs from what RunFolder::run sets up, such as
// a start in a folder without the assets.
RunResult run_command_result(const std::string& command, const std::string& folder) {
  RunResult r;
  r.status = run_command(command, folder, &r.out, &r.err);
  return r;
}

// The sizes are compared first because the subtraction is unsigned: with a text shorter than the
// end it would wrap to a huge position and compare would throw.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each row is a separate start of the host. Messages are looked for as parts of stderr, so a row
// may leave out the program's name or the tail of a long line.
TEST(HeadlessHost, BadCommandLinesAndScriptsStopBeforeTheRunWithStatus2) {
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"--frobnicate",
       "polydemo-headless: unknown option '--frobnicate' (see polydemo-headless --help)"},
      {"frames", "unexpected argument 'frames'"},
      {"--script", "option --script needs an argument"},
      {"--png ''", "option --png needs a non-empty argument"},
      {"--escape-after 1.5",
       "option --escape-after needs a whole number from 0 to 1000000000, not '1.5'"},
      {"--max-ms 0", "option --max-ms needs a whole number from 1"},
      {"--png f --every=0", "option --every needs a whole number from 1"},
      {"--every 2", "option --every applies only with --png"},
      {"--stats=yes", "option --stats takes no value"},
      {"--script missing.txt",
       "polydemo-headless: script missing.txt: cannot read it (No such file or directory)"},
      {"--script bad.txt", "polydemo-headless: script bad.txt line 3: unknown key 'kp10'"},
      {"--dir", "option --dir needs an argument"},
      {"--dir nowhere",
       "polydemo-headless: cannot enter the folder nowhere (--dir): No such file or directory"},
      {"--version=2", "option --version takes no value"},
      {"--script nul.txt", "polydemo-headless: script nul.txt line 1: byte 0x00 at column 13"},
      {"--script /dev/zero",
       "polydemo-headless: script /dev/zero: larger than 16 MB, too large for a script"},
  };
  // All rows share this folder, so the two file checks after the loop cover every refused command
  // line at once.
  RunFolder folder;
  write_file(folder.dir.file("bad.txt"), "key space\n# fine so far\nat 100 tap kp10\n");
  // The length is given because the text holds a zero byte, where a plain C string would end.
  // Twelve characters come before it, hence column 13 in the message; with the three after it that
  // makes 16.
  write_file(folder.dir.file("nul.txt"), std::string("at 100 tap e\0sc\n", 16));
  for (const Case& c : cases) {
    RunResult r = folder.run(c.options);
    EXPECT_EQ(r.status, 2) << c.options << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.options;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.options << "\nexpected: " << c.message << "\nactual:   " << r.err;
  }
  // The folder f is the one named by the row with --every=0, where --png itself is in order.
  EXPECT_FALSE(file_exists(folder.dir.file("f"))) << "a refused command line made a folder";
  EXPECT_FALSE(file_exists(folder.dir.file("256x64.bal"))) << "a refused command line ran";

  RunResult help = folder.run("--help");
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at 0, so this asks whether the output
  // starts with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: polydemo-headless [OPTION]...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  RunResult version = folder.run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "polydemo-headless " POLYDEMO_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(HeadlessHost, DirRunsTheProgramInAnotherFolderAndAFailedStartNamesIt) {
  // The assets in a folder of their own; the paths of the host's options stay relative to the
  // folder it was started in.
  TempDir here;
  RunFolder assets;
  RunResult r = run_command_result(
      "'" + headless_path() + "' --escape-after 300 --dump-state state.txt --dir " +
          assets.dir.path,
      here.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ends_with(r.out, REPORT_END)) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(file_exists(here.file("state.txt")));
  EXPECT_TRUE(file_exists(assets.dir.file("256x64.bal"))) << "the program's own file";
  EXPECT_FALSE(file_exists(here.file("256x64.bal")));

  // Without the objects: the program's own texts exactly, status 1, one line of the host's.
  RunResult missing = run_command_result("'" + headless_path() + "'", here.path);
  // This start has no --dir, and its folder holds only the state file of the run above, so the
  // objects are not found.
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(ends_with(missing.out, "\nCouldn't open file cube.plgError in cube.plg - press any key\n"))
      << missing.out;
  // Before the start the host says that no folder holds them, naming the folders it tried.
  EXPECT_EQ(missing.err.rfind("polydemo-headless: no folder holds cube.plg and flame.plg; "
                              "looked in:\n  " + here.path + " (the current folder)\n  " +
                                  getenv("XDG_DATA_HOME") + "/polydemo ($XDG_DATA_HOME)\n",
                              0),
            0u)
      << missing.err;
  // Together with the check above this pins the start and the end of stderr; lines between them
  // are not looked at.
  EXPECT_TRUE(ends_with(missing.err, "\npolydemo-headless: could not load the scene's objects from " +
                             here.path +
                             " (--dir DIR names the folder that holds cube.plg, flame.plg, "
                             "shuttile.pcx and 256x64.bal)\n")) << missing.err;
}

TEST(HeadlessHost, PngCaptureWritesEveryNewPictureOnceAndEveryNthWithEvery) {
  RunFolder folder;
  RunResult all = folder.run("--escape-after 400 --png all --stats");
  ASSERT_EQ(all.status, 0) << all.err;
  std::vector<std::string> files = png_files_in(folder.dir.file("all"));
  // Four is the least a full run can show: welcome screen, palette screen, one drawn frame and the
  // report.
  ASSERT_GE(files.size(), 4u) << all.err;
  EXPECT_EQ(stat_value(all.err, "PNG files written"), static_cast<int>(files.size())) << all.err;
  for (size_t i = 0; i < files.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "frame-%05zu.png", i);
    ASSERT_EQ(files[i], name) << "file names must count up without gaps";
  }

  std::vector<std::string> contents;
  for (const std::string& name : files)
    contents.push_back(read_file(folder.dir.file("all/" + name)));
  EXPECT_EQ(png_size(contents.front()), "640x400") << "the welcome screen, in text mode";
  EXPECT_EQ(png_size(contents[1]), "320x400") << "the palette screen";
  EXPECT_EQ(png_size(contents.back()), "640x400") << "the report, in text mode";
  int graphics = 0;
  for (size_t i = 0; i < contents.size(); ++i) {
    if (png_size(contents[i]) == "320x400") ++graphics;
    // Only neighbours are compared: a picture may come back later in the run, but not directly
    // after itself.
    if (i > 0) {
      EXPECT_NE(contents[i], contents[i - 1]) << files[i] << " repeats the one before";
    }
  }
  // The count in --stats leaves the text screens out, so it is held against the 320x400 files
  // alone.
  EXPECT_EQ(stat_value(all.err, "frames shown"), graphics) << all.err;

  // A fresh folder lets the second run start from the same files as the first, without the
  // 256x64.bal the first one left behind.
  RunFolder again;
  RunResult every = again.run("--escape-after 400 --png sparse --every 3");
  ASSERT_EQ(every.status, 0) << every.err;
  EXPECT_EQ(every.out, all.out);
  std::vector<std::string> sparse = png_files_in(again.dir.file("sparse"));
  // Pictures 0, 3, 6 and so on are kept, so the count is a third rounded up: 7 pictures give (7 +
  // 2) / 3 = 3, and 6 give 2.
  ASSERT_EQ(sparse.size(), (files.size() + 2) / 3);
  for (size_t i = 0; i < sparse.size(); ++i)
    EXPECT_TRUE(read_file(again.dir.file("sparse/" + sparse[i])) == contents[i * 3])
        << sparse[i] << " should be " << files[i * 3];
}

TEST(HeadlessHost, TimeLimitEndsARunThatNeverEscapesWithStatus3) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"no keys at all", "# nothing\n"},
      {"c held forever, so the loop waits for its release", "at 200 down c\n"},
      {"Escape pressed while the welcome screen waits", "at 0 tap esc\n"},
  };
  for (const Case& c : cases) {
    RunFolder folder;
    write_file(folder.dir.file("keys.txt"), c.script);
    RunResult r = folder.run("--script keys.txt --max-ms 500");
    EXPECT_EQ(r.status, 3) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("stopped the run at the time limit of 500 ms of virtual time"),
              std::string::npos)
        << c.name << "\n" << r.err;
    // The limit must end the run through the program's own shutdown, so the report is still there
    // although the status is 3.
    EXPECT_TRUE(ends_with(r.out, REPORT_END)) << c.name << ": the program did not shut down\n"
                                              << r.out;
  }
}

// A recorded session of an hour holds tens of thousands of key events, far more than the
// machine's queue of host events: every one is played, the last Escape included.
TEST(HeadlessHost, ALongScriptPlaysEveryKeyEvent) {
  RunFolder folder;
  std::string script;
  // Even steps press w and odd ones release it, one event per millisecond from 1000 to 6999. The
  // last step, 5999, is a release, so w is up when Escape comes at 7100.
  for (int i = 0; i < 6000; ++i)
    script += "at " + std::to_string(1000 + i) + (i % 2 ? " up" : " down") + " w\n";
  script += "at 7100 tap esc\n";
  write_file(folder.dir.file("keys.txt"), script);
  // The limit lies far beyond the last event. If the Escape were lost, the run would end with
  // status 3 instead of going on for good.
  RunResult r = folder.run("--script keys.txt --max-ms 20000 --dump-state state.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ends_with(r.out, REPORT_END)) << r.out;
  // w held for every other millisecond of six seconds turned the objects from where they start.
  const std::string state = read_file(folder.dir.file("state.txt"));
  EXPECT_EQ(state.find("object_angles 1 0 0\n"), std::string::npos) << state;
  // The check before this one would also pass on an empty or missing file; this one makes sure
  // that the line with the angles is there, at the very start.
  EXPECT_EQ(state.compare(0, 14, "object_angles "), 0) << state;
}

TEST(HeadlessHost, KeyAnswersAreUsedInOrderAndLeftoversNoted) {
  RunFolder folder;
  // Welcome, palette screen, report: three waits, so two of five answers are left.
  write_file(folder.dir.file("keys.txt"),
             "key enter\nkey x\nkey esc\nkey 1\nkey 2\nat 300 tap esc\n");
  // The note must speak of 5 answers, not 6: the timed tap of Escape goes to the running program
  // and is not counted as an answer.
  RunResult r = folder.run("--script keys.txt --stats");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stat_value(r.err, "console key waits"), 3) << r.err;
  EXPECT_NE(r.err.find("note: 2 of the script's 5 key answers were not used"), std::string::npos)
      << r.err;
}

TEST(HeadlessHost, OutputsThatCannotBeWrittenGiveStatus4) {
  RunFolder folder;
  // A plain file stands where the capture wants its folder, so the folder can be neither made nor
  // used, and nothing can be made below it.
  write_file(folder.dir.file("plain"), "a file, not a folder");

  RunResult png = folder.run("--escape-after 100 --png plain");
  EXPECT_EQ(png.status, 4) << png.err;
  // The capture folder is tried before the program starts, so a bad one costs no run and stdout
  // stays empty.
  EXPECT_EQ(png.out, "") << "the run must not start";
  EXPECT_NE(png.err.find("plain"), std::string::npos) << png.err;

  RunResult nested = folder.run("--escape-after 100 --png plain/frames");
  EXPECT_EQ(nested.status, 4) << nested.err;

  // The state is written only after the run, so here the whole output appears and the failure
  // shows in the status and on stderr.
  RunResult dump = folder.run("--escape-after 100 --dump-state missing/state.txt");
  EXPECT_EQ(dump.status, 4) << dump.err;
  EXPECT_TRUE(ends_with(dump.out, REPORT_END)) << "the run itself completes\n" << dump.out;
  EXPECT_NE(dump.err.find("cannot write the scene state to missing/state.txt"),
            std::string::npos)
      << dump.err;

  // The same option with a path that can be written gives 0, which ties the status 4 above to the
  // missing folder.
  RunResult good = folder.run("--escape-after 100 --dump-state state.txt");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_NE(read_file(folder.dir.file("state.txt")), "");
}

}  // namespace
