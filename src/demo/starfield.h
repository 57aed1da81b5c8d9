// The starfield behind the objects: 35 single-pixel stars in three speed classes that stream
// against the travel direction while the user travels, the fast class fastest, for a sense of
// motion with parallax. Made once at start-up, moved in frames with an arrow key held, drawn
// into the cleared page before any polygon.
#pragma once

const int STAR_COUNT = 35;

extern int star_x[STAR_COUNT];       // screen column 0..319
extern int star_y[STAR_COUNT];       // screen row 0..399
extern int star_speed[STAR_COUNT];   // speed class 1, 2 or 3
extern int star_colour[STAR_COUNT];  // palette index 16 * speed + 16: 32, 48 or 64

// For each star in turn, three numbers from the runtime's generator: x modulo 320, y modulo
// 400, speed class (modulo 3) + 1, and its colour from the class.
void stars_init();

// Moves every star one frame's step against the travel direction (forward non-zero) or with it:
// (frame_ticks * speed + 1) * 0.05 times travel_dir's x and y, truncated, x to the left and y
// down when going forward. The + 1 keeps the stars drifting in a frame without a tick.
// Coordinates wrap around the screen by a full modulo, so even a move of many screens leaves
// every star on it.
void stars_move(int forward);

// Plots every star into the draw page: its plane through the Map Mask, then one byte.
void stars_draw();
