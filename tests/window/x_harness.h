// What the window tests need to run the real polydemo binary as a person would: a private X
// server (Xvfb), the program started in it with its standard output in a file, its window
// found, looked at (an X screenshot) and sent real key events (xdotool, through XTEST) and the
// window manager's close request (WM_DELETE_WINDOW).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// RGBA pixels, rows top to bottom.
struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[((size_t)y * (size_t)w + (size_t)x) * 4]; }
};

// Mean difference per channel of two pictures of one size (255: nothing alike).
double mean_difference(const Image& a, const Image& b);
// The w x h part of img at (x0, y0), which must lie inside it.
Image crop(const Image& img, int x0, int y0, int w, int h);

// Polls until ready() holds or the time runs out; returns the last answer.
bool wait_until(double seconds, const std::function<bool()>& ready);

// An Xvfb of its own on the first free display number, stopped with the object.
struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"
  Display* connection = nullptr;
  ~XServer();
};
bool x_start(XServer* x, int width, int height, const std::string& log_path, std::string* error);
// Stops the server now (the display goes away under its clients).
void x_stop(XServer* x);

// The program, started in folder with DISPLAY set, stdout and stderr going to files there.
struct RunningProgram {
  pid_t pid = -1;
  bool exited = false;
  int exit_status = 0;  // the exit code, or -1 when a signal ended it
  std::string out_path, err_path;
  ~RunningProgram();  // kills it if it is still running
};
bool program_start(RunningProgram* p, const std::string& binary, const std::string& folder,
                   const std::string& display, std::string* error,
                   const std::vector<std::string>& arguments = {});
std::string program_stdout(const RunningProgram* p);
std::string program_stderr(const RunningProgram* p);
bool program_running(RunningProgram* p);
// Waits for the exit; true with *status (exit code, or -1 if killed by a signal) when it came.
bool program_wait_exit(RunningProgram* p, double seconds, int* status);

// The viewable top-level window whose title begins with this, or 0 when none appears in time.
Window x_find_window(Display* d, const char* title, double seconds);
std::string x_window_title(Display* d, Window w);
// The minimum size the window asks the window manager for (0 x 0 when it asks for none).
void x_min_size(Display* d, Window w, int* width, int* height);
void x_window_size(Display* d, Window w, int* width, int* height);
void x_focus(Display* d, Window w);
// Resizes the window as a user dragging its border would (no window manager needed).
void x_resize(Display* d, Window w, int width, int height);
Image x_capture(Display* d, Window w);
// True when the window takes WM_DELETE_WINDOW (lists it in WM_PROTOCOLS).
bool x_takes_close_request(Display* d, Window w);
// Sends WM_DELETE_WINDOW as a window manager does when the user closes the window.
void x_send_close_request(Display* d, Window w);

// Runs xdotool with these arguments against the display (key, keydown, keyup ...).
bool xdotool(const std::string& display, const std::string& arguments);

// Reads a PNG file as RGBA; an empty image when it cannot be read.
Image png_read(const std::string& path);
