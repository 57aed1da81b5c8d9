// What the video encoder module (polydemo-video.so, host/video) gives the hosts: one entry,
// polydemo_video_module, that returns the table of its operations, which implement those of
// video_writer.h for a writer video_writer.cpp has checked and set up. The module is built
// from the same sources as the program it comes with; the version and the record sizes tell a
// module of another build, which is then not used.
#pragma once

#include <cstddef>
#include <string>

#include "host/common/video_writer.h"

// Changes whenever the table or a record it takes changes.
const int VIDEO_MODULE_VERSION = 1;
// The module's file name and where it lies from the folder of the running program.
#define VIDEO_MODULE_FILE "polydemo-video.so"
#define VIDEO_MODULE_FOLDER "../lib/polydemo"
#define VIDEO_MODULE_ENTRY "polydemo_video_module"

struct VideoModule {
  int version;
  size_t writer_size, frame_size;  // sizeof(VideoWriter), sizeof(ScanFrame) in the module
  bool (*encoder_available)(VideoFormat format);
  VideoOpenResult (*open)(VideoWriter* writer, const char* path, int scale, int threads,
                          std::string* error);
  bool (*add_frame)(VideoWriter* writer, const ScanFrame* frame, bool same_as_before);
  bool (*repeat_frame)(VideoWriter* writer);
  bool (*close)(VideoWriter* writer, std::string* error);
  void (*abandon)(VideoWriter* writer);
};

extern "C" {
typedef const VideoModule* (*VideoModuleEntry)();
}
