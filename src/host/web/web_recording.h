// The page's GIF recording (F7 and the Record button): the shared GIF writer fed with every
// retrace on the program's thread, into a file of the module's memory file system that the
// page offers as a download once the recording ends (and then removes). Timing is the writer's
// (host/common/gif_writer.h): machine time, so a pause of the page leaves no gap in the GIF.
#pragma once

#include <string>

#include "machine/machine.h"

// The folder of the module's file system that the recordings are written in.
extern const char WEB_RECORDING_FOLDER[];

// Starts a recording at the writer's defaults (640x480, 35 frames a second, text screens
// too). False with *error when the file could not be opened; true at once when one runs.
bool web_recording_start(std::string* error);
bool web_recording_active();

// Takes a retrace's frame while a recording runs; same tells that its picture is the one of
// the retrace before. A failed write ends the recording (web_recording_stop then says why).
void web_recording_offer(const ScanFrame* frame, bool same);

// Ends the recording. True with *path (the finished GIF) and *message ("N frames, S s"); false
// with *message saying why there is no file. False with an empty message when none ran.
bool web_recording_stop(std::string* path, std::string* message);
