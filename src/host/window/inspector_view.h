// The window's frame inspector (F2), drawn with Dear ImGui over the picture: the display list
// (hovering a row outlines its polygon, a scrubber shows the frame drawn up to a row), the
// pixel history of a clicked pixel with the painter's artefacts marked, the overlays
// (overdraw, outlines, draw order), the port accesses of the frame against the beam, the
// stage times, the palette and the shade table, and the selected polygon's corners through
// the stages with its column spans. It reads the inspector's model (inspect/inspect.h), which
// records frames only while the inspector is open. Runs on the window's thread only.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "machine/machine.h"

struct WindowView;

struct InspectorView {
  bool ready = false;  // ImGui and its two backends are set up
  bool open = false;   // shown (F2), and frames are recorded
  WindowView* view = nullptr;
  InspectFrame record;  // the frame shown in the panels
  bool have_record = false;
  const ScanFrame* shown = nullptr;  // the picture on the screen (its palette and numbers)

  int hovered_row = -1;   // the list row under the mouse this frame (outlined)
  int selected_row = -1;  // the list row clicked (its corners and spans shown)
  int scrub = -1;         // the picture shows rows 0..scrub-1 only; -1: the whole frame
  int overlay = 0;        // an OverlayKind
  int picked_x = -1, picked_y = -1;  // the pixel clicked on the picture
  std::vector<int> history;          // its writes, indices into record.writes

  // Where the list's rows were drawn in the last frame, in window pixels (for tests).
  struct RowRect {
    int row;
    float x0, y0, x1, y1;
  };
  std::vector<RowRect> row_rects;
  bool wants_keyboard = false;  // ImGui took the keyboard last frame: no key reaches the demo
  // The mouse as the window's events tell it (ImGui is given this, not SDL's global state,
  // so that it follows the events it is sent): position, held, pressed since the last frame.
  int mouse_x = -1, mouse_y = -1;
  bool mouse_held = false, mouse_pressed = false;

  ScanFrame* work = nullptr;  // the picture remade for the scrubber and the overlays
  SDL_Texture* picture = nullptr;
  SDL_Texture* shades = nullptr;
  uint64_t shades_frame = ~0ull;  // the record whose shade table `shades` shows

  // How the window kept up while the inspector was open: pictures drawn, and the time open.
  uint64_t draws = 0;
  double open_seconds = 0;
  uint64_t opened_at = 0;  // SDL_GetPerformanceCounter when last opened
};

// Sets up ImGui for the view's window and renderer; false with *error. The inspector starts
// closed.
bool inspector_start(InspectorView* inspector, WindowView* view, std::string* error);
// Closes it; when it was ever open, says on stderr how many pictures a second the window drew
// while it was.
void inspector_stop(InspectorView* inspector);

// Opens or closes it: while open the machine's port accesses and clock go to the model and
// every frame is recorded.
void inspector_set_open(InspectorView* inspector, bool open);

// One event. F2 opens and closes the inspector; while it is open ImGui sees every event, and
// a click on the picture (outside the panels) picks a pixel. True when the event is the
// inspector's alone: a key ImGui wants, F2 itself, a mouse event over a panel.
bool inspector_event(InspectorView* inspector, const SDL_Event* event);

// Draws the panels (when open) over the picture: WindowView's draw_over hook, with the
// inspector as its context. Takes the newest record while the machine runs.
void inspector_draw(void* inspector);
