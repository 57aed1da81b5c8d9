// Copies of the shade-table file between the program's working folder and the stored folder
// (see table_store.h). Whole-file reads: the file is some tens of kilobytes and is copied at
// start-up and at the program's key waits, never in the frame loop.
#include "host/web/table_store.h"

#include <cstdio>
#include <string>

namespace {

bool read_file(const char* path, std::string* bytes) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  bytes->clear();
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, n);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

bool write_file(const char* path, const std::string& bytes) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (fclose(file) != 0) ok = false;
  if (!ok) remove(path);
  return ok;
}

}  // namespace

bool table_restore(const char* stored_path, const char* work_path) {
  std::string bytes;
  if (!read_file(stored_path, &bytes)) return false;
  return write_file(work_path, bytes);
}

bool table_keep_if_changed(const char* work_path, const char* stored_path) {
  std::string work, stored;
  if (!read_file(work_path, &work)) return false;
  if (read_file(stored_path, &stored) && stored == work) return false;
  std::string temporary = std::string(stored_path) + ".new";
  if (!write_file(temporary.c_str(), work)) return false;
  if (rename(temporary.c_str(), stored_path) != 0) {
    remove(temporary.c_str());
    return false;
  }
  return true;
}
