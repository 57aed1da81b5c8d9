// The display timing of the modelled VGA, the one place that knows it: the 25.175 MHz dot
// clock, 800 dots x 449 lines a frame (about 70.09 Hz), where the visible area and the vertical
// retrace lie, the beam's position at a machine time, and Input Status 1 (bits 0 and 3) at a
// position together with where it next changes. Pure functions of time: every layer may use
// them, and they hold no state.
//
// Frame k starts at dot k * 800 * 449 since reset; lines 0..399 are visible for their first
// 640 dots; the vertical retrace covers lines 412 and 413.
#pragma once

#include <cstdint>

const int64_t DISPLAY_DOT_CLOCK_HZ = 25175000;
const int DISPLAY_DOTS_PER_LINE = 800;
const int DISPLAY_LINES_PER_FRAME = 449;
const int64_t DISPLAY_FRAME_DOTS = int64_t(DISPLAY_DOTS_PER_LINE) * DISPLAY_LINES_PER_FRAME;
const int64_t VGA_FRAME_NS = 14268123;  // DISPLAY_FRAME_DOTS / DISPLAY_DOT_CLOCK_HZ, rounded
const int DISPLAY_VISIBLE_LINES = 400;
const int DISPLAY_VISIBLE_DOTS = 640;
const int DISPLAY_RETRACE_FIRST_LINE = 412;
const int DISPLAY_RETRACE_LINES = 2;
const int64_t DISPLAY_RETRACE_DOT = int64_t(DISPLAY_RETRACE_FIRST_LINE) * DISPLAY_DOTS_PER_LINE;
const int64_t DISPLAY_RETRACE_END_DOT =
    int64_t(DISPLAY_RETRACE_FIRST_LINE + DISPLAY_RETRACE_LINES) * DISPLAY_DOTS_PER_LINE;

const uint8_t STATUS_DISPLAY_DISABLED = 0x01;
const uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// The dot clock is 25.175 MHz = 1007 dots per 40,000 ns exactly. Dots since reset at time t
// (rounded down; 0 before reset) and the first time at which dot d has begun; split to stay
// inside 64 bits. display_dots_at(display_time_of_dot(d)) is d.
inline int64_t display_dots_at(int64_t t_ns) {
  if (t_ns < 0) return 0;
  return t_ns / 40000 * 1007 + t_ns % 40000 * 1007 / 40000;
}
inline int64_t display_time_of_dot(int64_t d) {
  return d / 1007 * 40000 + (d % 1007 * 40000 + 1006) / 1007;
}
static_assert(VGA_FRAME_NS == (DISPLAY_FRAME_DOTS * 1000000000 + DISPLAY_DOT_CLOCK_HZ / 2) /
                                  DISPLAY_DOT_CLOCK_HZ,
              "the frame time is the frame's dots at the dot clock");

// The beam's position: dots since reset, and the dot of its frame.
struct BeamPosition {
  int64_t dot, in_frame;
};
inline BeamPosition display_beam_at(int64_t t_ns) {
  const int64_t dot = display_dots_at(t_ns);
  return BeamPosition{dot, dot % DISPLAY_FRAME_DOTS};
}

// Input Status 1 at a position of the beam and (in *edge) the first position after it at which
// the status differs. The status changes only where a line starts or its visible part ends:
// within the visible lines at dot 640 (display disabled) and at the next line's start, except
// that the last visible line stays disabled through the blanking lines until the retrace; the
// retrace ends at the line after it, and the blanking after it at the next frame's start.
inline uint8_t display_status(BeamPosition at, BeamPosition* edge) {
  const int64_t line = at.in_frame / DISPLAY_DOTS_PER_LINE;
  const int64_t in_line = at.in_frame % DISPLAY_DOTS_PER_LINE;
  uint8_t s = 0;
  if (line >= DISPLAY_VISIBLE_LINES || in_line >= DISPLAY_VISIBLE_DOTS)
    s |= STATUS_DISPLAY_DISABLED;
  if (line >= DISPLAY_RETRACE_FIRST_LINE &&
      line < DISPLAY_RETRACE_FIRST_LINE + DISPLAY_RETRACE_LINES)
    s |= STATUS_VERTICAL_RETRACE;
  int64_t next;  // dot of the frame where the status next differs
  if (line < DISPLAY_VISIBLE_LINES - 1 ||
      (line == DISPLAY_VISIBLE_LINES - 1 && in_line < DISPLAY_VISIBLE_DOTS)) {
    next = in_line < DISPLAY_VISIBLE_DOTS ? line * DISPLAY_DOTS_PER_LINE + DISPLAY_VISIBLE_DOTS
                                          : (line + 1) * DISPLAY_DOTS_PER_LINE;
  } else if (line < DISPLAY_RETRACE_FIRST_LINE) {
    next = DISPLAY_RETRACE_DOT;
  } else if (line < DISPLAY_RETRACE_FIRST_LINE + DISPLAY_RETRACE_LINES) {
    next = DISPLAY_RETRACE_END_DOT;
  } else {
    next = DISPLAY_FRAME_DOTS;
  }
  edge->dot = at.dot - at.in_frame + next;
  edge->in_frame = next == DISPLAY_FRAME_DOTS ? 0 : next;
  return s;
}

// The first position after `at` where bit 3 (vertical retrace) changes: the retrace's start,
// or its end while it lasts.
inline BeamPosition display_next_retrace_edge(BeamPosition at) {
  const int64_t frame_dot = at.dot - at.in_frame;
  int64_t next;
  if (at.in_frame < DISPLAY_RETRACE_DOT)
    next = frame_dot + DISPLAY_RETRACE_DOT;
  else if (at.in_frame < DISPLAY_RETRACE_END_DOT)
    next = frame_dot + DISPLAY_RETRACE_END_DOT;
  else
    next = frame_dot + DISPLAY_FRAME_DOTS + DISPLAY_RETRACE_DOT;
  return BeamPosition{next, next % DISPLAY_FRAME_DOTS};
}

// Input Status 1 bits 0 and 3 at time t.
inline uint8_t display_status_at(int64_t t_ns) {
  BeamPosition edge;
  return display_status(display_beam_at(t_ns), &edge);
}

// Start of vertical retrace number k (counting from 0), and how many have started by t.
inline int64_t display_retrace_start_ns(int64_t k) {
  return display_time_of_dot(k * DISPLAY_FRAME_DOTS + DISPLAY_RETRACE_DOT);
}
inline int64_t display_retraces_started(int64_t t_ns) {
  if (t_ns < 0) return 0;
  const int64_t d = display_dots_at(t_ns);
  return d < DISPLAY_RETRACE_DOT ? 0 : (d - DISPLAY_RETRACE_DOT) / DISPLAY_FRAME_DOTS + 1;
}
