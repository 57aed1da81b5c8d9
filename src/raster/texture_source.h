// Where the textured fill reads its texels: the texture (two 128 x 64 frames cut from the
// picture at start-up), the length of its rows and the bottom limit of a clipped column. The
// demo cuts the texture and sets texture_shift at start-up; render_display_list picks the frame
// of each textured triangle. Their values at load are those of the scene's parameter block.
#pragma once

#include "display/pcx.h"

extern Bitmap texture;         // frames 0 and 1; current_frame is the one drawn
extern int texture_shift;      // log2 of a texture row's length in texels (start-up sets 7)
extern float screen_height_f;  // bottom limit of the clipped textured span
