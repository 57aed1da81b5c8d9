// The headless host stopped by a signal during a long recording: SIGTERM and SIGINT finish the
// outputs and then end the host by the signal (the shell sees 143 or 130); SIGKILL leaves
// nothing under an output's name. Either way the name holds a complete file or nothing.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Starts the host in the folder with options, sends the signal after a second of its run (and
// once a file matching wait_for is there, when given: up to 30 s, for slow builds), and gives
// the status the shell saw. wait_for is relative to the folder.
int run_and_signal(RunFolder* folder, const std::string& options, const char* signal_name,
                   const char* wait_for = nullptr) {
  std::string out, err;
  std::string wait = wait_for ? "for i in $(seq 300); do ls " + folder->dir.file(wait_for) +
                                    " > /dev/null 2>&1 && break; sleep 0.1; done; "
                              : "";
  std::string command = "'" + headless_path() + "' " + options +
                        " > /dev/null 2> host.err & pid=$!; sleep 1; " + wait + "kill -" +
                        signal_name + " $pid; wait $pid; echo $?";
  run_command(command, folder->dir.path, &out, &err);
  return atoi(out.c_str());
}

// A GIF that decodes to its end (Pillow reads every frame), or a video ffprobe reads to its end.
bool complete_gif(const std::string& path) {
  std::string out, err;
  int status = run_command(
      "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
          "')\nfor k in range(im.n_frames): im.seek(k); im.load()\nprint('frames', im.n_frames)\"",
      "", &out, &err);
  return status == 0 && out.find("frames") == 0;
}
bool complete_video(const std::string& path) {
  std::string out, err;
  int status = run_command("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                               path + "'",
                           "", &out, &err);
  return status == 0 && err.empty() && out == "video\n";
}

// Long enough that a second of it is well inside the run: a run to the time limit.
const char LONG_RUN[] = "--max-ms 3000000 --script keys.txt";
const char KEYS[] = "at 300 down e\nat 400 down w\n";

TEST(HeadlessSignals, TermAndIntFinishTheRecordingsThenEndByTheSignal) {
  struct Case {
    const char* signal_name;
    int shell_status;
  } cases[] = {{"TERM", 143}, {"INT", 130}};
  for (const Case& k : cases) {
    RunFolder folder;
    write_file(folder.dir.file("keys.txt"), KEYS);
    ASSERT_EQ(folder.run("--escape-after 100").status, 0);  // the shade table, made once
    int status = run_and_signal(&folder, std::string(LONG_RUN) + " --gif run.gif --video run.mp4",
                                k.signal_name);
    EXPECT_EQ(status, k.shell_status) << k.signal_name << ": " << read_file(folder.dir.file("host.err"));
    EXPECT_TRUE(complete_gif(folder.dir.file("run.gif"))) << k.signal_name;
    EXPECT_TRUE(complete_video(folder.dir.file("run.mp4"))) << k.signal_name;
    std::string out, err;
    run_command("ls -A | grep '\\.tmp$'", folder.dir.path, &out, &err);
    EXPECT_EQ(out, "") << "temporary files left";
  }
}

// Every PNG file in the folder decodes to its last row (Pillow), and there is at least one.
bool complete_pngs(const std::string& folder) {
  std::string out, err;
  int status = run_command(
      "/usr/bin/python3 -c \"import glob\nfrom PIL import Image\nnames = glob.glob('" + folder +
          "/*.png')\nfor n in names: im = Image.open(n); im.load()\nprint('files', len(names))\"",
      "", &out, &err);
  return status == 0 && out.find("files ") == 0 && out != "files 0\n";
}

TEST(HeadlessSignals, KillLeavesNothingUnderTheOutputsNames) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), KEYS);
  int status = run_and_signal(&folder,
                              std::string(LONG_RUN) +
                                  " --gif run.gif --video run.mkv --dump-state state.txt"
                                  " --png frames --png-every-retrace",
                              "KILL", "frames/*.png");
  EXPECT_EQ(status, 137);
  // PNG files are published whole as they are made: those there all decode.
  EXPECT_TRUE(complete_pngs(folder.dir.file("frames")));
  for (const char* name : {"run.gif", "run.mkv", "state.txt"}) {
    std::string path = folder.dir.file(name);
    if (!file_exists(path)) continue;
    if (std::string(name) == "run.gif") EXPECT_TRUE(complete_gif(path));
    else if (std::string(name) == "run.mkv") EXPECT_TRUE(complete_video(path));
    else ADD_FAILURE() << "a state dump before the run's end";
  }
}

}  // namespace
