// The window tests' harness (see x_harness.h).
#include "x_harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Seconds on a clock that never jumps when the system time is set. The zero point is arbitrary, so
// only differences between two readings mean something, as in the deadlines below.
double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Gives an empty string for a file that can't be opened as well as for an empty one, so callers
// can't tell the two apart.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stops a child: a polite signal first, then a hard one.
void stop_child(pid_t pid) {
  // kill would take 0 as our own process group and -1 as every process we may signal, so a pid
  // that was never set or already cleared must stop here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // 100 polls 20 ms apart give the child about two seconds to leave by itself; the waitpid that
  // sees it go also collects it, so no zombie stays.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Scales one colour channel to 0..255 whatever its width in the pixel. With mask 0xf800, shift is
// 11 and max is 31, so a stored 16 becomes 16 * 255 / 31 = 131. A zero mask returns early, since
// the shift loop would never find a set bit.
int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  unsigned long max = mask >> shift;
  return (int)(((pixel & mask) >> shift) * 255 / max);
}

// Windows come and go while the tests look at them (the program makes and drops helper
// windows as it starts): an error about a window that has just gone is no reason to stop,
// which is what Xlib's own handler does.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Averages the absolute difference over red, green and blue, leaving out alpha (every fourth
// byte). Two 2x1 images that differ by 30 in one channel of one pixel give 30 / (2 * 1 * 3) = 5.
// Images of different size, or of zero width, count as 255, the largest possible difference.
double mean_difference(const Image& a, const Image& b) {
  if (a.w != b.w || a.h != b.h || a.w == 0) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    if (i % 4 != 3) sum += std::abs(a.rgba[i] - b.rgba[i]);
  return sum / ((double)a.w * a.h * 3);
}

// Copies the rectangle row by row, four bytes to a pixel. Nothing is clipped: the caller must keep
// the rectangle inside the image.
Image crop(const Image& img, int x0, int y0, int w, int h) {
  Image part;
  part.w = w;
  part.h = h;
  for (int y = y0; y < y0 + h; ++y)
    part.rgba.insert(part.rgba.end(), img.at(x0, y), img.at(x0, y) + (size_t)w * 4);
  return part;
}

// The condition is tested before the deadline, so it runs at least once even with zero seconds,
// and a slow condition can overrun the limit.
bool wait_until(double seconds, const std::function<bool()>& ready) {
  double end = now_s() + seconds;
  for (;;) {
    if (ready()) return true;
    if (now_s() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XServer::~XServer() { x_stop(this); }

// Resets both fields, so a second call, such as the destructor's after an explicit stop, does
// nothing.
void x_stop(XServer* x) {
  if (x->connection) XCloseDisplay(x->connection);  // first: Xlib ends a client cut off
  x->connection = nullptr;
  stop_child(x->pid);
  x->pid = -1;
}

bool x_start(XServer* x, int width, int height, const std::string& log_path, std::string* error) {
  int ready[2];
  if (pipe(ready) != 0) {
    *error = "pipe failed";
    return false;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no server left behind by a test that died
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    close(ready[0]);
    std::string fd = std::to_string(ready[1]);
    // With -displayfd the server picks a free display number itself and writes it to the pipe.
    // -noreset keeps it from resetting when its last client disconnects, as happens between two
    // programs.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", (char*)nullptr);
    _exit(127);
  }
  // The parent must drop its copy of the write end: only then does read report end of file when
  // Xvfb dies early, instead of the loop running to its deadline.
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    *error = "fork failed";
    return false;
  }
  // Stored before anything else can fail, so that x_stop also ends a server that never became
  // ready.
  x->pid = pid;
  // Xvfb writes its display number when it accepts connections.
  std::string number;
  double end = now_s() + 15;
  // The number may arrive in pieces, so only the newline marks it complete. The 100 ms poll lets
  // the 15 second deadline be checked while the pipe is silent.
  while (now_s() < end && number.find('\n') == std::string::npos) {
    pollfd p = {ready[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[16];
    ssize_t n = read(ready[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, (size_t)n);
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    *error = "Xvfb did not start (is the xvfb package installed? ./test installs it): " +
             slurp(log_path);
    return false;
  }
  // "99\n" from the pipe becomes ":99".
  x->display = ":" + number.substr(0, number.find('\n'));
  x->connection = XOpenDisplay(x->display.c_str());
  if (!x->connection) {
    *error = "cannot connect to Xvfb at " + x->display;
    return false;
  }
  fcntl(ConnectionNumber(x->connection), F_SETFD, FD_CLOEXEC);  // not for the program
  XSetErrorHandler(ignore_x_error);
  return true;
}

RunningProgram::~RunningProgram() { stop_child(pid); }

// True means only that the fork worked. A failed chdir, open or exec shows up later as exit status
// 126 or 127. The child changes into the folder before it opens the output files and runs the
// binary, so folder should be an absolute path, and a relative binary path is looked up from
// there.
bool program_start(RunningProgram* p, const std::string& binary, const std::string& folder,
                   const std::string& display, std::string* error,
                   const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  p->out_path = folder + "/stdout.txt";
  p->err_path = folder + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nor a program
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(p->out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(p->err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    // In a sanitizer build, the libraries below SDL keep memory to the end: not our leaks.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer cannot see into the GL driver's own threads (they are not built
    // with it) and reports their locking as races: draw with SDL's software renderer instead.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) {
    *error = "fork failed";
    return false;
  }
  p->pid = pid;
  return true;
}

std::string program_stdout(const RunningProgram* p) { return slurp(p->out_path); }
std::string program_stderr(const RunningProgram* p) { return slurp(p->err_path); }

namespace {

// Collects the exit of a program that has ended, without waiting.
void reap(RunningProgram* p) {
  // Once collected, the pid may be given to another process. Clearing it below keeps later calls
  // and the destructor from touching that one.
  if (p->exited || p->pid <= 0) return;
  int raw = 0;
  if (waitpid(p->pid, &raw, WNOHANG) != p->pid) return;
  p->exited = true;
  p->pid = -1;
  // A program ended by a signal has no exit code and is reported as -1.
  p->exit_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

bool program_running(RunningProgram* p) {
  reap(p);
  return !p->exited && p->pid > 0;
}

// False on a timeout, with status left untouched, and also for a program that was never started,
// which counts as not running.
bool program_wait_exit(RunningProgram* p, double seconds, int* status) {
  if (!wait_until(seconds, [&] { return !program_running(p); })) return false;
  *status = p->exit_status;
  return p->exited;
}

// Looks only at direct children of the root window, where program windows sit as long as no window
// manager reparents them. The title matches as a prefix, so "Editor" also finds "Editor -
// file.txt", and the window must be viewable, not just created. Returns 0 when the time runs out.
Window x_find_window(Display* d, const char* title, double seconds) {
  Window found = 0;
  wait_until(seconds, [&] {
    Window root_back, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &children, &count)) return false;
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        XWindowAttributes a;
        if (strncmp(name, title, strlen(title)) == 0 && XGetWindowAttributes(d, children[i], &a) &&
            a.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found != 0;
  });
  return found;
}

std::string x_window_title(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// Both sizes are 0 when the window sets no minimum.
void x_min_size(Display* d, Window w, int* width, int* height) {
  XSizeHints hints;
  long supplied = 0;
  *width = *height = 0;
  if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize)) {
    *width = hints.min_width;
    *height = hints.min_height;
  }
}

void x_window_size(Display* d, Window w, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) a.width = a.height = 0;
  *width = a.width;
  *height = a.height;
}

// XSync returns once the server has handled the requests; the program may still have the resulting
// events ahead of it. The same goes for x_resize.
void x_focus(Display* d, Window w) {
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
}

void x_resize(Display* d, Window w, int width, int height) {
  XResizeWindow(d, w, (unsigned)width, (unsigned)height);
  XSync(d, False);
}

// Returns an empty image when the window can't be read, for example because it has gone. That
// relies on the error handler set in x_start; Xlib's own would end the test.
Image x_capture(Display* d, Window w) {
  Image img;
  int width, height;
  x_window_size(d, w, &width, &height);
  XImage* x = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!x) return img;
  img.w = width;
  img.h = height;
  img.rgba.resize((size_t)width * (size_t)height * 4);
  for (int y = 0; y < height; ++y)
    for (int xx = 0; xx < width; ++xx) {
      unsigned long px = XGetPixel(x, xx, y);
      uint8_t* o = &img.rgba[((size_t)y * (size_t)width + (size_t)xx) * 4];
      o[0] = (uint8_t)channel(px, x->red_mask);
      o[1] = (uint8_t)channel(px, x->green_mask);
      o[2] = (uint8_t)channel(px, x->blue_mask);
      o[3] = 255;
    }
  XDestroyImage(x);
  return img;
}

// A window that lists WM_DELETE_WINDOW among its protocols is asked to close by message instead of
// having its connection cut.
bool x_takes_close_request(Display* d, Window w) {
  Atom wanted = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Atom* protocols = nullptr;
  int count = 0;
  bool takes = false;
  if (XGetWMProtocols(d, w, &protocols, &count)) {
    for (int i = 0; i < count; ++i) takes = takes || protocols[i] == wanted;
    XFree(protocols);
  }
  return takes;
}

void x_send_close_request(Display* d, Window w) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which is the program under test.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

// The arguments go through the shell as they are, so the caller does any quoting. True only when
// xdotool exits with 0.
bool xdotool(const std::string& display, const std::string& arguments) {
  std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

Image png_read(const std::string& path) {
  Image img;
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  // Must be set before the buffer is sized: PNG_IMAGE_SIZE depends on the format, and libpng
  // converts whatever the file holds to it. Any failure returns an empty image.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return img;
  }
  img.w = (int)png.width;
  img.h = (int)png.height;
  img.rgba = std::move(pixels);
  return img;
}
