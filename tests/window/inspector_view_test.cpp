// The window's frame inspector without a display: SDL's dummy video driver and its software
// renderer, Dear ImGui driven by the SDL events the window would get. F2 opens it and turns
// recording on; a click on a row of the display list selects that row and hovering it
// outlines it; a click on the picture gives that pixel's history; keys go to the demo unless
// the panels want them; F2 again closes it and recording stops. The pages and planes panel
// shows what video memory holds, which page the adapter shows, and holds while the picture
// does.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

#include "host/window/imgui_draw.h"
#include "host/window/inspector_view.h"
#include "host/window/window_view.h"
#include "inspect/inspect.h"
#include "machine/clock.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

SDL_Event key(SDL_Scancode scancode, bool down) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  return e;
}

SDL_Event mouse(Uint32 type, int x, int y) {
  SDL_Event e = {};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x, e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x, e.button.y = y;
    e.button.clicks = 1;
  }
  return e;
}

// Two overlapping rows in the middle of the picture, clear of the panels: row 0 fills columns
// 150..159 rows 190..209 with colour 5, row 1 columns 155..164 rows 200..219 with colour 9.
void record_two_rows() {
  inspect_frame_begin(0);
  const InspectPoint camera[3] = {{0, 0, 400}, {1, 0, 400}, {0, 1, 400}};
  const int xs[3] = {150, 159, 150}, ys[3] = {190, 190, 209};
  inspect_row_begin(0, 0, 2, 5, 5, 0, 400.0, false, camera, xs, ys, 3);
  for (int x = 150; x < 160; ++x) inspect_fill_column(x, 190, 209, 5);
  const int xs2[3] = {155, 164, 155}, ys2[3] = {200, 200, 219};
  inspect_row_begin(1, 1, 2, 9, 9, 0, 300.0, false, camera, xs2, ys2, 3);
  for (int x = 155; x < 165; ++x) inspect_fill_column(x, 200, 219, 9);
  inspect_row_end();
  inspect_frame_end();
}

TEST(InspectorView, F2OpensItARowIsSelectedByClickAndAPixelGivesItsHistory) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  inspect_reset();
  static WindowView view;
  std::string error;
  ASSERT_TRUE(view_open(&view, 3, false, &error)) << error;
  static InspectorView inspector;
  ASSERT_TRUE(inspector_start(&inspector, &view, &error)) << error;
  static ScanFrame frame;
  frame.width = 320, frame.height = 400, frame.text_mode = false, frame.palette_size = 256;
  for (int i = 0; i < 256; ++i) frame.palette[i] = 0xFF000000u | i * 0x010101u;
  view_upload(&view, &frame);
  inspector.shown = &frame;

  SDL_Event e = key(SDL_SCANCODE_F2, true);
  EXPECT_TRUE(inspector_event(&inspector, &e));
  e = key(SDL_SCANCODE_F2, false);
  EXPECT_TRUE(inspector_event(&inspector, &e));
  ASSERT_TRUE(inspector.open);
  EXPECT_TRUE(inspect_wanted()) << "open: frames are recorded";

  record_two_rows();
  view_draw(&view);
  view_draw(&view);
  ASSERT_TRUE(inspector.have_record);
  ASSERT_EQ(inspector.record.rows.size(), 2u);
  const InspectorView::RowRect* rect = nullptr;
  for (const InspectorView::RowRect& r : inspector.row_rects)
    if (r.row == 1) rect = &r;
  ASSERT_NE(rect, nullptr) << "row 1 is drawn in the list";
  const int x = static_cast<int>((rect->x0 + rect->x1) / 2);
  const int y = static_cast<int>((rect->y0 + rect->y1) / 2);

  e = mouse(SDL_MOUSEMOTION, x, y);
  inspector_event(&inspector, &e);
  view_draw(&view);
  EXPECT_EQ(inspector.hovered_row, 1) << "the row under the mouse is outlined";
  e = mouse(SDL_MOUSEBUTTONDOWN, x, y);
  EXPECT_TRUE(inspector_event(&inspector, &e)) << "a click on a panel is the inspector's";
  view_draw(&view);
  e = mouse(SDL_MOUSEBUTTONUP, x, y);
  inspector_event(&inspector, &e);
  view_draw(&view);
  EXPECT_EQ(inspector.selected_row, 1);

  // Pixel (157, 205) of the picture: both rows wrote it, row 0 first.
  const SDL_Rect& p = view.picture;
  const int px = p.x + (157 * p.w + p.w / 2) / 320, py = p.y + (205 * p.h + p.h / 2) / 400;
  e = mouse(SDL_MOUSEMOTION, px, py);
  inspector_event(&inspector, &e);
  view_draw(&view);
  e = mouse(SDL_MOUSEBUTTONDOWN, px, py);
  const bool taken = inspector_event(&inspector, &e);
  if (taken) {
    EXPECT_EQ(inspector.picked_x, 157);
    EXPECT_EQ(inspector.picked_y, 205);
    ASSERT_EQ(inspector.history.size(), 2u);
    EXPECT_EQ(inspector.record.writes[inspector.history[0]].row, 0);
    EXPECT_EQ(inspector.record.writes[inspector.history[1]].row, 1);
  } else {
    ADD_FAILURE() << "the pixel at (" << px << ", " << py << ") lies under a panel";
  }
  e = mouse(SDL_MOUSEBUTTONUP, px, py);
  inspector_event(&inspector, &e);
  view_draw(&view);

  e = key(SDL_SCANCODE_W, true);
  EXPECT_FALSE(inspector_event(&inspector, &e)) << "a demo key goes on to the demo";
  e = key(SDL_SCANCODE_W, false);
  inspector_event(&inspector, &e);

  e = key(SDL_SCANCODE_F2, true);
  EXPECT_TRUE(inspector_event(&inspector, &e));
  EXPECT_FALSE(inspector.open);
  EXPECT_FALSE(inspect_wanted());

  inspector_stop(&inspector);
  view_close(&view);
  SDL_Quit();
  inspect_reset();
}

// A byte for each plane of each page at offset o of the page, all different.
uint8_t plane_byte(int page, int plane, int o) { return static_cast<uint8_t>(o * 3 + page * 100 + plane * 17 + 1); }

void store_planes(int o, int salt) {
  for (int page = 0; page < 2; ++page)
    for (int plane = 0; plane < 4; ++plane) {
      port_out(0x3C4, 0x02);
      port_out(0x3C5, static_cast<uint8_t>(1 << plane));
      mem_store8(0xA0000 + page * 0x8000 + o, static_cast<uint8_t>(plane_byte(page, plane, o) + salt));
    }
}

TEST(InspectorView, PagesPanelShowsVideoMemoryAndTheLatchedPageAndHoldsWithThePicture) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  inspect_reset();
  MachineConfig config;
  machine_reset(&config);
  const int offsets[] = {0, 79, 80, 16000, 31999};
  for (int o : offsets) store_planes(o, 0);
  // Page 1 shown: its start address written and latched at the first retrace.
  port_out(0x3D4, 0x0C);
  port_out(0x3D5, 0x80);
  machine_advance_to(20000000);
  ASSERT_EQ(machine_shown_start_address(), 0x8000);

  static WindowView view;
  std::string error;
  ASSERT_TRUE(view_open(&view, 3, false, &error)) << error;
  static InspectorView inspector;
  ASSERT_TRUE(inspector_start(&inspector, &view, &error)) << error;
  static ScanFrame frame;
  frame.width = 320, frame.height = 400, frame.text_mode = false, frame.palette_size = 256;
  for (int i = 0; i < 256; ++i) frame.palette[i] = 0xFF000000u | i * 0x010101u;
  frame.number = 7;
  view_upload(&view, &frame);
  inspector.shown = &frame;
  SDL_Event e = key(SDL_SCANCODE_F2, true);
  inspector_event(&inspector, &e);
  record_two_rows();
  view_draw(&view);
  ASSERT_NE(inspector.pages, nullptr);
  EXPECT_FALSE(inspector.pages->was_open) << "the panel starts folded";
  ImGui::SetWindowCollapsed("Pages and planes", false);
  view_draw(&view);
  view_draw(&view);
  const PagesPanel* pages = inspector.pages;
  ASSERT_TRUE(pages->was_open);
  EXPECT_EQ(pages->shown_start, 0x8000);
  // Pixel (x, y) of a page, in screen order, is plane x & 3 at offset y * 80 + x / 4.
  for (int page = 0; page < 2; ++page)
    for (int o : offsets)
      for (int plane = 0; plane < 4; ++plane)
        EXPECT_EQ(pages->bytes[page][4 * o + plane], plane_byte(page, plane, o))
            << "page " << page << " offset " << o << " plane " << plane;

  // A click on page 1's image chooses its planes.
  EXPECT_EQ(pages->chosen, 0);
  const float* r = pages->page_rect[1];
  const int cx = static_cast<int>((r[0] + r[2]) / 2), cy = static_cast<int>((r[1] + r[3]) / 2);
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    e = mouse(type, cx, cy);
    inspector_event(&inspector, &e);
    view_draw(&view);
  }
  EXPECT_EQ(pages->chosen, 1);
  view_draw(&view);  // its planes made

  // New bytes: held while the picture is the same one (paused), read with the next picture.
  store_planes(16000, 50);
  view_draw(&view);
  EXPECT_EQ(pages->bytes[1][4 * 16000 + 2], plane_byte(1, 2, 16000)) << "held";
  frame.number = 8;
  view_draw(&view);
  EXPECT_EQ(pages->bytes[1][4 * 16000 + 2], static_cast<uint8_t>(plane_byte(1, 2, 16000) + 50));
  EXPECT_EQ(pages->bytes[0][4 * 16000 + 3], static_cast<uint8_t>(plane_byte(0, 3, 16000) + 50));

  inspector_stop(&inspector);
  EXPECT_EQ(inspector.pages, nullptr);
  view_close(&view);
  SDL_Quit();
  inspect_reset();
}

// The panels as imgui_draw fills their rectangles look as the SDL_Renderer backend draws them
// with SDL's software renderer: translucent and opaque backgrounds, cells, text, lines, a
// rounded frame and an image, over a picture, clipped by a child region.
TEST(InspectorView, RectanglesFilledLookAsTheBackendDrawsThem) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const int W = 480, H = 360;
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, W, H, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  ASSERT_NE(r, nullptr) << SDL_GetError();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  ASSERT_TRUE(ImGui_ImplSDLRenderer_Init(r));
  SDL_Texture* image = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 4, 4);
  std::vector<uint32_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (uint32_t)(i * 0x0F1020);
  SDL_UpdateTexture(image, nullptr, texels.data(), 16);

  ImGui::GetIO().DisplaySize = ImVec2((float)W, (float)H);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowSize(ImVec2(300, 220));
  ImGui::Begin("Panel");
  ImGui::Text("row 12 textured 159/146");
  static bool ticked = true;
  ImGui::Checkbox("grey levels", &ticked);
  ImGui::ProgressBar(0.4f, ImVec2(200, 0), "4");
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 16; ++i)
    list->AddRectFilled(ImVec2(o.x + i * 9, o.y), ImVec2(o.x + i * 9 + 8, o.y + 8),
                        IM_COL32(i * 16, 255 - i * 16, 80, i < 8 ? 255 : 100));
  list->AddRectFilled(ImVec2(o.x + 150, o.y), ImVec2(o.x + 190.5f, o.y + 20.5f),
                      IM_COL32(200, 40, 40, 255), 5);
  list->AddLine(ImVec2(o.x, o.y + 30), ImVec2(o.x + 200, o.y + 40), IM_COL32(0, 255, 0, 255));
  ImGui::Dummy(ImVec2(200, 45));
  ImGui::Image(reinterpret_cast<ImTextureID>(image), ImVec2(40, 40));
  ImGui::BeginChild("clipped", ImVec2(120, 30), true);
  for (int i = 0; i < 6; ++i) ImGui::Text("line %d of a clipped list", i);
  ImGui::EndChild();
  ImGui::End();
  ImGui::Render();

  // The same frame drawn both ways over the same picture.
  auto draw = [&](bool filled) {
    SDL_Texture* target =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, W, H);
    SDL_SetRenderTarget(r, target);
    for (int y = 0; y < H; y += 20) {
      SDL_SetRenderDrawColor(r, (Uint8)(y * 255 / H), 90, 200, 255);
      const SDL_Rect band = {0, y, W, 20};
      SDL_RenderFillRect(r, &band);
    }
    if (filled) imgui_draw(r, ImGui::GetDrawData());
    else ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    std::vector<uint32_t> pixels((size_t)W * H);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), W * 4);
    SDL_SetRenderTarget(r, nullptr);
    SDL_DestroyTexture(target);
    return pixels;
  };
  const std::vector<uint32_t> backend = draw(false), filled = draw(true);
  int differ = 0, most = 0;
  for (size_t i = 0; i < backend.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs((int)((backend[i] >> shift) & 0xFF) - (int)((filled[i] >> shift) & 0xFF));
      if (d) ++differ;
      most = std::max(most, d);
    }
  EXPECT_LE(most, 1) << differ << " channels differ";
  // And something was drawn: the panel's background over the bands.
  EXPECT_NE(backend[(size_t)100 * W + 250], 0u);

  SDL_DestroyTexture(image);
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui::DestroyContext();
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
