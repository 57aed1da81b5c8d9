// The page's GIF recording (see web_recording.h).
#include "host/web/web_recording.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/common/gif_writer.h"

// Runs one GifWriter through a recording: a start opens a numbered file, offered frames are added
// while recording is true, and a stop closes the file and reports its path and length. The state
// is file-wide, so one recording runs at a time. A recording that got no frame is abandoned
// instead of closed.
const char WEB_RECORDING_FOLDER[] = "/recordings";

namespace {

GifWriter writer;
bool recording = false;
bool offered_any = false;
uint64_t last_number = 0;
int recordings_made = 0;

}  // namespace

bool web_recording_start(std::string* error) {
  if (recording) return true;
  mkdir(WEB_RECORDING_FOLDER, 0755);
  char path[64];
  snprintf(path, sizeof path, "%s/polydemo-%04d.gif", WEB_RECORDING_FOLDER, ++recordings_made);
  writer = GifWriter();
  GifSettings settings;
  if (!gif_open(&writer, path, &settings, error)) return false;
  recording = true;
  offered_any = false;
  return true;
}

bool web_recording_active() { return recording; }

void web_recording_offer(const ScanFrame* frame, bool same) {
  if (!recording || writer.failed) return;
  // The first frame of a recording never counts as a repeat, since this GIF has no earlier picture
  // to prolong.
  gif_add_frame(&writer, frame, same && offered_any);
  offered_any = true;
  last_number = frame->number;
}

bool web_recording_stop(std::string* path, std::string* message) {
  path->clear();
  message->clear();
  if (!recording) return false;
  recording = false;
  if (!offered_any) {
    gif_abandon(&writer);
    *message = "nothing was recorded: the machine showed no frame";
    return false;
  }
  std::string error;
  // One past the last retrace offered, so that the final picture's own retrace counts too.
  if (!gif_close(&writer, gif_dots_after(last_number + 1, 0), &error)) {
    *message = error;
    return false;
  }
  *path = writer.path;
  char text[64];
  snprintf(text, sizeof text, "%llu frames, %.2f s",
           static_cast<unsigned long long>(writer.frames_written), writer.total_cs / 100.0);
  *message = text;
  return true;
}
