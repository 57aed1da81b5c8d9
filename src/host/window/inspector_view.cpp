// The window's frame inspector (inspector_view.h). Dear ImGui from Debian (libimgui-dev) with
// its SDL2 platform backend and SDL_Renderer backend, both compiled in from the package's
// example sources.
#include "host/window/inspector_view.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <cstring>

#include "host/common/inspect_overlay.h"
#include "host/window/imgui_draw.h"
#include "host/window/window_view.h"

namespace {

// The machine calls this for port accesses while the inspector is open; inspector_set_open
// installs and removes it. It passes the access on to the recorder with its time and beam
// position, which timeline_panel later plots. The context pointer is unused, hence null at
// registration.
void on_port_access(const PortAccess* a, void*) {
  inspect_port_access(a->port, a->value, a->write, a->time_ns, a->scanline, a->dot);
}

// Indexed by a row's render mode, so the order matters; the upper bound 6 in mode_name must move
// with the number of entries.
const char* const MODE_NAMES[] = {"vertices", "wireframe", "constant", "flat",
                                  "mode 4",   "textured",  "tex+shade"};
const char* mode_name(int mode) { return mode >= 0 && mode <= 6 ? MODE_NAMES[mode] : "?"; }

// Palette entries hold red in the low byte, then green, then blue. The top byte is ignored and
// alpha forced to 255: 0x00332211 gives red 0x11, green 0x22, blue 0x33, opaque.
ImU32 colour_of(uint32_t rgba) {
  return IM_COL32(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, 255);
}

// A screen pixel's centre in window coordinates.
ImVec2 to_window(const SDL_Rect& picture, double x, double y) {
  // The half step lands on the middle of the scaled pixel: with the picture at x 10 and three
  // window pixels to a screen pixel, screen x 2 gives 10 + 2.5 * 3 = 17.5. Multiplying before
  // dividing in double keeps fractions when the scale is not whole.
  return ImVec2(static_cast<float>(picture.x + (x + 0.5) * picture.w / INSPECT_WIDTH),
                static_cast<float>(picture.y + (y + 0.5) * picture.h / INSPECT_HEIGHT));
}

void outline_polygon(ImDrawList* list, const SDL_Rect& picture, const InspectCorners& c,
                     ImU32 colour, float thickness) {
  ImVec2 points[4];
  // Held to 1..4 because points and the corner arrays are read up to n: a count of 6 draws four
  // corners, and a count of 0 still reads corner 0.
  const int n = c.vertex_count < 1 ? 1 : c.vertex_count > 4 ? 4 : c.vertex_count;
  for (int k = 0; k < n; ++k) {
    // Corners far off the screen are held near it, so the lines keep their direction.
    double x = c.screen_x[k], y = c.screen_y[k];
    x = x < -4000 ? -4000 : x > 4000 ? 4000 : x;
    y = y < -4000 ? -4000 : y > 4000 ? 4000 : y;
    points[k] = to_window(picture, x, y);
  }
  // The closed flag joins the last corner back to the first, so the first is not repeated in
  // points.
  list->AddPolyline(points, n, colour, ImDrawFlags_Closed, thickness);
}

// The picture as the scrubber and the overlay want it, into inspector->picture.
void remake_picture(InspectorView* in) {
  // The shown frame is const and stays untouched; all changes go to the work frame. The steps
  // build on each other: palette, colour indices, RGBA from both, overlay on top, then the upload
  // to the texture.
  const ScanFrame* shown = in->shown;
  ScanFrame* w = in->work;
  w->width = INSPECT_WIDTH;
  w->height = INSPECT_HEIGHT;
  w->text_mode = false;
  w->number = shown->number;
  w->palette_size = shown->palette_size;
  memcpy(w->palette, shown->palette, sizeof w->palette);
  const int pixels = INSPECT_WIDTH * INSPECT_HEIGHT;
  // Scrubbing starts from colour 0 everywhere and replays the recorded writes in order, so a later
  // write to a pixel replaces an earlier one. At scrub 3 the writes of rows 0, 1 and 2 are kept; a
  // write with a negative row passes at every position. Coordinates are checked because they index
  // the buffer directly.
  if (in->scrub >= 0) {
    memset(w->index, 0, pixels);
    for (const InspectWrite& write : in->record.writes)
      if (write.row < in->scrub && write.x >= 0 && write.y >= 0 && write.x < INSPECT_WIDTH &&
          write.y < INSPECT_HEIGHT)
        w->index[write.y * INSPECT_WIDTH + write.x] = write.colour;
  } else {
    memcpy(w->index, shown->index, pixels);
  }
  // Must follow the index step, since it turns indices into colours. Bytes are stored red, green,
  // blue, alpha.
  for (int i = 0; i < pixels; ++i) {
    const uint32_t c = w->palette[w->index[i]];
    uint8_t* p = &w->rgba[i * 4];
    p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF, p[3] = 255;
  }
  // The overdraw of the rows drawn so far.
  InspectFrame partial;
  // By default the overlay works on the whole record. Only overdraw while scrubbing gets the
  // cut-down copy, which holds nothing but writes, so that rows not yet drawn are not counted. The
  // copy is declared outside the branch because draw_overlay still reads it through this pointer.
  const InspectFrame* record = &in->record;
  if (in->scrub >= 0 && in->overlay == OVERLAY_OVERDRAW) {
    for (const InspectWrite& write : in->record.writes)
      if (write.row < in->scrub) partial.writes.push_back(write);
    record = &partial;
  }
  draw_overlay(w, record, static_cast<OverlayKind>(in->overlay));
  SDL_UpdateTexture(in->picture, nullptr, w->rgba, INSPECT_WIDTH * 4);
}

void take_record(InspectorView* in) {
  // The hold applies only once there is a record, so an inspector opened while the machine is
  // paused can still pick up a first one.
  if (in->have_record && machine_paused()) return;  // hold the frame while paused
  if (inspect_latest(&in->record)) in->have_record = true;
  // Rows are kept by index, and a new record may have fewer. With 40 rows a selection of 40 is
  // dropped, while a scrub of 40 stays valid because it means rows 0..39; hence >= here and > for
  // the scrubber.
  if (in->selected_row >= static_cast<int>(in->record.rows.size())) in->selected_row = -1;
  if (in->scrub > static_cast<int>(in->record.rows.size())) in->scrub = -1;
  // The history holds indices into record.writes, so it has to be rebuilt whenever the record is
  // replaced, or history_panel would read the wrong writes.
  if (in->picked_x >= 0)
    inspect_pixel_history(&in->record, in->picked_x, in->picked_y, &in->history);
}

// The picture's pixel under the mouse, unless a panel is, and its writes in the record.
void find_hovered_pixel(InspectorView* in) {
  const SDL_Rect& p = in->view->picture;
  int x = -1, y = -1;
  // The left and top edges are tested on the raw mouse position because integer division rounds
  // towards zero: one pixel left of the picture would otherwise come out as column 0. The size
  // test also prevents a division by zero.
  if (!ImGui::GetIO().WantCaptureMouse && p.w > 0 && p.h > 0 && in->mouse_x >= p.x &&
      in->mouse_y >= p.y) {
    // With the picture at x 100 and drawn at twice its size, a mouse at 107 gives 7 / 2 = column
    // 3.
    x = (in->mouse_x - p.x) * INSPECT_WIDTH / p.w;
    y = (in->mouse_y - p.y) * INSPECT_HEIGHT / p.h;
    if (x >= INSPECT_WIDTH || y >= INSPECT_HEIGHT) x = y = -1;
  }
  // The search through the writes is repeated only when the pixel or the record has changed. The
  // record number belongs in the test because the stored indices refer to that record's writes.
  if (x == in->hover_x && y == in->hover_y && in->hover_for == in->record.number) return;
  in->hover_x = x, in->hover_y = y, in->hover_for = in->record.number;
  if (x >= 0) inspect_pixel_history(&in->record, x, y, &in->hover_history);
  else in->hover_history.clear();
}

void list_panel(InspectorView* in) {
  const InspectFrame& f = in->record;
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(430, 250), ImGuiCond_FirstUseEver);
  ImGui::Begin("Display list");
  ImGui::Text("frame %llu, page %d: %zu rows, %zu rejected, %zu writes",
              static_cast<unsigned long long>(f.number), f.page, f.rows.size(),
              f.rejected.size(), f.writes.size());
  int rows = static_cast<int>(f.rows.size());
  // The whole frame, stored as -1, appears as the slider's right end. Dragging back there stores
  // -1 again rather than the row count, so the next record is shown whole even if it has more
  // rows. Of 20 rows, 20 becomes -1 and 5 shows rows 0..4.
  int scrub = in->scrub < 0 ? rows : in->scrub;
  if (ImGui::SliderInt("drawn up to row", &scrub, 0, rows)) in->scrub = scrub >= rows ? -1 : scrub;
  ImGui::RadioButton("picture", &in->overlay, OVERLAY_NONE);
  ImGui::SameLine();
  ImGui::RadioButton("overdraw", &in->overlay, OVERLAY_OVERDRAW);
  ImGui::SameLine();
  ImGui::RadioButton("outlines", &in->overlay, OVERLAY_OUTLINES);
  ImGui::SameLine();
  ImGui::RadioButton("order", &in->overlay, OVERLAY_ORDER);
  // Both are rebuilt on each draw. The loop below only ever sets hovered_row, so without this
  // reset an outline would stay after the mouse had left the list.
  in->hovered_row = -1;
  in->row_rects.clear();
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
  if (ImGui::BeginTable("rows", 9, flags)) {
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* name : {"row", "obj", "poly", "mode", "colour", "tex", "depth", "written",
                             "showing"})
      ImGui::TableSetupColumn(name);
    ImGui::TableHeadersRow();
    for (int i = 0; i < rows; ++i) {
      const InspectRow& r = f.rows[i];
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      char label[32];
      // ImGui derives an item's identity from its label, and the leading row number makes each
      // label in the table different.
      snprintf(label, sizeof label, "%d%s", i, r.near_crossing ? " near" : "");
      // Clicking the selected row again clears the selection. The item spans all columns, so a
      // click on any cell of the row counts.
      if (ImGui::Selectable(label, in->selected_row == i, ImGuiSelectableFlags_SpanAllColumns))
        in->selected_row = in->selected_row == i ? -1 : i;
      if (ImGui::IsItemHovered()) in->hovered_row = i;
      // These calls describe the last item submitted, so they must come before the next cell adds
      // its text.
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      in->row_rects.push_back({i, a.x, a.y, b.x, b.y});
      ImGui::TableNextColumn();
      ImGui::Text("%d", r.object);
      ImGui::TableNextColumn();
      ImGui::Text("%d", r.polygon);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(mode_name(r.render_mode));
      ImGui::TableNextColumn();
      ImGui::Text("%d/%d", r.colour, r.lit_colour);
      ImGui::TableNextColumn();
      ImGui::Text("%d", r.texture_frame);
      ImGui::TableNextColumn();
      ImGui::Text("%.2f", r.depth);
      ImGui::TableNextColumn();
      ImGui::Text("%d", r.pixels_written);
      ImGui::TableNextColumn();
      ImGui::Text("%d", r.pixels_showing);
    }
    // EndTable is called only when BeginTable returned true, whereas End below is called whatever
    // Begin returned; ImGui requires both.
    ImGui::EndTable();
  }
  ImGui::End();
}

void row_label(const InspectFrame& f, int row, char* out, size_t size) {
  // The star marker is tested before the range check because it is a special value, not an index
  // into rows. A row that is neither gets a dash, so f.rows is not indexed out of range.
  if (row == ROW_STAR)
    snprintf(out, size, "star");
  else if (row >= 0 && row < static_cast<int>(f.rows.size()))
    snprintf(out, size, "row %d (obj %d poly %d, depth %.1f)", row, f.rows[row].object,
             f.rows[row].polygon, f.rows[row].depth);
  else
    snprintf(out, size, "-");
}

void history_panel(InspectorView* in) {
  const InspectFrame& f = in->record;
  ImGui::SetNextWindowPos(ImVec2(8, 266), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(430, 150), ImGuiCond_FirstUseEver);
  ImGui::Begin("Pixel history");
  if (in->picked_x < 0) {
    ImGui::TextUnformatted("Click a pixel of the picture.");
  } else {
    ImGui::Text("pixel (%d, %d): %zu writes", in->picked_x, in->picked_y, in->history.size());
    for (size_t k = 0; k < in->history.size(); ++k) {
      // The history's entries are indices into this record's writes; take_record and
      // inspector_event keep the two in step.
      const InspectWrite& w = f.writes[in->history[k]];
      char who[96];
      row_label(f, w.row, who, sizeof who);
      // Asks whether this write lies behind one earlier in the same history. Such lines are drawn
      // in red, and the push and pop of the colour hang on the same flag so that they stay
      // balanced.
      const bool behind = inspect_write_behind_earlier(&f, in->history, k);
      if (behind) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 90, 90, 255));
      if (w.kind == WRITE_TEXEL)
        ImGui::Text("%zu. %s: texel (%d, %d) at shade %d -> colour %d%s", k + 1, who, w.u, w.v,
                    w.shade, w.colour, behind ? "  farther than an earlier write!" : "");
      else
        ImGui::Text("%zu. %s: %s, colour %d%s", k + 1, who, inspect_write_kind_name(w.kind),
                    w.colour, behind ? "  farther than an earlier write!" : "");
      if (behind) ImGui::PopStyleColor();
    }
  }
  ImGui::End();
}

void corners_table(const InspectCorners& c) {
  // A false result means that no table was begun, so the function has to leave without reaching
  // EndTable.
  if (!ImGui::BeginTable("corners", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit))
    return;
  for (const char* name : {"", "object", "world", "camera", "screen"})
    ImGui::TableSetupColumn(name);
  ImGui::TableHeadersRow();
  // The corner arrays are read for four entries at most, whatever the count says.
  for (int k = 0; k < c.vertex_count && k < 4; ++k) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("%d", k);
    for (const InspectPoint* p : {&c.object_space[k], &c.world[k], &c.camera[k]}) {
      ImGui::TableNextColumn();
      ImGui::Text("%.1f %.1f %.1f", p->x, p->y, p->z);
    }
    ImGui::TableNextColumn();
    ImGui::Text("%d, %d", c.screen_x[k], c.screen_y[k]);
  }
  ImGui::EndTable();
}

void polygon_panel(InspectorView* in) {
  const InspectFrame& f = in->record;
  ImGui::SetNextWindowPos(ImVec2(8, 424), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(430, 220), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
  ImGui::Begin("Polygon");
  if (in->selected_row < 0) {
    ImGui::TextUnformatted("Select a row of the display list.");
  } else {
    // The index is in range here: take_record has dropped a selection beyond the current rows, and
    // list_panel, which runs before this panel, sets only rows of the same record.
    const InspectRow& r = f.rows[in->selected_row];
    ImGui::Text("row %d: object %d polygon %d, %s, depth key %.3f%s", in->selected_row, r.object,
                r.polygon, mode_name(r.render_mode), r.depth,
                r.near_crossing ? ", crosses the near plane" : "");
    corners_table(r.corners);
    // Counted ahead of the node because its title shows the number even when collapsed. The node's
    // identity is the fixed string "spans", so it stays open when the count changes with the
    // selection.
    int runs = 0;
    for (const InspectColumn& c : f.columns) runs += c.row == in->selected_row;
    if (ImGui::TreeNode("spans", "column spans (%d)", runs)) {
      for (const InspectColumn& c : f.columns)
        if (c.row == in->selected_row) ImGui::Text("x %d: rows %d..%d", c.x, c.top, c.bottom);
      ImGui::TreePop();
    }
  }
  // Stands outside the branch above, so the polygons left out of the list can be read with no row
  // selected.
  if (ImGui::TreeNode("rejected", "not listed (%zu)", f.rejected.size())) {
    for (const InspectRejected& r : f.rejected)
      ImGui::Text("object %d polygon %d: %s", r.object, r.polygon, inspect_reject_name(r.reason));
    ImGui::TreePop();
  }
  ImGui::End();
}

// The frame's port accesses against the beam: x the dot (0..799), y the scanline (0..448).
void timeline_panel(InspectorView* in) {
  const InspectFrame& f = in->record;
  // 428 is the panel's width of 420 plus a margin of 8 from the window's right edge. The condition
  // applies it on first use only, so a panel the user has moved stays put.
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - 428, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(420, 420), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
  ImGui::Begin("Ports and stages");
  for (int s = 0; s < STAGE_COUNT; ++s) {
    ImGui::Text("%-9s %8.3f ms", inspect_stage_name(s), f.stage_ns[s] / 1e6);
    // Puts the stages two to a line: an even one keeps the line open for the next at x 200, unless
    // it is the last.
    if (s % 2 == 0 && s + 1 < STAGE_COUNT) ImGui::SameLine(200);
  }
  int polls = 0, masks = 0, crtc = 0;
  for (const InspectPort& p : f.ports) {
    // Each comparison adds 0 or 1. Direction matters: reads of 0x3DA count as polls, but only
    // writes to the two data ports are counted.
    polls += p.port == 0x3DA && !p.write;
    masks += p.port == 0x3C5 && p.write;
    crtc += p.port == 0x3D5 && p.write;
  }
  ImGui::Text("%zu accesses: %d status polls, %d Map Mask, %d CRTC data", f.ports.size(), polls,
              masks, crtc);
  // The draw list works in absolute screen coordinates and does not move the layout cursor, so the
  // origin is taken first. The invisible button below then claims the same area, which gives the
  // layout its space and makes hovering detectable.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = 400, h = 260;
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + h), IM_COL32(30, 30, 30, 255));
  // The visible area, and the retrace lines.
  list->AddRectFilled(origin, ImVec2(origin.x + w * 640 / 800, origin.y + h * 400 / 449),
                      IM_COL32(55, 55, 70, 255));
  list->AddRectFilled(ImVec2(origin.x, origin.y + h * 412 / 449),
                      ImVec2(origin.x + w, origin.y + h * 414 / 449), IM_COL32(120, 40, 40, 255));
  for (const InspectPort& p : f.ports) {
    ImU32 c = IM_COL32(200, 200, 200, 255);
    if (p.port == 0x3DA) c = IM_COL32(80, 200, 255, 255);
    else if (p.port == 0x3C4 || p.port == 0x3C5) c = IM_COL32(120, 255, 120, 255);
    else if (p.port == 0x3D4 || p.port == 0x3D5) c = IM_COL32(255, 220, 0, 255);
    // Scales the beam position to the 400 by 260 plot: dot 400 lands 200 pixels from the left. The
    // marker is a 3 by 3 square, so that a single access can be seen.
    const float x = origin.x + w * p.dot / 800, y = origin.y + h * p.scanline / 449;
    list->AddRectFilled(ImVec2(x - 1, y - 1), ImVec2(x + 2, y + 2), c);
  }
  ImGui::InvisibleButton("beam", ImVec2(w, h));
  if (ImGui::IsItemHovered()) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The inverse of the plotting scale: 130 pixels down gives 130 * 449 / 260 = 224.5, so
    // scanline 224.
    const int line = static_cast<int>((m.y - origin.y) * 449 / h);
    const int dot = static_cast<int>((m.x - origin.x) * 800 / w);
    int here = 0;
    for (const InspectPort& p : f.ports) here += p.scanline == line;
    ImGui::SetTooltip("scanline %d, dot %d: %d accesses on this line", line, dot, here);
  }
  ImGui::TextUnformatted("blue: Input Status 1 reads, green: Map Mask, yellow: CRTC");
  ImGui::End();
}

void colours_panel(InspectorView* in) {
  const InspectFrame& f = in->record;
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - 428, 436), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(420, 300), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
  ImGui::Begin("Palette and shades");
  ImGui::Text("page %d shown", f.page);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float cell = 9;
  for (int i = 0; i < 256; ++i) {
    const float x = origin.x + (i % 16) * cell, y = origin.y + (i / 16) * cell;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + cell - 1, y + cell - 1),
                        colour_of(in->shown->palette[i]));
  }
  // Reserves the space of the grid, which was drawn past the layout; without it the shade table
  // would be placed over the colours.
  ImGui::Dummy(ImVec2(16 * cell, 16 * cell));
  // The shade table: a row a colour (256), a column a level (64), each entry in its colour.
  if (f.shade_table.size() == static_cast<size_t>(INSPECT_SHADE_COLOURS * INSPECT_SHADE_LEVELS)) {
    // The texture is filled once per record, not on every draw. shades_frame starts at the highest
    // 64-bit value, so the first record is uploaded.
    if (in->shades_frame != f.number) {
      // Static to keep a large buffer off the stack; every entry is rewritten before each upload.
      static uint32_t pixels[INSPECT_SHADE_COLOURS * INSPECT_SHADE_LEVELS];
      for (int i = 0; i < INSPECT_SHADE_COLOURS * INSPECT_SHADE_LEVELS; ++i)
        pixels[i] = in->shown->palette[f.shade_table[i]] | 0xFF000000u;
      SDL_UpdateTexture(in->shades, nullptr, pixels, INSPECT_SHADE_LEVELS * 4);
      in->shades_frame = f.number;
    }
    ImGui::SameLine(0, 14);  // room for the mark's pointers
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Two pixels wide per level and one high per colour, the scale on which the mark's coordinates
    // below depend.
    ImGui::Image(reinterpret_cast<ImTextureID>(in->shades), ImVec2(128, 256));
    // The hovered (else the clicked) pixel's texel row: the colour its last texel write
    // looked up.
    const std::vector<int>& history = in->hover_x >= 0 ? in->hover_history : in->history;
    // The last entry is the write that settled the pixel's colour. A hovered pixel without writes
    // has an empty history and gets no mark.
    if (!history.empty()) {
      const InspectWrite& w = f.writes[history.back()];
      // Held to the table's columns before it is used as an index: a shade of 70 reads level 63.
      const int level = w.shade < 0 ? 0 : w.shade > 63 ? 63 : w.shade;
      // Looks down the level's column for the first row whose entry equals the colour written,
      // marks it and stops. The kind is part of the condition, so for a write that is not a texel
      // the loop ends at once.
      for (int t = 0; t < INSPECT_SHADE_COLOURS && w.kind == WRITE_TEXEL; ++t) {
        if (f.shade_table[t * INSPECT_SHADE_LEVELS + level] != w.colour) continue;
        // Framed in the picked pixel's magenta, with a pointer on each side and the level
        // ticked, so that the mark shows on light rows too.
        const ImU32 mark = IM_COL32(255, 0, 255, 255);
        // Aims at the middle of the entry: level 10 covers pixels 20 and 21, so its tick is at 21.
        const float y = at.y + t + 0.5f, x = at.x + level * 2 + 1;
        list->AddRect(ImVec2(at.x - 1, y - 1.5f), ImVec2(at.x + 129, y + 1.5f), mark);
        list->AddTriangleFilled(ImVec2(at.x - 8, y - 4), ImVec2(at.x - 2, y),
                                ImVec2(at.x - 8, y + 4), mark);
        list->AddTriangleFilled(ImVec2(at.x + 136, y - 4), ImVec2(at.x + 130, y),
                                ImVec2(at.x + 136, y + 4), mark);
        list->AddLine(ImVec2(x, y - 5), ImVec2(x, y + 5), mark);
        const bool hovered = in->hover_x >= 0;
        ImGui::Text("marked: row %d, level %d, of the %s pixel (%d, %d)", t, level,
                    hovered ? "hovered" : "clicked", hovered ? in->hover_x : in->picked_x,
                    hovered ? in->hover_y : in->picked_y);
        break;
      }
    }
  }
  ImGui::End();
}

}  // namespace

bool inspector_start(InspectorView* in, WindowView* view, std::string* error) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in the run folder
  ImGui::StyleColorsDark();
  if (!ImGui_ImplSDL2_InitForSDLRenderer(view->window) ||
      !ImGui_ImplSDLRenderer_Init(view->renderer)) {
    *error = "the inspector's interface could not be set up";
    ImGui::DestroyContext();
    return false;
  }
  in->view = view;
  in->work = new ScanFrame;
  in->picture = SDL_CreateTexture(view->renderer, SDL_PIXELFORMAT_ABGR8888,
                                  SDL_TEXTUREACCESS_STREAMING, INSPECT_WIDTH, INSPECT_HEIGHT);
  in->shades = SDL_CreateTexture(view->renderer, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, INSPECT_SHADE_LEVELS,
                                 INSPECT_SHADE_COLOURS);
  // Every pixel of these is opaque: drawn without blending, SDL's software renderer copies
  // them (it would otherwise blend each pixel with what is below).
  for (SDL_Texture* t : {in->picture, in->shades})
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  in->pages = new PagesPanel;
  // A failure here has to undo the set-up itself, because inspector_stop returns at once while
  // ready is false.
  if (!pages_panel_start(in->pages, view->renderer)) {
    *error = "the inspector's page images could not be made";
    pages_panel_stop(in->pages);
    delete in->pages;
    in->pages = nullptr;
    SDL_DestroyTexture(in->picture);
    SDL_DestroyTexture(in->shades);
    delete in->work;
    in->work = nullptr;
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  // Set only after every step has succeeded; events, drawing and stopping all do nothing without
  // it. The drawing hook is installed at the same point, so the view cannot call into a half-built
  // inspector.
  in->ready = true;
  view->draw_over = inspector_draw;
  view->draw_over_context = in;
  return true;
}

void inspector_stop(InspectorView* in) {
  if (!in->ready) return;
  // Closing first adds the current session to open_seconds, so the figures below include it, and
  // detaches the port watcher.
  inspector_set_open(in, false);
  if (in->open_seconds > 0)
    fprintf(stderr,
            "polydemo: with the inspector open the window drew %llu pictures in %.1f s "
            "(%.1f a second)\n",
            static_cast<unsigned long long>(in->draws), in->open_seconds,
            in->draws / in->open_seconds);
  // The hook is removed before the teardown, so the view no longer draws through ImGui once its
  // context is gone. The backends are shut down before the context because they keep their state
  // in it.
  if (in->view) in->view->draw_over = nullptr;
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  if (in->picture) SDL_DestroyTexture(in->picture);
  if (in->shades) SDL_DestroyTexture(in->shades);
  pages_panel_stop(in->pages);
  delete in->pages;
  in->pages = nullptr;
  delete in->work;
  in->work = nullptr;
  in->ready = false;
}

void inspector_set_open(InspectorView* in, bool open) {
  // A repeated call changes nothing; otherwise opening twice would restart opened_at and lose the
  // time counted so far.
  if (open == in->open) return;
  in->open = open;
  const uint64_t now = SDL_GetPerformanceCounter();
  if (open) in->opened_at = now;
  else in->open_seconds += static_cast<double>(now - in->opened_at) / SDL_GetPerformanceFrequency();
  if (open) {
    // The clock and the port watcher are in place before recording is asked for, so the first
    // recorded frame can have both.
    inspect_set_clock(machine_now_ns);
    machine_watch_ports(on_port_access, nullptr);
  } else {
    machine_watch_ports(nullptr, nullptr);
  }
  inspect_set_wanted(open);
  // inspector_draw renews this answer but does nothing while closed, so an old true would
  // otherwise still hold back keys after the next opening.
  in->wants_keyboard = false;
}

bool inspector_event(InspectorView* in, const SDL_Event* e) {
  if (!in->ready) return false;
  // Comes before the open test, since F2 must also work while closed. Key repeats do not toggle,
  // so holding the key does not flicker, and the release is claimed too, so the demo never sees
  // half a key press.
  if ((e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) &&
      e->key.keysym.scancode == SDL_SCANCODE_F2) {
    if (e->type == SDL_KEYDOWN && !e->key.repeat) inspector_set_open(in, !in->open);
    return true;
  }
  if (!in->open) return false;
  ImGui_ImplSDL2_ProcessEvent(e);
  if (e->type == SDL_MOUSEMOTION) in->mouse_x = e->motion.x, in->mouse_y = e->motion.y;
  if ((e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) &&
      e->button.button == SDL_BUTTON_LEFT) {
    in->mouse_x = e->button.x, in->mouse_y = e->button.y;
    in->mouse_held = e->type == SDL_MOUSEBUTTONDOWN;
    // Kept until the next draw, so that a press and release arriving between two pictures still
    // reaches ImGui as a click.
    if (in->mouse_held) in->mouse_pressed = true;
  }
  const ImGuiIO& io = ImGui::GetIO();
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      return in->wants_keyboard;
    case SDL_MOUSEBUTTONDOWN: {
      // Over a panel any button belongs to ImGui. Over the picture only the left button picks a
      // pixel; the others are left to the window.
      if (io.WantCaptureMouse || e->button.button != SDL_BUTTON_LEFT) return io.WantCaptureMouse;
      const SDL_Rect& p = in->view->picture;
      if (p.w <= 0 || p.h <= 0) return false;
      const int x = (e->button.x - p.x) * INSPECT_WIDTH / p.w;
      const int y = (e->button.y - p.y) * INSPECT_HEIGHT / p.h;
      if (e->button.x < p.x || e->button.y < p.y || x >= INSPECT_WIDTH || y >= INSPECT_HEIGHT)
        return false;
      in->picked_x = x, in->picked_y = y;
      // Looked up at once, because take_record returns early while the machine is paused and would
      // not refresh the history for the new pixel.
      inspect_pixel_history(&in->record, x, y, &in->history);
      return true;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      return io.WantCaptureMouse;
    default:
      return false;
  }
}

void inspector_draw(void* context) {
  InspectorView* in = static_cast<InspectorView*>(context);
  if (!in->ready || !in->open) return;
  ++in->draws;
  // Comes first because everything below indexes into the record, and this is also where stale
  // rows are cleared.
  take_record(in);
  const SDL_Rect& picture = in->view->picture;
  // The remade picture is needed only when the scrubber or an overlay alters it; otherwise the one
  // already drawn is left in place. Both settings are changed by list_panel further down, so a
  // change shows in the next picture.
  if (in->have_record && in->shown && !in->shown->text_mode &&
      in->shown->width == INSPECT_WIDTH && (in->scrub >= 0 || in->overlay != OVERLAY_NONE)) {
    remake_picture(in);
    SDL_RenderCopy(in->view->renderer, in->picture, nullptr, &picture);
  }
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Set between the backend's frame start and ImGui's own, so that these values replace the
  // position the backend read from SDL.
  if (in->mouse_x >= 0)
    io.MousePos = ImVec2(static_cast<float>(in->mouse_x), static_cast<float>(in->mouse_y));
  io.MouseDown[0] = in->mouse_held || in->mouse_pressed;
  // Cleared once handed over: a quick click is reported as held for one frame, then as released.
  in->mouse_pressed = false;
  ImGui::NewFrame();
  if (in->have_record && in->shown) {
    // Has to follow NewFrame, which works out whether the mouse is over a panel.
    find_hovered_pixel(in);
    list_panel(in);
    history_panel(in);
    polygon_panel(in);
    timeline_panel(in);
    colours_panel(in);
    pages_panel_draw(in->pages, in->shown->palette, in->shown->number);
    // The background list lies above the picture but beneath the panels, so outlines do not cover
    // them. The hovered row is drawn after the selected one, so white wins when they are the same.
    ImDrawList* over = ImGui::GetBackgroundDrawList();
    const int rows = static_cast<int>(in->record.rows.size());
    if (in->selected_row >= 0 && in->selected_row < rows)
      outline_polygon(over, picture, in->record.rows[in->selected_row].corners,
                      IM_COL32(255, 200, 0, 255), 2.0f);
    if (in->hovered_row >= 0 && in->hovered_row < rows)
      outline_polygon(over, picture, in->record.rows[in->hovered_row].corners,
                      IM_COL32(255, 255, 255, 255), 2.0f);
    if (in->picked_x >= 0) {
      // to_window adds half a pixel, so going half a step either way gives the pixel's two
      // opposite corners. The frame is then widened by 2 so that it surrounds the pixel without
      // hiding it.
      const ImVec2 a = to_window(picture, in->picked_x - 0.5, in->picked_y - 0.5);
      const ImVec2 b = to_window(picture, in->picked_x + 0.5, in->picked_y + 0.5);
      over->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), IM_COL32(255, 0, 255, 255));
    }
  } else {
    ImGui::Begin("Inspector");
    ImGui::TextUnformatted("Waiting for the first recorded frame of the 3D view.");
    ImGui::End();
  }
  ImGui::Render();
  imgui_draw(in->view->renderer, ImGui::GetDrawData());
  // Saved for inspector_event, which answers the key events arriving before the next draw with it.
  in->wants_keyboard = io.WantCaptureKeyboard;
}
