// The frame inspector's record as JSON (inspect_json.h), made with nlohmann::json. Long lists
// (writes, columns, ports) are arrays of fixed-order number arrays, their field names given
// once beside them, so that a frame of a few hundred thousand writes stays a few megabytes.
#include "host/common/inspect_json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Built with json::array explicitly, so the three numbers stay a list in x, y, z order.
json point(const InspectPoint& p) { return json::array({p.x, p.y, p.z}); }

// The corners of a polygon through the stages, vertex_count of each.
void add_corners(json* out, const InspectCorners& c) {
  json object_space = json::array(), world = json::array(), camera = json::array(),
       screen = json::array();
  // Stops at four corners whatever vertex_count says, while the count itself is written as
  // recorded. A count of 0 leaves four empty lists.
  for (int k = 0; k < c.vertex_count && k < 4; ++k) {
    object_space.push_back(point(c.object_space[k]));
    world.push_back(point(c.world[k]));
    camera.push_back(point(c.camera[k]));
    screen.push_back(json::array({c.screen_x[k], c.screen_y[k]}));
  }
  (*out)["vertex_count"] = c.vertex_count;
  (*out)["object_space"] = std::move(object_space);
  (*out)["world"] = std::move(world);
  (*out)["camera"] = std::move(camera);
  (*out)["screen"] = std::move(screen);
}

// Red is the lowest byte and the top byte is dropped: 0x00332211 becomes "#112233".
std::string colour_text(uint32_t rgba) {
  // Exactly enough for '#', six hex digits and the terminating NUL.
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", rgba & 0xFF, (rgba >> 8) & 0xFF,
           (rgba >> 16) & 0xFF);
  return text;
}

}  // namespace

// Builds the whole document in memory and returns it as text. The frame must not be null; a
// negative retrace or a null palette just leaves its key out, so readers must treat both as
// optional. A palette that is given must have 256 entries.
std::string inspect_json(const InspectFrame* frame, int64_t retrace, const uint32_t* palette) {
  json j;
  j["format"] = "polydemo-frame";
  j["version"] = INSPECT_JSON_VERSION;
  j["frame"] = frame->number;
  if (retrace >= 0) j["retrace"] = retrace;
  j["page"] = frame->page;
  j["width"] = INSPECT_WIDTH;
  j["height"] = INSPECT_HEIGHT;
  j["start_ns"] = frame->start_ns;
  j["end_ns"] = frame->end_ns;

  json stage_names = json::array();
  // The array keeps the stages in numeric order. The stage_ns object below cannot, as
  // nlohmann::json sorts an object's keys by name.
  for (int s = 0; s < STAGE_COUNT; ++s) stage_names.push_back(inspect_stage_name(s));
  j["stage_names"] = stage_names;
  json stage_ns = json::object();
  for (int s = 0; s < STAGE_COUNT; ++s) stage_ns[inspect_stage_name(s)] = frame->stage_ns[s];
  j["stage_ns"] = std::move(stage_ns);
  json stages = json::array();
  for (const InspectStageSpan& s : frame->stages)
    stages.push_back({{"stage", inspect_stage_name(s.stage)},
                      {"start_ns", s.start_ns},
                      {"end_ns", s.end_ns}});
  j["stages"] = std::move(stages);

  json rows = json::array();
  for (size_t i = 0; i < frame->rows.size(); ++i) {
    const InspectRow& r = frame->rows[i];
    json row = {{"row", i},
                {"object", r.object},
                {"polygon", r.polygon},
                {"render_mode", r.render_mode},
                {"colour", r.colour},
                {"lit_colour", r.lit_colour},
                {"texture_frame", r.texture_frame},
                {"depth", r.depth},
                {"near_crossing", r.near_crossing},
                {"pixels_written", r.pixels_written},
                {"pixels_showing", r.pixels_showing}};
    add_corners(&row, r.corners);
    rows.push_back(std::move(row));
  }
  // Moved, as are the other lists: assigning by copy would duplicate every element.
  j["rows"] = std::move(rows);

  json rejected = json::array();
  for (const InspectRejected& r : frame->rejected) {
    json entry = {{"object", r.object},
                  {"polygon", r.polygon},
                  {"reason", inspect_reject_name(r.reason)}};
    // An entry rejected with REJECT_OBJECT gets no corner keys at all, not even vertex_count, so a
    // reader has to check the reason first.
    if (r.reason != REJECT_OBJECT) add_corners(&entry, r.corners);
    rejected.push_back(std::move(entry));
  }
  j["rejected"] = std::move(rejected);

  json kinds = json::array();
  // Runs over the enum's range, both ends included: a kind numbered after WRITE_STAR would be
  // missing from the names until this bound is moved.
  for (int k = WRITE_FILL; k <= WRITE_STAR; ++k) kinds.push_back(inspect_write_kind_name(k));
  j["write_kinds"] = std::move(kinds);
  j["write_fields"] = {"x", "y", "row", "kind", "colour", "shade", "u", "v"};
  json writes = json::array();
  for (const InspectWrite& w : frame->writes)
    writes.push_back({w.x, w.y, w.row, w.kind, w.colour, w.shade, w.u, w.v});
  j["writes"] = std::move(writes);

  j["column_fields"] = {"row", "kind", "x", "top", "bottom"};
  json columns = json::array();
  for (const InspectColumn& c : frame->columns)
    columns.push_back({c.row, c.kind, c.x, c.top, c.bottom});
  j["columns"] = std::move(columns);

  j["port_fields"] = {"time_ns", "port", "value", "write", "scanline", "dot", "stage"};
  json ports = json::array();
  // The write flag becomes 1 or 0 because a bool would be dumped as true or false among the
  // numbers.
  for (const InspectPort& p : frame->ports)
    ports.push_back({p.time_ns, p.port, p.value, p.write ? 1 : 0, p.scanline, p.dot, p.stage});
  j["ports"] = std::move(ports);

  if (palette) {
    json colours = json::array();
    for (int i = 0; i < 256; ++i) colours.push_back(colour_text(palette[i]));
    j["palette"] = std::move(colours);
  }
  j["shade_levels"] = INSPECT_SHADE_LEVELS;
  j["shade_table"] = frame->shade_table;
  // Without an indent argument dump puts everything on one line, which matters with this many
  // small arrays.
  return j.dump();
}

// Returns true only when every byte was written and the file closed without error. error may be
// null, and is left untouched on success.
bool write_inspect_json(const char* path, const InspectFrame* frame, int64_t retrace,
                        const uint32_t* palette, std::string* error) {
  // Made before the file is opened, since "wb" empties a file already at path: an exception while
  // building the text leaves that one as it was.
  const std::string text = inspect_json(frame, retrace, palette);
  FILE* file = fopen(path, "wb");
  if (!file) {
    if (error) *error = std::string("cannot write ") + path + ": " + strerror(errno);
    return false;
  }
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved at once, because fclose may change errno before the message is made.
  const int write_errno = errno;
  // Closing flushes what stdio still buffers, so a full disk may show up only here, after fwrite
  // has reported the full size.
  const bool closed = fclose(file) == 0;
  if (!written || !closed) {
    if (error)
      *error = std::string("cannot write ") + path + ": " +
               strerror(written ? errno : write_errno);
    // Removes the partial file, after the message has been made from errno, which remove could
    // overwrite.
    remove(path);
    return false;
  }
  return true;
}
