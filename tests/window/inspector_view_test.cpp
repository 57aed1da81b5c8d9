// The window's frame inspector without a display: SDL's dummy video driver and its software
// renderer, Dear ImGui driven by the SDL events the window would get. F2 opens it and turns
// recording on; a click on a row of the display list selects that row and hovering it
// outlines it; a click on the picture gives that pixel's history; keys go to the demo unless
// the panels want them; F2 again closes it and recording stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/window/inspector_view.h"
#include "host/window/window_view.h"
#include "inspect/inspect.h"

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

}  // namespace
