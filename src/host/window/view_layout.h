// Where the window host puts the picture: the 4:3 area inside the window, the whole-multiple
// size that the frame is first enlarged to (nearest neighbour) before it is smoothed down to
// that area, and the size of the first window. Pure arithmetic, no SDL calls.
#pragma once

struct ViewRect {
  int x, y, w, h;
};

// The largest 4:3 rectangle inside a window of out_w x out_h pixels, centred; the rest are
// black bars. Empty (w or h 0) when the window has no area.
ViewRect fit_4_3(int out_w, int out_h);

// The largest whole multiple of 320x240 inside the window, centred (--integer-scale); the
// plain 4:3 fit when not even 320x240 fits.
ViewRect fit_whole_4_3(int out_w, int out_h);

// The whole factors (per axis) that enlarge a frame of src_w x src_h to at least the view's
// size, the smallest such, so that the smoothing step only ever shrinks by less than one
// source pixel and edges stay sharp. At least 1; the enlarged size stays within
// max_w x max_h (0: no limit), even if it then falls short of the view.
struct Prescale {
  int fx, fy;
};
Prescale prescale_for(int src_w, int src_h, int view_w, int view_h, int max_w, int max_h);

// The first window's size: the largest whole multiple of 320x240 that fits the desktop's
// usable area, less FRAME_ALLOWANCE_H rows for a title bar (4 on a 1280x1024 desktop);
// 320x240 when even that does not fit.
const int FRAME_ALLOWANCE_H = 48;
struct WindowSize {
  int w, h;
};
WindowSize first_window_size(int desktop_w, int desktop_h);
