// The folder a host runs the program in. The program reads cube.plg, flame.plg and
// shuttile.pcx, and reads or writes its shade table 256x64.bal, in its current folder, as it
// did under DOS; the host chooses that folder before the start:
//
// - the data is looked for in --dir, the current folder, $XDG_DATA_HOME/polydemo, each of
//   $XDG_DATA_DIRS/polydemo and the install's own ../share/polydemo beside the binary, and the
//   first folder that holds the objects is the data folder;
// - a writable data folder with no object of the user's (--cube, --flame) is the run folder,
//   as before, unless it is an install's ($XDG_DATA_DIRS or beside the binary);
// - otherwise the host makes a run folder of its own under $XDG_CACHE_HOME/polydemo/, one for
//   each data folder, picture and pair of objects, holding links to the files the program
//   reads. The shade table there is a file of that folder's own: the program's save (through a
//   temporary name and a rename in that folder), or before it a copy of a table made for the
//   same picture (the data folder's, when no older than the picture). A table the folder has
//   is never replaced, and a folder is never shared by two pictures, so no stale table is used;
// - when no folder holds the objects the host says so at once, naming every folder it tried,
//   and runs the program in --dir or the current folder, where it fails with its own words.
#pragma once

#include <string>
#include <vector>

// The program's files, for messages and help texts.
extern const char RUN_FOLDER_FILES[];  // "cube.plg, flame.plg, shuttile.pcx and 256x64.bal"

// Both hosts' --help on where the files are looked for and where the program runs, as above:
// lines of at most 88 characters, each ending in a newline; the last sentence is left open
// ("An install's data folder") for each host to finish.
#define RUN_FOLDER_HELP                                                                    \
  "Folders: the program reads cube.plg, flame.plg and shuttile.pcx from the first of\n"     \
  "  --dir, the current folder, $XDG_DATA_HOME/polydemo (~/.local/share/polydemo), each\n" \
  "  of $XDG_DATA_DIRS/polydemo (/usr/local/share, /usr/share) and ../share/polydemo\n"    \
  "  beside this program's folder that holds them (the objects not given with --cube or\n" \
  "  --flame); none holding them is said on stderr at once, with every folder tried. It\n"  \
  "  runs in that folder when it may write there and no object is the user's; else in a\n" \
  "  folder of this host's under $XDG_CACHE_HOME/polydemo (~/.cache/polydemo) linking to\n" \
  "  those files, where the shade table 256x64.bal is kept. An install's data folder\n"

// What the user named: the folder and the files to show as the two objects (nullptr: none).
struct RunRequest {
  const char* dir = nullptr;
  const char* cube = nullptr;   // shown as cube.plg
  const char* flame = nullptr;  // shown as flame.plg
};

struct RunPlan {
  std::string folder;       // the program's current folder (absolute)
  std::string data_folder;  // where the data was found; empty when no folder holds it
  bool own_folder = false;  // folder is a run folder of the host's, under the cache
  std::vector<std::string> tried;  // the folders looked in, each "PATH (WHY)", in order
};

// The current folder's absolute path ("." when it cannot be known).
std::string current_folder();

// path as an absolute path against the current folder (unchanged when it is absolute or
// empty), so that a host's own paths keep their meaning after it enters the run folder.
std::string absolute_path(const std::string& path);

// The folders the data is looked for in, in order, each with why it is there
// ("--dir", "the current folder", "$XDG_DATA_HOME", "$XDG_DATA_DIRS", "beside the program"),
// without repeats.
struct DataCandidate {
  std::string path;
  const char* why;
};
std::vector<DataCandidate> data_candidates(const char* dir);

// The first of data_candidates that holds the data the request needs from a data folder (the
// objects it does not name; the picture when it names both), or empty; *tried (when given)
// gets each folder looked in as "PATH (WHY)".
// *shared (when given) says whether it is an install's folder ($XDG_DATA_DIRS, beside the
// program), which the host never runs the program in.
std::string find_data_folder(const RunRequest* request, std::vector<std::string>* tried = nullptr,
                             bool* shared = nullptr);

// Chooses the run folder for the request (see above), prepares it and enters it. Notes for the
// user (no data found, folders tried, a run folder that could not be made) go to stderr,
// each line beginning "PROGRAM: ". False with *error, and nothing entered, when the request
// cannot be followed: a --dir that cannot be entered, a --cube or --flame file that cannot be
// read (a host's bad command line).
bool prepare_run(const char* program, const RunRequest* request, RunPlan* plan,
                 std::string* error);

// The line on stderr after the program stopped because cube.plg or flame.plg could not be
// loaded from folder: "PROGRAM: could not load the scene's objects from FOLDER (...)".
void report_missing_scene_files(const char* program, const std::string& folder);

// Watches the program's console output for its messages about a picture it could not use
// (a missing or damaged shuttile.pcx), which it prints where nobody sees them in graphics mode,
// and repeats each on stderr as "PROGRAM: MESSAGE (FOLDER)". Call it with every piece of
// console text as the machine hands it over (the program writes each message in one piece).
void watch_console_for_picture(const char* program, const char* text, size_t length);
