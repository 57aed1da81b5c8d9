// The inspector's Dear ImGui frame drawn with an SDL renderer (see imgui_draw.h).
#include "host/window/imgui_draw.h"

#include <cstring>

// Replays ImGui's draw lists through an SDL renderer. Each command sets its clip rectangle, then
// its indices are scanned for pairs of triangles that form an upright rectangle of one colour
// without texture. Those are drawn as SDL fills, and the triangles between them go out as raw
// geometry, in the original order. The renderer's viewport, clip, blend mode and draw colour are
// saved before and put back afterwards. The rectangle test reads six indices, so the caller must
// have that many left.
bool imgui_solid_rect(const ImDrawVert* vertices, const ImDrawIdx* indices, ImVec2 white,
                      SDL_FRect* rect, SDL_Color* colour) {
  // ImGui's rectangle: corners a, b, c, d clockwise from the top left as triangles a b c and
  // a c d.
  if (indices[3] != indices[0] || indices[4] != indices[2]) return false;
  const ImDrawVert* v[4] = {&vertices[indices[0]], &vertices[indices[1]], &vertices[indices[2]],
                            &vertices[indices[5]]};
  for (const ImDrawVert* p : v)
    if (p->uv.x != white.x || p->uv.y != white.y || p->col != v[0]->col) return false;
  if (v[0]->pos.y != v[1]->pos.y || v[1]->pos.x != v[2]->pos.x || v[2]->pos.y != v[3]->pos.y ||
      v[3]->pos.x != v[0]->pos.x || v[2]->pos.x <= v[0]->pos.x || v[2]->pos.y <= v[0]->pos.y)
    return false;
  *rect = SDL_FRect{v[0]->pos.x, v[0]->pos.y, v[2]->pos.x - v[0]->pos.x, v[2]->pos.y - v[0]->pos.y};
  memcpy(colour, &v[0]->col, 4);  // R, G, B, A in memory order, as SDL_Color
  return true;
}

namespace {

void draw_triangles(SDL_Renderer* renderer, SDL_Texture* texture, const ImDrawVert* vertices,
                    int vertex_count, const ImDrawIdx* indices, int count) {
  // Runs are empty when two rectangles follow each other or one ends the command.
  if (count <= 0) return;
  // Position, colour and texture coordinates are interleaved in ImDrawVert, so each pointer starts
  // at its field and steps by the whole vertex.
  const char* base = reinterpret_cast<const char*>(vertices);
  SDL_RenderGeometryRaw(
      renderer, texture, reinterpret_cast<const float*>(base + IM_OFFSETOF(ImDrawVert, pos)),
      (int)sizeof(ImDrawVert),
      reinterpret_cast<const SDL_Color*>(base + IM_OFFSETOF(ImDrawVert, col)),
      (int)sizeof(ImDrawVert),
      reinterpret_cast<const float*>(base + IM_OFFSETOF(ImDrawVert, uv)),
      (int)sizeof(ImDrawVert), vertex_count, indices, count, sizeof(ImDrawIdx));
}

}  // namespace

void imgui_draw(SDL_Renderer* renderer, ImDrawData* data) {
  // Coordinates as the backend takes them: scaled to the output unless SDL scales already.
  float rsx = 1.0f, rsy = 1.0f;
  SDL_RenderGetScale(renderer, &rsx, &rsy);
  const ImVec2 scale(rsx == 1.0f ? data->FramebufferScale.x : 1.0f,
                     rsy == 1.0f ? data->FramebufferScale.y : 1.0f);
  const int fb_w = (int)(data->DisplaySize.x * scale.x), fb_h = (int)(data->DisplaySize.y * scale.y);
  // Nothing to draw on, as with a minimised window; this returns before any renderer state is
  // changed.
  if (fb_w <= 0 || fb_h <= 0) return;
  const bool scaled = scale.x != 1.0f || scale.y != 1.0f;
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;

  SDL_Rect old_viewport, old_clip;
  // Kept apart from the rectangle because handing SDL an empty rectangle would clip everything,
  // while null turns clipping off.
  const bool old_clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
  SDL_RenderGetViewport(renderer, &old_viewport);
  SDL_RenderGetClipRect(renderer, &old_clip);
  SDL_BlendMode old_blend;
  SDL_GetRenderDrawBlendMode(renderer, &old_blend);
  Uint8 old_r, old_g, old_b, old_a;
  SDL_GetRenderDrawColor(renderer, &old_r, &old_g, &old_b, &old_a);
  SDL_RenderSetViewport(renderer, nullptr);
  SDL_RenderSetClipRect(renderer, nullptr);

  const ImVec2 off = data->DisplayPos;
  for (int n = 0; n < data->CmdListsCount; n++) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        // ImDrawCallback_ResetRenderState is a marker value and not a function, so it must not be
        // called.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      // Clip rectangles come in ImGui's display coordinates: x 110 with a display origin of 100
      // and a scale of 2 becomes 20.
      ImVec2 lo((cmd.ClipRect.x - off.x) * scale.x, (cmd.ClipRect.y - off.y) * scale.y);
      ImVec2 hi((cmd.ClipRect.z - off.x) * scale.x, (cmd.ClipRect.w - off.y) * scale.y);
      if (lo.x < 0) lo.x = 0;
      if (lo.y < 0) lo.y = 0;
      if (hi.x > fb_w) hi.x = (float)fb_w;
      if (hi.y > fb_h) hi.y = (float)fb_h;
      // Nothing of this command is visible once its clip is cut to the output.
      if (hi.x <= lo.x || hi.y <= lo.y) continue;
      const SDL_Rect clip = {(int)lo.x, (int)lo.y, (int)(hi.x - lo.x), (int)(hi.y - lo.y)};
      SDL_RenderSetClipRect(renderer, &clip);

      SDL_Texture* texture = static_cast<SDL_Texture*>(cmd.GetTexID());
      const ImDrawVert* vertices = list->VtxBuffer.Data + cmd.VtxOffset;
      // Indices count from the command's own vertex offset, so the vertices before it are taken
      // off: 1000 with an offset of 400 leave 600.
      const int vertex_count = list->VtxBuffer.Size - (int)cmd.VtxOffset;
      const ImDrawIdx* indices = list->IdxBuffer.Data + cmd.IdxOffset;
      const int count = (int)cmd.ElemCount;
      // Runs of other triangles go to SDL as they are, in order; each rectangle between them
      // is filled. (With a framebuffer scale, everything goes as triangles.)
      int run = 0;
      // Steps by whole triangles, and a rectangle needs six indices, so a shorter rest is left to
      // the final draw.
      for (int i = 0; !scaled && i + 6 <= count; i += 3) {
        SDL_FRect rect;
        SDL_Color c;
        if (!imgui_solid_rect(vertices, indices + i, white, &rect, &c)) continue;
        // The waiting triangles must go out before the fill, or they would cover what ImGui placed
        // above them.
        draw_triangles(renderer, texture, vertices, vertex_count, indices + run, i - run);
        // An opaque colour replaces what is under it, so blending is needed only below 255.
        SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &rect);
        // Together with the loop's own step this passes six indices. A rectangle at 3 sends
        // triangles 0 to 2, sets run to 9 and goes on at 9.
        i += 3;
        run = i + 3;
      }
      // Sends what follows the last rectangle, or the whole command when none was found or a scale
      // is in use.
      draw_triangles(renderer, texture, vertices, vertex_count, indices + run, count - run);
    }
  }

  SDL_RenderSetViewport(renderer, &old_viewport);
  SDL_RenderSetClipRect(renderer, old_clipped ? &old_clip : nullptr);
  SDL_SetRenderDrawBlendMode(renderer, old_blend);
  SDL_SetRenderDrawColor(renderer, old_r, old_g, old_b, old_a);
}
