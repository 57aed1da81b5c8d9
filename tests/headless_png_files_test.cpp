// Tests of the PNG files the headless host writes behind the run (host/headless/png_files.h):
// with workers the folder ends up byte for byte as when each file is written at once, and a
// file that fails leaves no later file behind, whichever worker had it ready first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A run of the headless host in folder with POLYDEMO_OUTPUT_THREADS set to threads.
RunResult run_with_threads(const RunFolder& folder, int threads, const std::string& options) {
  RunResult r;
  r.status = run_command("POLYDEMO_OUTPUT_THREADS=" + std::to_string(threads) + " timeout 60 '" +
                             headless_path() + "' " + options,
                         folder.dir.path, &r.out, &r.err);
  return r;
}

// Every name in a folder, hidden ones too (a temporary file starts with a dot), sorted.
std::string listing(const std::string& dir) {
  std::string out, err;
  run_command("ls -A", dir, &out, &err);
  return out;
}

const char RUN[] = "--escape-after 1500 --png-every-retrace --stats --png frames";

TEST(HeadlessPngFiles, WorkersWriteTheFolderOneByOneWould) {
  RunFolder alone, workers;
  // Into a new folder, then again over its files (replacing them; that run reads the shade
  // table the first one left).
  for (const char* pass : {"new files", "replacing them"}) {
    SCOPED_TRACE(pass);
    RunResult one = run_with_threads(alone, 0, RUN);
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string frames = alone.dir.file("frames");
    const std::vector<std::string> names = png_files_in(frames);
    ASSERT_GE(names.size(), 60u) << one.err;
    RunResult r = run_with_threads(workers, 3, RUN);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, one.out);
    EXPECT_NE(r.err.find("PNG files written: " + std::to_string(names.size()) + ","),
              std::string::npos)
        << r.err;
    const std::string other = workers.dir.file("frames");
    EXPECT_EQ(listing(other), listing(frames)) << "the same names, and no temporary file";
    for (const std::string& name : names)
      ASSERT_TRUE(read_file(other + "/" + name) == read_file(frames + "/" + name)) << name;
  }
}

TEST(HeadlessPngFiles, AFailedFileLeavesNoLaterOne) {
  for (int threads : {0, 3}) {
    SCOPED_TRACE("workers: " + std::to_string(threads));
    RunFolder folder;
    const std::string frames = folder.dir.file("frames");
    ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
    // A folder where the sixth file goes.
    const std::string taken = frames + "/frame-00005.png";
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    RunResult r = run_with_threads(folder, threads, RUN);
    EXPECT_EQ(r.status, 4) << r.err;
    const std::string message = "polydemo-headless: cannot write frames/frame-00005.png"
                                ": Is a directory; no further PNG files are written\n";
    const size_t at = r.err.find(message);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << "said once\n" << r.err;
    EXPECT_NE(r.err.find("PNG files written: 5,"), std::string::npos) << r.err;
    EXPECT_EQ(listing(frames),
              "frame-00000.png\nframe-00001.png\nframe-00002.png\nframe-00003.png\n"
              "frame-00004.png\nframe-00005.png\n")
        << "the files before it, the folder in its way, and nothing after or temporary";
  }
}

}  // namespace
