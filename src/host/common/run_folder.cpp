// The folder a host runs the program in (see run_folder.h).
#include "host/common/run_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/common/user_folders.h"

const char RUN_FOLDER_FILES[] = "cube.plg, flame.plg, shuttile.pcx and 256x64.bal";

namespace {

const char CUBE[] = "cube.plg";
const char FLAME[] = "flame.plg";
const char PICTURE[] = "shuttile.pcx";
const char TABLE[] = "256x64.bal";
// A picture larger than this is not read whole for the run folder's name (the program reads
// 320x200 and its palette; this is far more than any such file).
const long PICTURE_KEY_LIMIT = 4 << 20;
// The candidates that are an install's folders, shared by every user.
const char WHY_SYSTEM[] = "$XDG_DATA_DIRS";
const char WHY_INSTALL[] = "beside the program";

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when folder holds what the program needs from a data folder: the objects the user did
// not name, or the picture when the user named both.
bool holds_data(const std::string& folder, const RunRequest* request) {
  if (request->cube && request->flame) return is_file(folder + "/" + PICTURE);
  return (request->cube || is_file(folder + "/" + CUBE)) &&
         (request->flame || is_file(folder + "/" + FLAME));
}

std::string wanted_files(const RunRequest* request) {
  if (request->cube && request->flame) return PICTURE;
  if (request->cube) return FLAME;
  if (request->flame) return CUBE;
  return std::string(CUBE) + " and " + FLAME;
}

void fnv_add(uint64_t* hash, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    *hash ^= p[i];
    *hash *= 1099511628211ull;
  }
}

void fnv_add(uint64_t* hash, const std::string& text) {
  fnv_add(hash, text.data(), text.size() + 1);  // with its terminator, so fields stay apart
}

// The name of the run folder for this data folder, picture and pair of objects: the same
// name for the same three, another as soon as the picture's bytes change.
std::string run_folder_name(const std::string& data, const std::string& cube,
                            const std::string& flame) {
  uint64_t hash = 14695981039346656037ull;
  fnv_add(&hash, data);
  fnv_add(&hash, cube);
  fnv_add(&hash, flame);
  if (FILE* file = fopen((data + "/" + PICTURE).c_str(), "rb")) {
    char buffer[65536];
    long total = 0;
    size_t n;
    while (total < PICTURE_KEY_LIMIT && (n = fread(buffer, 1, sizeof buffer, file)) > 0) {
      fnv_add(&hash, buffer, n);
      total += (long)n;
    }
    fclose(file);
  }
  char name[32];
  snprintf(name, sizeof name, "run-%016llx", (unsigned long long)hash);
  return name;
}

// Puts a link at path to target, replacing whatever link or file of that name is there, in one
// step (a new link under a temporary name, then a rename), so that a program starting at the
// same time sees the old link or the new one, never none.
bool place_link(const std::string& target, const std::string& path, std::string* error) {
  std::string temp = path + ".link-" + std::to_string((long)getpid());
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot make the link " + path + ": " + strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Copies from to a file to that does not exist yet, under a temporary name first, so that the
// program never reads half a file; a file that appeared there meanwhile stays.
bool copy_new_file(const std::string& from, const std::string& to, std::string* error) {
  std::string temp = to + ".copy-" + std::to_string((long)getpid());
  FILE* in = fopen(from.c_str(), "rb");
  FILE* out = in ? fopen(temp.c_str(), "wb") : nullptr;
  bool ok = in && out;
  char buffer[65536];
  size_t n;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  if (in && ferror(in)) ok = false;
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = false;
  if (ok && link(temp.c_str(), to.c_str()) != 0 && errno != EEXIST) ok = false;
  if (!ok) *error = "cannot copy " + from + " to " + to + ": " + strerror(errno);
  unlink(temp.c_str());
  return ok;
}

bool is_own_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when the table at path was written no earlier than the picture it was made from: a
// table older than its picture may be another picture's.
bool table_is_current(const std::string& table, const std::string& picture) {
  struct stat t, p;
  if (stat(table.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return false;
  if (stat(picture.c_str(), &p) != 0) return true;  // no picture: the table stands for none
  return t.st_mtime >= p.st_mtime;
}

// Fills the host's run folder with links to the program's files. The table: a file of the
// folder's own (the program made it here) stays; else the link points at a current table for
// the same data folder and picture, if there is one.
bool fill_run_folder(const std::string& run, const std::string& data, const std::string& cube,
                     const std::string& flame, const std::string& unmapped_run,
                     std::string* error) {
  if (!place_link(cube, run + "/" + CUBE, error)) return false;
  if (!place_link(flame, run + "/" + FLAME, error)) return false;
  std::string picture = data + "/" + PICTURE;
  if (is_file(picture)) {
    if (!place_link(picture, run + "/" + PICTURE, error)) return false;
  } else {
    unlink((run + "/" + PICTURE).c_str());  // the program then says it has no picture
  }
  std::string table = run + "/" + TABLE;
  if (is_own_file(table)) return true;
  unlink(table.c_str());  // a link left by an older version
  std::string seeds[] = {unmapped_run + "/" + TABLE, data + "/" + TABLE};
  for (const std::string& seed : seeds) {
    if (seed == table) continue;
    bool usable = seed == seeds[0] ? is_own_file(seed) : table_is_current(seed, picture);
    if (usable) return copy_new_file(seed, table, error);
  }
  return true;
}

bool enter(const std::string& folder, RunPlan* plan, std::string* error) {
  if (chdir(folder.c_str()) != 0) {
    *error = "cannot enter the folder " + folder + ": " + strerror(errno);
    return false;
  }
  plan->folder = current_folder();
  return true;
}

bool check_object(const char* path, const char* option, std::string* error) {
  if (!path) return true;
  FILE* file = fopen(path, "rb");
  if (!file) {
    *error = std::string("cannot read ") + path + " (" + option + "): " + strerror(errno);
    return false;
  }
  fclose(file);
  if (is_folder(path)) {
    *error = std::string("cannot read ") + path + " (" + option + "): it is a folder";
    return false;
  }
  return true;
}

}  // namespace

std::string current_folder() {
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return current_folder() + "/" + path;
}

std::vector<DataCandidate> data_candidates(const char* dir) {
  std::vector<DataCandidate> all;
  if (dir) all.push_back({absolute_path(dir), "--dir"});
  all.push_back({current_folder(), "the current folder"});
  std::string data_home = xdg_data_home();
  if (!data_home.empty()) all.push_back({data_home + "/polydemo", "$XDG_DATA_HOME"});
  for (const std::string& d : xdg_data_dirs()) all.push_back({d + "/polydemo", WHY_SYSTEM});
  std::string install = install_data_folder();
  if (!install.empty()) all.push_back({install, WHY_INSTALL});
  std::vector<DataCandidate> unique;
  for (const DataCandidate& c : all) {
    bool seen = false;
    for (const DataCandidate& u : unique) seen = seen || u.path == c.path;
    if (!seen) unique.push_back(c);
  }
  return unique;
}

std::string find_data_folder(const RunRequest* request, std::vector<std::string>* tried,
                             bool* shared) {
  for (const DataCandidate& c : data_candidates(request->dir)) {
    if (tried) tried->push_back(c.path + " (" + c.why + ")");
    if (holds_data(c.path, request)) {
      if (shared) *shared = c.why == WHY_SYSTEM || c.why == WHY_INSTALL;
      return c.path;
    }
  }
  return std::string();
}

bool prepare_run(const char* program, const RunRequest* request, RunPlan* plan,
                 std::string* error) {
  if (request->dir && !is_folder(request->dir)) {
    errno = ENOENT;
    struct stat st;
    if (stat(request->dir, &st) == 0) errno = ENOTDIR;
    *error = std::string("cannot enter the folder ") + request->dir + " (--dir): " +
             strerror(errno);
    return false;
  }
  if (!check_object(request->cube, "--cube", error) ||
      !check_object(request->flame, "--flame", error))
    return false;
  std::string cube = request->cube ? absolute_path(request->cube) : std::string();
  std::string flame = request->flame ? absolute_path(request->flame) : std::string();

  bool shared = false;
  std::string data = find_data_folder(request, &plan->tried, &shared);
  std::string fallback = request->dir ? absolute_path(request->dir) : current_folder();
  if (data.empty()) {
    fprintf(stderr, "%s: no folder holds %s; looked in:\n", program,
            wanted_files(request).c_str());
    for (const std::string& t : plan->tried) fprintf(stderr, "  %s\n", t.c_str());
  } else if (request->dir && data != fallback) {
    fprintf(stderr, "%s: %s (--dir) does not hold %s; using the data in %s\n", program,
            request->dir, wanted_files(request).c_str(), data.c_str());
  }
  plan->data_folder = data;
  bool mapped = request->cube || request->flame;
  // No data: the program runs where it was asked to and says in its own words what is missing.
  if (data.empty() && !mapped) return enter(fallback, plan, error);
  std::string base = data.empty() ? fallback : data;
  // An install's folder is never written, even by a user who could.
  if (!mapped && !shared && access(base.c_str(), W_OK | X_OK) == 0)
    return enter(base, plan, error);

  std::string cache = xdg_cache_home();
  std::string why;
  if (!cache.empty()) {
    std::string unmapped_run = cache + "/polydemo/" + run_folder_name(base, "", "");
    std::string run = cache + "/polydemo/" + run_folder_name(base, cube, flame);
    if (make_folders(run, &why) &&
        fill_run_folder(run, base, mapped && !cube.empty() ? cube : base + "/" + CUBE,
                        !flame.empty() ? flame : base + "/" + FLAME, unmapped_run, &why)) {
      plan->own_folder = true;
      return enter(run, plan, error);
    }
  } else {
    why = "neither XDG_CACHE_HOME nor HOME names a folder";
  }
  fprintf(stderr, "%s: no run folder of its own (%s); running in %s%s\n", program, why.c_str(),
          base.c_str(), mapped ? ", with the objects found there" : "");
  return enter(base, plan, error);
}

void report_missing_scene_files(const char* program, const std::string& folder) {
  fprintf(stderr,
          "%s: could not load the scene's objects from %s (--dir DIR names the folder that "
          "holds %s)\n",
          program, folder.c_str(), RUN_FOLDER_FILES);
}

void watch_console_for_picture(const char* program, const char* text, size_t length) {
  std::string piece(text, length);
  if (piece.find(PICTURE) == std::string::npos) return;
  if (piece.find("Couldn't open file") == std::string::npos &&
      piece.find("Error with PCX file") == std::string::npos)
    return;
  size_t start = piece.find_first_not_of('\n');
  size_t end = piece.find_last_not_of('\n');
  if (start == std::string::npos) return;
  fprintf(stderr, "%s: %s in %s; the textured modes have no picture\n", program,
          piece.substr(start, end - start + 1).c_str(), current_folder().c_str());
}
