// Video output (video_writer.h): the operations of the encoder module, loaded on first use.
#include "host/common/video_writer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "host/common/video_module.h"

namespace {

std::once_flag load_once;
const VideoModule* loaded = nullptr;
std::string load_problem;  // why the module is not there, once a load was tried

// The module beside the running program: FOLDER/../lib/polydemo/polydemo-video.so, with the
// program's folder read from /proc/self/exe (so that a moved install finds its own). Empty
// when the program's own path cannot be read.
std::string module_path() {
  char binary[4096];
  const ssize_t n = readlink("/proc/self/exe", binary, sizeof binary - 1);
  if (n <= 0) return "";
  binary[n] = '\0';
  std::string path = binary;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash) + "/" VIDEO_MODULE_FOLDER "/" VIDEO_MODULE_FILE;
}

void load() {
  const std::string path = module_path();
  if (path.empty()) {
    load_problem = "the video encoder " VIDEO_MODULE_FILE
                   " cannot be found: the program's own path cannot be read";
    return;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    load_problem = "the video encoder " + path + " cannot be loaded: " + (why ? why : "?");
    return;
  }
  auto entry = reinterpret_cast<VideoModuleEntry>(dlsym(handle, VIDEO_MODULE_ENTRY));
  const VideoModule* module = entry ? entry() : nullptr;
  if (!module || module->version != VIDEO_MODULE_VERSION ||
      module->writer_size != sizeof(VideoWriter) || module->frame_size != sizeof(ScanFrame)) {
    load_problem = "the video encoder " + path + " is of another build of polydemo";
    dlclose(handle);
    return;
  }
  // Kept loaded until the program ends: writers may hold its state until then.
  loaded = module;
}

const VideoModule* module() {
  std::call_once(load_once, load);
  return loaded;
}

}  // namespace

bool video_encoder_available(VideoFormat format, std::string* why) {
  const VideoModule* m = module();
  if (!m) {
    if (why) *why = load_problem;
    return false;
  }
  if (m->encoder_available(format)) return true;
  if (why)
    *why = std::string("this FFmpeg has no ") + video_encoder_name(format) +
           " encoder (Debian's libavcodec has it)";
  return false;
}

VideoOpenResult video_open(VideoWriter* w, const char* path, int scale, int threads,
                           std::string* error) {
  w->path = path;
  w->failed = false;
  w->error.clear();
  w->frames = 0;
  w->format = video_format_of(path);
  w->threads = threads;
  if (w->format == VIDEO_UNKNOWN) {
    w->failed = true;
    w->error = std::string("cannot write ") + path +
               ": the video's name must end in .mp4 (H.264) or .mkv (lossless)";
    if (error) *error = w->error;
    return VIDEO_NO_ENCODER;
  }
  const VideoModule* m = module();
  if (!m) {
    w->failed = true;
    w->error = std::string("cannot write ") + path + ": " + load_problem;
    if (error) *error = w->error;
    return VIDEO_NO_ENCODER;
  }
  return m->open(w, path, scale, threads, error);
}

// A writer with state was opened by the module, which is then loaded; without state there is
// nothing for the module to do.
bool video_add_frame(VideoWriter* w, const ScanFrame* frame, bool same_as_before) {
  if (w->failed || !w->state) return false;
  return loaded->add_frame(w, frame, same_as_before);
}

bool video_repeat_frame(VideoWriter* w) {
  if (w->failed || !w->state) return false;
  return loaded->repeat_frame(w);
}

bool video_close(VideoWriter* w, std::string* error) {
  if (w->state) return loaded->close(w, error);
  if (w->failed) {
    if (error) *error = w->error;
    return false;
  }
  return true;
}

void video_abandon(VideoWriter* w) {
  if (w->state) loaded->abandon(w);
}
