// The inspector's Dear ImGui frame drawn with an SDL renderer: what the SDL_Renderer backend
// does, except that plain filled rectangles (panel and frame backgrounds, cells, bars) are
// filled as rectangles rather than drawn as textured triangles. SDL's software renderer would
// otherwise copy the font's white texel over every pixel of them with colour modulation and
// blending, the inspector's largest cost; a rectangle fill is a plain fill where the colour is
// opaque and a simple blend where not, with the same result.
#pragma once

#include <SDL.h>
#include <imgui.h>

void imgui_draw(SDL_Renderer* renderer, ImDrawData* data);

// Exposed for tests: true when the two triangles from index i of a draw command's indices
// make an axis-aligned rectangle of one colour sampling only the white texel at `white`,
// with its corners in *rect.
bool imgui_solid_rect(const ImDrawVert* vertices, const ImDrawIdx* indices, ImVec2 white,
                      SDL_FRect* rect, SDL_Color* colour);
