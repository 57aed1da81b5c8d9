// Tests of whole-file output (output_file.h: output_write_whole), which every PNG goes through:
// a name holds the complete new bytes or what it held before, never a part, and no temporary
// file is left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/common/output_file.h"
#include "test_support.h"

namespace {

// The folder's names, sorted, hidden ones too (temporary files start with a dot).
std::string listing(const TempDir& dir) {
  std::string out, err;
  run_command("ls -A", dir.path, &out, &err);
  return out;
}

TEST(OutputFile, WholeFilesAppearUnderTheirNameAndReplaceOldOnesWhole) {
  TempDir dir;
  std::string error;
  const std::string path = dir.file("picture.png");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a new name", std::string(5000, 'a') + "end"},
      {"a longer file over it", std::string(70000, 'b') + "end"},
      {"a shorter one over that (no old bytes may stay at its end)", "short"},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(output_write_whole(path.c_str(), c.bytes.data(), c.bytes.size(), &error))
        << error;
    EXPECT_EQ(read_file(path), c.bytes);
    EXPECT_EQ(listing(dir), "picture.png\n") << "only the file itself, no temporary one";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "one name, no second link left";
    EXPECT_NE(st.st_mode & 0044, 0u) << "readable as a file made by fopen would be";
  }
}

// Replacing a file puts a new file under the name, never writes into the old one: another
// name of the old file (a hard link, as a backup tool makes) keeps the old bytes, and an old
// file that is read-only is replaced as a rename would replace it.
TEST(OutputFile, ReplacingLeavesTheOldFileAndItsOtherNamesAlone) {
  TempDir dir;
  std::string error;
  const std::string path = dir.file("picture.png"), other = dir.file("kept.png");
  ASSERT_TRUE(output_write_whole(path.c_str(), "old bytes", 9, &error)) << error;
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  for (const char* bytes : {"new", "newer bytes"}) {
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(output_write_whole(path.c_str(), bytes, strlen(bytes), &error)) << error;
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(read_file(other), "old bytes");
    EXPECT_EQ(listing(dir), "kept.png\npicture.png\n") << "no temporary file left";
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "the old file lost only the name it was replaced under";
  }
}

TEST(OutputFile, DevicesAreWrittenDirectlyAndFailuresLeaveNothing) {
  TempDir dir;
  std::string error;
  // A device is written as it is, and stays a device.
  ASSERT_TRUE(output_write_whole("/dev/null", "bytes", 5, &error)) << error;
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.file("missing/picture.png"), "No such file or directory"},
      {dir.path + "/", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    error.clear();
    EXPECT_FALSE(output_write_whole(c.path.c_str(), "bytes", 5, &error));
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
  }
  // A folder under the name: refused, the folder left alone.
  ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0755), 0);
  error.clear();
  EXPECT_FALSE(output_write_whole(dir.file("taken").c_str(), "bytes", 5, &error));
  EXPECT_EQ(error.rfind("cannot write " + dir.file("taken") + ": ", 0), 0u) << error;
  EXPECT_EQ(listing(dir), "taken\n");
}

}  // namespace
