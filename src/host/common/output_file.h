// An output file that is never seen half-written: the bytes go to a temporary file beside the
// final name (".NAME.PID-N.tmp" in the same folder), which is renamed into place only when
// complete; a failed or abandoned output removes it. A path that names something other than a
// regular file (a device such as /dev/null, a pipe) is written directly, and never removed.
// Plain C and POSIX file calls only, so that every host (the page's too) compiles it.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
  FILE* file = nullptr;
  std::string path;       // the final name
  std::string temp_path;  // where the bytes go meanwhile; empty when written directly
  int write_errno = 0;    // the first failed write's errno
};

// The temporary name an output for path is written under ("" when the path is written
// directly: it names something other than a regular file), for writers that open the file
// themselves; they rename it (output_finish_temp) or remove it when done.
std::string output_temp_path(const char* path);
// Renames temp_path to path (nothing for ""); false with *error, the temporary file removed.
bool output_finish_temp(const std::string& temp_path, const std::string& path,
                        std::string* error);
// Opens an output for path. False with *error ("cannot write PATH: reason").
bool output_open(OutputFile* out, const char* path, std::string* error);
// Writes bytes; a failure is kept (write_errno) and reported by output_commit.
void output_write(OutputFile* out, const void* bytes, size_t length);
// Flushes and closes the file and renames it into place. False with *error, after which
// nothing is left under either name. Does nothing (true) for an output not open.
bool output_commit(OutputFile* out, std::string* error);
// Closes and removes what was written (the temporary file; a direct path is left alone).
void output_discard(OutputFile* out);

// A whole file made ready but not yet under its name: the bytes are written, but no name shows
// them until output_publish. Writers that make several files at once prepare them side by side
// and publish them in order, so that a failure leaves no later file behind.
struct PreparedOutput {
  std::string path;              // the final name
  const void* bytes = nullptr;   // the file's bytes, which the caller keeps until publishing
  size_t length = 0;
  int fd = -1;                   // an unnamed file holding them, or -1
  std::string temp_path;         // or a temporary file holding them, or ""
  bool replacing = false;        // a regular file was under the name when prepared
  bool direct = false;           // or neither: the path is a device, written when published
};

// Writes the bytes for path where no one sees them yet, with as few folder operations as the
// system allows: on Linux a name not taken is an unnamed file in the folder (O_TMPFILE) that
// one link publishes, and an existing file is replaced by a temporary file whose name is
// exchanged with it (the old file then removed), which spares ext4's flush of a file renamed
// over another; elsewhere, or where the folder refuses these, a temporary name and a rename,
// as output_open does. A path naming something other than a regular file is written directly
// when published. False with *error ("cannot write PATH: reason"), nothing left behind. out is
// abandoned first when it holds a prepared file.
bool output_prepare_whole(const char* path, const void* bytes, size_t length,
                          PreparedOutput* out, std::string* error);
// Puts the prepared file under its name, whole; false with *error, nothing left under either
// name. Either way out is empty afterwards.
bool output_publish(PreparedOutput* out, std::string* error);
// Removes a prepared file that is not to be published (nothing for an empty out).
void output_abandon(PreparedOutput* out);

// Writes a whole file of length bytes at once, under path only when complete: prepared and
// published at once. For files made many a second (a PNG a retrace).
bool output_write_whole(const char* path, const void* bytes, size_t length, std::string* error);
