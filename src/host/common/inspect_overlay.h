// Overlays of the frame inspector drawn over a graphics-mode picture by the hosts (never into
// video memory): the overdraw heat map, the outlines of rejected and near-crossing polygons,
// and the draw-order numbers on the faces. The colour numbers, the palette and the RGBA of
// the frame are changed together, so that a PNG and a GIF of it show the same.
#pragma once

#include "inspect/inspect.h"
#include "machine/machine.h"

enum OverlayKind { OVERLAY_NONE, OVERLAY_OVERDRAW, OVERLAY_OUTLINES, OVERLAY_ORDER };

// "overdraw", "outlines", "order" (and "none"); false for any other name.
bool parse_overlay(const char* name, OverlayKind* kind);

// The heat map's colour for a pixel written `count` times, at the picture's luminance
// (0..255) under it: grey where nothing was drawn, then blue, green, yellow, orange and red
// for 1 to 5 writes, magenta for 6, and on towards white up to 15.
uint32_t overdraw_colour(int count, int luminance);

// Draws the overlay over a 320x400 graphics-mode frame; a text-mode frame is left alone.
//   overdraw: every pixel becomes overdraw_colour of its write count (a new palette of 16
//     heat levels at 16 luminances);
//   outlines: each listed polygon's edges in green, those that cross the near plane in cyan,
//     back faces in red and polygons dropped by the view volume in yellow, over the picture;
//   order: each row's number (its place in the painter's order) on the face it shows, in
//     white with a black edge, for the rows that still show a pixel.
// Outline and number colours take palette entries the picture does not use (the nearest
// colour when it uses all 256).
void draw_overlay(ScanFrame* frame, const InspectFrame* record, OverlayKind kind);
