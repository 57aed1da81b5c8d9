// Outputs renamed into place when complete (output_file.h).
#include "host/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
