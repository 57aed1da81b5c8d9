// Outputs renamed into place when complete (output_file.h).
#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<unsigned> temp_counter{0};

std::string failure(const std::string& path, int error_number) {
  return "cannot write " + path + ": " + strerror(error_number ? error_number : EIO);
}

// A new temporary name beside path: ".NAME.PID-N.tmp" in its folder.
std::string temp_name(const char* path) {
  std::string name = path, folder;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    folder = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
  }
  return folder + "." + name + "." + std::to_string(getpid()) + "-" +
         std::to_string(temp_counter.fetch_add(1)) + ".tmp";
}

}  // namespace

std::string output_temp_path(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return "";
  return temp_name(path);
}

bool output_finish_temp(const std::string& temp_path, const std::string& path,
                        std::string* error) {
  if (temp_path.empty()) return true;
  if (rename(temp_path.c_str(), path.c_str()) == 0) return true;
  int why = errno;
  remove(temp_path.c_str());
  if (error) *error = failure(path, why);
  return false;
}

bool output_open(OutputFile* out, const char* path, std::string* error) {
  out->path = path;
  out->temp_path.clear();
  out->write_errno = 0;
  out->file = nullptr;
  struct stat st;
  bool direct = stat(path, &st) == 0 && !S_ISREG(st.st_mode);
  errno = 0;
  if (direct) {
    out->file = fopen(path, "wb");
  } else {
    if (out->path.empty() || out->path.back() == '/') {
      if (error) *error = failure(out->path, EISDIR);
      return false;
    }
    for (int attempt = 0; attempt < 100 && !out->file; ++attempt) {
      out->temp_path = temp_name(path);
      out->file = fopen(out->temp_path.c_str(), "wbx");
      if (!out->file && errno != EEXIST) break;
    }
  }
  if (!out->file) {
    if (error) *error = failure(out->path, errno);
    out->temp_path.clear();
    return false;
  }
  return true;
}

void output_write(OutputFile* out, const void* bytes, size_t length) {
  if (!out->file || out->write_errno || length == 0) return;
  if (fwrite(bytes, 1, length, out->file) != length) out->write_errno = errno ? errno : EIO;
}

bool output_commit(OutputFile* out, std::string* error) {
  if (!out->file) return true;
  if (fflush(out->file) != 0 && !out->write_errno) out->write_errno = errno ? errno : EIO;
  if (fclose(out->file) != 0 && !out->write_errno) out->write_errno = errno ? errno : EIO;
  out->file = nullptr;
  if (!out->write_errno && !out->temp_path.empty() &&
      rename(out->temp_path.c_str(), out->path.c_str()) != 0)
    out->write_errno = errno ? errno : EIO;
  if (out->write_errno) {
    if (!out->temp_path.empty()) remove(out->temp_path.c_str());
    if (error) *error = failure(out->path, out->write_errno);
  }
  out->temp_path.clear();
  return out->write_errno == 0;
}

void output_discard(OutputFile* out) {
  if (out->file) fclose(out->file);
  out->file = nullptr;
  if (!out->temp_path.empty()) {
    remove(out->temp_path.c_str());
  }
  out->temp_path.clear();
}

namespace {

#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
#define OUTPUT_UNNAMED_FILES 1
// Writes all of length bytes to fd; the errno of a failure, or 0.
int write_all(int fd, const void* bytes, size_t length) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t n = write(fd, at, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// Puts the complete file at temp_path under path, where a regular file is. Exchanging the two
// names and removing the old file after, rather than renaming over it, spares a flush: ext4
// writes a file renamed over another to the disk at once (so that a crash cannot leave it
// empty), which made replacing a PNG twice as dear as making a new one. Either way the name
// always holds a whole file. Where the system or the folder cannot exchange names, a rename.
bool replace_by_temp(const std::string& temp_path, const std::string& path, std::string* error) {
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    if (unlink(temp_path.c_str()) == 0) return true;
    // What was under path is not a file that unlink removes (a folder made meanwhile): put
    // it back and fail, as a rename over it would.
    int why = errno;
    if (renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
      unlink(temp_path.c_str());
    if (error) *error = failure(path, why);
    return false;
  }
  // Not supported here, or the old file gone meanwhile: a rename does.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) {
    int why = errno;
    unlink(temp_path.c_str());
    if (error) *error = failure(path, why);
    return false;
  }
#endif
  return output_finish_temp(temp_path, path, error);
}

// Replaces the regular file at path with length bytes: a new temporary file beside it, then
// replace_by_temp.
bool replace_whole(const char* path, const void* bytes, size_t length, std::string* error) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temp_name(path);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (error) *error = failure(path, errno);
    return false;
  }
  int why = write_all(fd, bytes, length);
  if (close(fd) != 0 && !why) why = errno ? errno : EIO;
  if (why) {
    unlink(temp.c_str());
    if (error) *error = failure(path, why);
    return false;
  }
  return replace_by_temp(temp, path, error);
}
#endif

// The classic way: a new temporary name beside path, the bytes, a rename over path.
bool write_whole_by_rename(const char* path, const void* bytes, size_t length,
                           std::string* error) {
  OutputFile out;
  if (!output_open(&out, path, error)) return false;
  output_write(&out, bytes, length);
  return output_commit(&out, error);
}

}  // namespace

bool output_write_whole(const char* path, const void* bytes, size_t length, std::string* error) {
#ifdef OUTPUT_UNNAMED_FILES
  // A name taken by a regular file: replaced whole from a named temporary file (a new
  // unnamed one costs the system more when it cannot be linked under the name); anything
  // else (a device, a pipe) is written directly by the classic way.
  struct stat st;
  if (stat(path, &st) == 0)
    return S_ISREG(st.st_mode) ? replace_whole(path, bytes, length, error)
                               : write_whole_by_rename(path, bytes, length, error);
  std::string folder = path;
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const bool named = slash == std::string::npos || slash + 1 < strlen(path);
  int fd = named ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  if (fd >= 0) {
    int why = write_all(fd, bytes, length);
    if (why) {
      close(fd);  // an unnamed file vanishes with its descriptor
      if (error) *error = failure(path, why);
      return false;
    }
    // Linking a descriptor needs a capability or its name under /proc; the latter is what an
    // ordinary user has.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int linked = linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    why = linked == 0 ? 0 : errno;
    close(fd);
    if (linked == 0) return true;
    // The name was made meanwhile: replaced as below.
    if (why == EEXIST)
      return stat(path, &st) == 0 && S_ISREG(st.st_mode)
                 ? replace_whole(path, bytes, length, error)
                 : write_whole_by_rename(path, bytes, length, error);
    // No /proc, or a folder whose system links no descriptors: the classic way below.
    if (why != ENOENT && why != EXDEV && why != EPERM && why != EEXIST && why != EOPNOTSUPP) {
      if (error) *error = failure(path, why);
      return false;
    }
  }
#endif
  return write_whole_by_rename(path, bytes, length, error);
}
