// The inspector's pages and planes (pages_panel.h).
#include "host/window/pages_panel.h"

#include <imgui.h>

#include <cstdio>

#include "machine/machine.h"

namespace {

const int PAGE_WIDTH = 320, PAGE_HEIGHT = 400, PLANE_WIDTH = 80;

// Video memory again, and the textures from it.
void remake(PagesPanel* p, const uint32_t* palette) {
  for (int page = 0; page < 2; ++page) {
    machine_read_planes(PAGE_START[page], p->bytes[page], PAGE_OFFSETS);
    const uint8_t* b = p->bytes[page];
    for (int i = 0; i < 4 * PAGE_OFFSETS; ++i) p->pixels[i] = palette[b[i]] | 0xFF000000u;
    SDL_UpdateTexture(p->page_texture[page], nullptr, p->pixels, PAGE_WIDTH * 4);
  }
  const uint8_t* b = p->bytes[p->chosen];
  for (int plane = 0; plane < 4; ++plane) {
    for (int i = 0; i < PAGE_OFFSETS; ++i) {
      const uint8_t v = b[4 * i + plane];
      p->pixels[i] = p->greyscale ? 0xFF000000u | v * 0x010101u : palette[v] | 0xFF000000u;
    }
    SDL_UpdateTexture(p->plane_texture[plane], nullptr, p->pixels, PLANE_WIDTH * 4);
  }
  p->shown_start = machine_shown_start_address();
  p->made_chosen = p->chosen;
  p->made_greyscale = p->greyscale;
}

int shown_page(uint16_t start) {
  for (int page = 0; page < 2; ++page)
    if (start == PAGE_START[page]) return page;
  return -1;
}

// A tooltip for the pixel under the mouse on an image of `columns` x 400 cells at `at`, drawn
// `size` large: its place, its plane and offset, and its colour number. `plane` is -1 for a
// page (pixel x is plane x & 3) or the plane of a plane image (cell x is offset x of the row).
void hover_tip(const PagesPanel* p, int page, int plane, const ImVec2& at, const ImVec2& size,
               int columns) {
  if (!ImGui::IsItemHovered()) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  int cx = static_cast<int>((m.x - at.x) * columns / size.x);
  int cy = static_cast<int>((m.y - at.y) * PAGE_HEIGHT / size.y);
  cx = cx < 0 ? 0 : cx >= columns ? columns - 1 : cx;
  cy = cy < 0 ? 0 : cy >= PAGE_HEIGHT ? PAGE_HEIGHT - 1 : cy;
  const int x = plane < 0 ? cx : 4 * cx + plane;
  const int offset = PAGE_START[page] + cy * PLANE_WIDTH + x / 4;
  ImGui::SetTooltip("page %d pixel (%d, %d)\nplane %d, offset 0x%04X\ncolour %d", page, x, cy,
                    x & 3, offset, p->bytes[page][cy * PAGE_WIDTH + x]);
}

}  // namespace

bool pages_panel_start(PagesPanel* p, SDL_Renderer* renderer) {
  for (SDL_Texture*& t : p->page_texture)
    t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                          PAGE_WIDTH, PAGE_HEIGHT);
  for (SDL_Texture*& t : p->plane_texture)
    t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                          PLANE_WIDTH, PAGE_HEIGHT);
  // Opaque images: copied, not blended, by SDL's software renderer.
  for (SDL_Texture* t : p->page_texture)
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  for (SDL_Texture* t : p->plane_texture)
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  p->read_for = ~0ull;
  for (SDL_Texture* t : p->page_texture)
    if (!t) return false;
  for (SDL_Texture* t : p->plane_texture)
    if (!t) return false;
  return true;
}

void pages_panel_stop(PagesPanel* p) {
  for (SDL_Texture*& t : p->page_texture) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
  for (SDL_Texture*& t : p->plane_texture) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
}

void pages_panel_draw(PagesPanel* p, const uint32_t* palette, uint64_t picture) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // On the right, its title just below that of the ports panel, as tall as the window.
  const float top = 36, height = display.y - top - 8;
  ImGui::SetNextWindowPos(ImVec2(display.x - 428, top), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(420, height < 360 ? 360 : height), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
  p->was_open = ImGui::Begin("Pages and planes");
  if (!p->was_open) {
    ImGui::End();
    p->read_for = ~0ull;  // read afresh when it opens again
    return;
  }
  if (picture != p->read_for || p->chosen != p->made_chosen || p->greyscale != p->made_greyscale) {
    remake(p, palette);
    p->read_for = picture;
  }
  const int shown = shown_page(p->shown_start);
  if (shown >= 0)
    ImGui::Text("start address 0x%04X: page %d shown, page %d drawn", p->shown_start, shown,
                1 - shown);
  else
    ImGui::Text("start address 0x%04X: neither page shown", p->shown_start);

  // The pages side by side at the picture's 4:3 shape; the shown one framed.
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  float w = (ImGui::GetContentRegionAvail().x - gap) / 2;
  w = w < 80 ? 80 : w;
  const ImVec2 page_size(w, w * 0.75f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (int page = 0; page < 2; ++page) {
    if (page) ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::Text("page %d (0x%04X)%s", page, PAGE_START[page],
                page == shown ? ": shown" : shown >= 0 ? ": drawn" : "");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(page);
    if (ImGui::ImageButton(reinterpret_cast<ImTextureID>(p->page_texture[page]), page_size,
                           ImVec2(0, 0), ImVec2(1, 1), 0))
      p->chosen = page;
    const float rect[4] = {at.x, at.y, at.x + page_size.x, at.y + page_size.y};
    for (int k = 0; k < 4; ++k) p->page_rect[page][k] = rect[k];
    hover_tip(p, page, -1, at, page_size, PAGE_WIDTH);
    ImGui::PopID();
    if (page == shown)
      list->AddRect(ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + w + 2, at.y + page_size.y + 2),
                    IM_COL32(255, 220, 0, 255), 0, 0, 2);
    if (page == p->chosen)
      list->AddRect(ImVec2(at.x, at.y), ImVec2(at.x + w, at.y + page_size.y),
                    IM_COL32(80, 200, 255, 255));
    ImGui::EndGroup();
  }
  ImGui::TextUnformatted("planes of");
  ImGui::SameLine();
  ImGui::RadioButton("page 0", &p->chosen, 0);
  ImGui::SameLine();
  ImGui::RadioButton("page 1", &p->chosen, 1);
  ImGui::SameLine();
  ImGui::Checkbox("grey levels", &p->greyscale);

  // Its four planes beside each other, each a quarter as wide as a page at its shape (a
  // third as wide as tall), as large as the panel leaves room for: plane p holds pixels
  // x = p, p + 4, p + 8, ... of every row.
  ImGui::TextUnformatted("plane p: the pixels x = p, p+4, p+8, ... of each row");
  const ImVec2 room = ImGui::GetContentRegionAvail();
  float pw = (room.x - 3 * gap) / 4;
  const float fit = (room.y - ImGui::GetTextLineHeightWithSpacing() - 4) / 3;
  pw = fit < pw ? fit : pw;
  pw = pw < 24 ? 24 : pw;
  const ImVec2 plane_size(pw, 3 * pw);
  for (int plane = 0; plane < 4; ++plane) {
    if (plane) ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::Text("plane %d", plane);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Image(reinterpret_cast<ImTextureID>(p->plane_texture[plane]), plane_size);
    hover_tip(p, p->made_chosen, plane, at, plane_size, PLANE_WIDTH);
    ImGui::EndGroup();
  }
  ImGui::End();
}
