// The browser host's keeping of the shade-table file between visits. The program reads and
// writes 256x64.bal in its working folder (memory only in the browser); the host copies it
// from the folder that the browser's storage backs before the program starts, and back there
// when the program has written a new one.
#pragma once

// Copies stored_path to work_path when stored_path exists. True when it copied.
bool table_restore(const char* stored_path, const char* work_path);

// Copies work_path to stored_path when work_path exists and its bytes differ from those of
// stored_path (or stored_path is missing). It writes a temporary file beside stored_path and
// renames it, so the stored copy is never half written. True when it wrote a new copy.
bool table_keep_if_changed(const char* work_path, const char* stored_path);
