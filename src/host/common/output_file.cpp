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

}  // namespace

std::string output_temp_path(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return "";
  std::string name = path, folder;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    folder = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
  }
  return folder + "." + name + "." + std::to_string(getpid()) + "-" +
         std::to_string(temp_counter.fetch_add(1)) + ".tmp";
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
    std::string name = out->path, folder;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      folder = name.substr(0, slash + 1);
      name = name.substr(slash + 1);
    }
    if (name.empty()) {
      if (error) *error = failure(out->path, EISDIR);
      return false;
    }
    for (int attempt = 0; attempt < 100 && !out->file; ++attempt) {
      out->temp_path = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                       std::to_string(temp_counter.fetch_add(1)) + ".tmp";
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
    if (linked != 0 && why == EEXIST) {
      // The name is taken: a regular file is replaced whole by a rename from a temporary
      // name; anything else (a device, a pipe) is written directly by the classic way.
      std::string temp = output_temp_path(path);
      if (!temp.empty()) {
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
          linked = linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
          if (linked != 0 && errno != EEXIST) break;
          if (linked != 0) temp = output_temp_path(path);
        }
        why = linked == 0 ? 0 : errno;
        close(fd);
        if (linked == 0) return output_finish_temp(temp, path, error);
        if (error) *error = failure(path, why);
        return false;
      }
    }
    close(fd);
    if (linked == 0) return true;
    // No /proc, or a folder whose system links no descriptors: the classic way below.
    if (why != ENOENT && why != EXDEV && why != EPERM && why != EEXIST && why != EOPNOTSUPP) {
      if (error) *error = failure(path, why);
      return false;
    }
  }
#endif
  return write_whole_by_rename(path, bytes, length, error);
}
