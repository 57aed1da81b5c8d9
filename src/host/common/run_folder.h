// The folder a host runs the program in (--dir): the program reads and writes its files in
// the current folder, so a host enters the chosen folder before the start, and after a start
// that failed on the object files it says in one line where it looked.
#pragma once

#include <string>

// The program's files, for messages and help texts.
extern const char RUN_FOLDER_FILES[];  // "cube.plg, flame.plg, shuttile.pcx and 256x64.bal"

// path as an absolute path against the current folder (unchanged when it is absolute or
// empty), so that a host's own paths keep their meaning after it enters the run folder.
std::string absolute_path(const std::string& path);

// Makes dir (nullptr: stay where we are) the current folder and gives its absolute path in
// *folder. False with *error when it cannot be entered.
bool enter_run_folder(const char* dir, std::string* folder, std::string* error);

// The line on stderr after the program stopped because cube.plg or flame.plg could not be
// loaded from folder: "PROGRAM: could not load the scene's objects from FOLDER (...)".
void report_missing_scene_files(const char* program, const std::string& folder);
