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

// A new temporary file beside path holding the bytes, closed; false with *error and nothing
// left.
bool write_temp(const char* path, const void* bytes, size_t length, std::string* temp,
                std::string* error) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *temp = temp_name(path);
    fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (error) *error = failure(path, errno);
    temp->clear();
    return false;
  }
  int why = write_all(fd, bytes, length);
  if (close(fd) != 0 && !why) why = errno ? errno : EIO;
  if (why) {
    unlink(temp->c_str());
    temp->clear();
    if (error) *error = failure(path, why);
    return false;
  }
  return true;
}

// Puts the complete file at temp_path under path, where a regular file is. Exchanging the two
// names and removing the old file after, rather than renaming over it, spares a flush: ext4
// writes a file renamed over another to the disk at once (so that a crash cannot leave it
// empty), which made replacing a PNG twice as dear as making a new one. Either way the name
// always holds a whole file. Where the system or the folder cannot exchange names, a rename.
bool replace_by_temp(const std::string& temp_path, const std::string& path, std::string* error) {
#if defined(__linux__) && defined(RENAME_EXCHANGE) && !defined(__EMSCRIPTEN__)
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

// The folder of path, and whether path names something in it (it does not end in '/').
std::string folder_of(const char* path, bool* named) {
  std::string folder = path;
  size_t slash = folder.rfind('/');
  *named = slash == std::string::npos || slash + 1 < strlen(path);
  return slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
}

}  // namespace

// How a prepared file is made: on Linux a name not taken yet gets an unnamed file in the folder
// (O_TMPFILE) that publishing links under it; a regular file under the name is replaced by a
// temporary file (a new unnamed one costs the system more when it cannot be linked under the
// name); a path naming anything else (a device, a pipe) is written directly when published.
// Elsewhere, or where the folder refuses unnamed files, a temporary name and a rename.
bool output_prepare_whole(const char* path, const void* bytes, size_t length,
                          PreparedOutput* out, std::string* error) {
  output_abandon(out);
  out->path = path;
  struct stat st;
  const bool exists = stat(path, &st) == 0;
  out->bytes = bytes;
  out->length = length;
  out->replacing = exists;
  if (exists && !S_ISREG(st.st_mode)) {
    out->direct = true;
    return true;
  }
  bool named = false;
  const std::string folder = folder_of(path, &named);
  if (!named) {
    if (error) *error = failure(out->path, EISDIR);
    return false;
  }
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  if (!exists) {
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      int why = write_all(fd, bytes, length);
      if (why) {
        close(fd);  // an unnamed file vanishes with its descriptor
        if (error) *error = failure(out->path, why);
        return false;
      }
      out->fd = fd;
      return true;
    }
  }
#endif
  return write_temp(path, bytes, length, &out->temp_path, error);
}

bool output_publish(PreparedOutput* out, std::string* error) {
  bool ok = true;
  if (out->direct) {
    OutputFile file;
    ok = output_open(&file, out->path.c_str(), error);
    if (ok) {
      output_write(&file, out->bytes, out->length);
      ok = output_commit(&file, error);
    }
  } else if (out->fd >= 0) {
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    // Linking a descriptor needs a capability or its name under /proc; the latter is what an
    // ordinary user has.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", out->fd);
    int linked = linkat(AT_FDCWD, self, AT_FDCWD, out->path.c_str(), AT_SYMLINK_FOLLOW);
    int why = linked == 0 ? 0 : errno;
    close(out->fd);  // linked, or it vanishes
    out->fd = -1;
    if (linked != 0) {
      struct stat st;
      if (why == EEXIST && stat(out->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The name was taken meanwhile: replaced as a file that existed is.
        ok = write_temp(out->path.c_str(), out->bytes, out->length, &out->temp_path, error) &&
             replace_by_temp(out->temp_path, out->path, error);
      } else if (why == EEXIST || why == ENOENT || why == EXDEV || why == EPERM ||
                 why == EOPNOTSUPP) {
        // Something else under the name now, no /proc, or a folder whose system links no
        // descriptors: the classic way.
        OutputFile file;
        ok = output_open(&file, out->path.c_str(), error);
        if (ok) {
          output_write(&file, out->bytes, out->length);
          ok = output_commit(&file, error);
        }
      } else {
        ok = false;
        if (error) *error = failure(out->path, why);
      }
    }
#endif
  } else if (!out->temp_path.empty()) {
    // A file that was under the name is replaced (replace_by_temp renames when it is gone).
    ok = out->replacing ? replace_by_temp(out->temp_path, out->path, error)
                        : output_finish_temp(out->temp_path, out->path, error);
  }
  out->temp_path.clear();
  out->direct = false;
  out->bytes = nullptr;
  out->length = 0;
  return ok;
}

void output_abandon(PreparedOutput* out) {
  if (out->fd >= 0) close(out->fd);
  out->fd = -1;
  if (!out->temp_path.empty()) unlink(out->temp_path.c_str());
  out->temp_path.clear();
  out->direct = false;
  out->bytes = nullptr;
  out->length = 0;
}

bool output_write_whole(const char* path, const void* bytes, size_t length, std::string* error) {
  PreparedOutput prepared;
  if (!output_prepare_whole(path, bytes, length, &prepared, error)) return false;
  return output_publish(&prepared, error);
}
