// The conversion and the checked writing of its result (see converter.h).
#include "convert/converter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "geometry/object.h"
#include "geometry/plg_loader.h"
#include "machine/machine.h"

namespace {

const int TEXTURE_WIDTH = 128;  // the demo's texture frames
const int TEXTURE_HEIGHT = 64;
const int TRAVEL_VERTEX = 12;   // the demo moves its first object the way this vertex points
const int COMMENT_WIDTH = 78;   // the PLG reader takes at most 79 characters a line

// The name as the comment shows it: printable ASCII, shortened to `width`.
std::string shown_name(const std::string& name, size_t width) {
  std::string out;
  for (unsigned char c : name) out.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  if (out.size() > width) out = out.substr(0, width - 3) + "...";
  return out;
}

// The header's name: letters, digits, '_' and '-' of the source's base name without extension.
std::string header_name(const std::string& source) {
  std::string base = source.substr(source.rfind('/') == std::string::npos ? 0 : source.rfind('/') + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  std::string out;
  for (unsigned char c : base) {
    if (out.size() >= 24) break;
    out.push_back(isalnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_');
  }
  return out.empty() ? "object" : out;
}

void add_comment(std::string* text, const std::string& line) {
  std::string l = "# " + line;
  if (l.size() > COMMENT_WIDTH) l = l.substr(0, COMMENT_WIDTH);
  *text += l + "\n";
}

// The corner of a texture frame nearest to (u, v) in 0..1, v up.
void texel_of(float u, float v, int* tu, int* tv) {
  u = std::fmin(1.0f, std::fmax(0.0f, u));
  v = std::fmin(1.0f, std::fmax(0.0f, v));
  *tu = static_cast<int>(std::lround(u * (TEXTURE_WIDTH - 1)));
  *tv = static_cast<int>(std::lround((1.0f - v) * (TEXTURE_HEIGHT - 1)));
}

void polygon_normal(const PolygonSet* set, const ConvertPolygon* p, double n[3]) {
  corner_normal(set, p->index[0], p->index[1], p->index[2], n);
}

// Twice the area a polygon's texture coordinates cover: its triangle 0 1 2, and 0 2 3 of a
// quadrilateral.
double uv_area(const ConvertPolygon* p) {
  auto twice_area = [p](int a, int b, int c) {
    return std::fabs((p->uv[b][0] - p->uv[a][0]) * (p->uv[c][1] - p->uv[a][1]) -
                     (p->uv[b][1] - p->uv[a][1]) * (p->uv[c][0] - p->uv[a][0]));
  };
  return twice_area(0, 1, 2) + (p->count == 4 ? twice_area(0, 2, 3) : 0.0);
}

// Texture coordinates by planar projection: each face along the axis it most nearly faces,
// scaled across the object's box in the other two. With only_flat, only the faces whose
// coordinates cover no area (the file gave all their corners one point of the image) get them.
void project_uv(PolygonSet* set, bool only_flat) {
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < set->positions.size(); i++) {
    low[i % 3] = std::fmin(low[i % 3], set->positions[i]);
    high[i % 3] = std::fmax(high[i % 3], set->positions[i]);
  }
  for (ConvertPolygon& p : set->polygons) {
    if (only_flat && uv_area(&p) > 1e-6) continue;
    double n[3];
    polygon_normal(set, &p, n);
    const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    int a = 0, b = 1;                       // facing z: x across, y up
    if (ax >= ay && ax >= az) a = 2, b = 1;  // facing x: z across, y up
    else if (ay >= az) a = 0, b = 2;         // facing y: x across, z up
    for (int k = 0; k < p.count; k++) {
      const float* q = &set->positions[3 * p.index[k]];
      const float wa = high[a] - low[a], wb = high[b] - low[b];
      p.uv[k][0] = wa > 0 ? (q[a] - low[a]) / wa : 0.5f;
      p.uv[k][1] = wb > 0 ? (q[b] - low[b]) / wb : 0.5f;
    }
  }
}

// The file's texture coordinates of each face moved by whole images so that the face starts in
// the first image (a tiled face shows one image), then held inside it.
void fold_uv(PolygonSet* set) {
  for (ConvertPolygon& p : set->polygons) {
    for (int c = 0; c < 2; c++) {
      float low = p.uv[0][c];
      for (int k = 1; k < p.count; k++) low = std::fmin(low, p.uv[k][c]);
      const float shift = std::floor(low);
      for (int k = 0; k < p.count; k++) p.uv[k][c] -= shift;
    }
  }
}

// Puts the vertex furthest along +z (nearest the axis among equals) at TRAVEL_VERTEX, so that
// the demo's travel keys move the object towards its far end rather than in any direction.
void place_travel_vertex(PolygonSet* set) {
  const int count = static_cast<int>(set->positions.size() / 3);
  if (count <= TRAVEL_VERTEX) return;
  int best = 0;
  for (int i = 1; i < count; i++) {
    const float* p = &set->positions[3 * i];
    const float* q = &set->positions[3 * best];
    if (p[2] > q[2] || (p[2] == q[2] && p[0] * p[0] + p[1] * p[1] < q[0] * q[0] + q[1] * q[1]))
      best = i;
  }
  for (int c = 0; c < 3; c++) std::swap(set->positions[3 * best + c], set->positions[3 * TRAVEL_VERTEX + c]);
  for (ConvertPolygon& p : set->polygons)
    for (int k = 0; k < p.count; k++) {
      if (p.index[k] == best) p.index[k] = TRAVEL_VERTEX;
      else if (p.index[k] == TRAVEL_VERTEX) p.index[k] = best;
    }
}

// A copy of every face, turned round (same first corner, the others in the other order), after
// the faces: an open surface then shows from both sides, the back copy drawn where the front
// one is culled.
void add_back_faces(PolygonSet* set) {
  const size_t count = set->polygons.size();
  for (size_t i = 0; i < count; i++) {
    ConvertPolygon back = set->polygons[i];
    for (int k = 1; k < back.count; k++) {
      const ConvertPolygon& front = set->polygons[i];
      back.index[k] = front.index[back.count - k];
      back.uv[k][0] = front.uv[back.count - k][0];
      back.uv[k][1] = front.uv[back.count - k][1];
    }
    set->polygons.push_back(back);
  }
}

std::string console_text;
void capture_console(const char* text, size_t length, void*) { console_text.append(text, length); }
SceneObject checked_object;

}  // namespace

int convert_mesh(const SourceMesh* mesh, const ConvertOptions* options, std::string* plg,
                 ConvertReport* report, std::string* reason) {
  *report = ConvertReport();
  report->faces_read = mesh->faces_read;
  report->degenerate_dropped = mesh->degenerate_dropped;
  report->colours_from = mesh->has_vertex_colours ? "vertex colours"
                         : mesh->material_count > 0 ? "materials" : "none given (grey)";
  const int mode = options->render_mode;
  const bool uses_uv = mode >= RENDER_MODE_4 && mode <= RENDER_TEXTURED_SHADED;
  if (uses_uv && options->uv == UV_FILE && !mesh->has_uv) {
    *reason = "not every face has texture coordinates in the file (--uv planar projects them)";
    return 0;
  }
  // Automatically only coordinates that map the model across its image, not all to one point.
  const bool file_uv = uses_uv && mesh->has_uv &&
                       (options->uv == UV_FILE || (options->uv == UV_AUTO && mesh->uv_spread));
  report->planar_uv = uses_uv && !file_uv;

  PolygonSet set;
  const int polygon_limit = options->two_sided ? MAX_OBJECT_POLYGONS / 2 : MAX_OBJECT_POLYGONS;
  if (!reduce_to_limits(mesh, file_uv, polygon_limit, &set, &report->reduce, reason)) return 0;

  // Centre the box of the vertices on the origin and scale to the radius asked for.
  double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
  for (size_t i = 0; i < set.positions.size(); i++) {
    low[i % 3] = std::fmin(low[i % 3], set.positions[i]);
    high[i % 3] = std::fmax(high[i % 3], set.positions[i]);
  }
  double radius = 0;
  for (size_t i = 0; i < set.positions.size(); i += 3) {
    double d = 0;
    for (int c = 0; c < 3; c++) {
      const double x = set.positions[i + c] - (low[c] + high[c]) / 2;
      d += x * x;
    }
    radius = std::fmax(radius, std::sqrt(d));
  }
  if (!(radius > 0)) {
    *reason = "the model has no extent";
    return 0;
  }
  const double scale = options->size / radius;
  double model_size = 0;  // the box's longest side, which meshopt's relative error refers to
  for (int c = 0; c < 3; c++) model_size = std::fmax(model_size, high[c] - low[c]);
  report->error_units = static_cast<float>(report->reduce.error * model_size * scale);
  for (size_t i = 0; i < set.positions.size(); i++) {
    const double x = (set.positions[i] - (low[i % 3] + high[i % 3]) / 2) * scale;
    set.positions[i] = static_cast<float>(std::round(x * 1000.0) / 1000.0) + 0.0f;  // as written, no -0
  }
  place_travel_vertex(&set);
  // A face the rounding to thousandths has flattened is left out.
  std::vector<ConvertPolygon> kept;
  for (const ConvertPolygon& p : set.polygons) {
    double n[3];
    polygon_normal(&set, &p, n);
    if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 1e-4) kept.push_back(p);
  }
  set.polygons.swap(kept);
  if (set.polygons.empty()) {
    *reason = "no face keeps an area at this size";
    return 0;
  }
  if (uses_uv) {
    if (file_uv) fold_uv(&set);
    project_uv(&set, file_uv);
  }

  if (options->two_sided) add_back_faces(&set);

  std::set<int> colours;
  for (const ConvertPolygon& p : set.polygons) colours.insert(p.colour);
  report->colours = static_cast<int>(colours.size());
  report->vertices = static_cast<int>(set.positions.size() / 3);
  report->polygons = static_cast<int>(set.polygons.size());

  static const char* const MODE_NAMES[7] = {"vertices only", "wireframe", "constant shaded",
                                            "flat shaded", "mode 4", "textured",
                                            "textured and shaded"};
  std::string text;
  char line[200];
  const std::string name = options->object_name.empty() ? header_name(options->source_name)
                                                        : header_name(options->object_name);
  add_comment(&text, name + ".plg: made by polydemo-plg " POLYDEMO_VERSION " from");
  add_comment(&text, "  " + shown_name(options->source_name, COMMENT_WIDTH - 4));
  const ReduceResult& r = report->reduce;
  if (std::string(r.method) == "none") {
    snprintf(line, sizeof line, "%d triangles as read (no simplification needed),", r.triangles_in);
  } else {
    snprintf(line, sizeof line, "%d triangles simplified to %d by %s,", r.triangles_in,
             r.triangles_out, r.method);
    add_comment(&text, line);
    snprintf(line, sizeof line, "error %.2f%% of the model's size (%.2f units);",
             100.0 * r.error, static_cast<double>(report->error_units));
  }
  add_comment(&text, line);
  snprintf(line, sizeof line, "%d quadrilateral%s merged from coplanar pairs; %s (mode %d);",
           r.quads, r.quads == 1 ? "" : "s", MODE_NAMES[mode], mode);
  add_comment(&text, line);
  snprintf(line, sizeof line, "colours from %s%s.", report->colours_from,
           !uses_uv ? "" : report->planar_uv ? ", texture by planar projection"
                                             : ", texture coordinates from the file");
  add_comment(&text, line);
  add_comment(&text, options->two_sided
                         ? "Every face twice: counter-clockwise from outside, and turned round."
                         : "Every polygon runs counter-clockwise as seen from outside.");
  snprintf(line, sizeof line, "Centred on its box; radius %g.", static_cast<double>(options->size));
  add_comment(&text, line);
  if (report->vertices > TRAVEL_VERTEX)
    add_comment(&text, "Vertex 12, the furthest along +z, points the way it travels.");
  snprintf(line, sizeof line, "%s %d %d\n", name.c_str(), report->vertices, report->polygons);
  text += line;
  for (size_t i = 0; i < set.positions.size(); i += 3) {
    snprintf(line, sizeof line, "%.3f %.3f %.3f\n", static_cast<double>(set.positions[i]),
             static_cast<double>(set.positions[i + 1]), static_cast<double>(set.positions[i + 2]));
    text += line;
  }
  const bool textured = mode == RENDER_TEXTURED || mode == RENDER_TEXTURED_SHADED;
  for (const ConvertPolygon& p : set.polygons) {
    const int word = mode << 12 | (textured ? options->texture : p.colour);
    int length = snprintf(line, sizeof line, "0x%x %d", word, p.count);
    for (int k = 0; k < p.count; k++)
      length += snprintf(line + length, sizeof line - length, " %d", p.index[k]);
    text += line;
    text += "\n";
  }
  if (uses_uv) {
    add_comment(&text, "texture coordinates: u v of each corner, in polygon order");
    for (const ConvertPolygon& p : set.polygons) {
      int length = 0;
      for (int k = 0; k < p.count; k++) {
        int tu, tv;
        texel_of(p.uv[k][0], p.uv[k][1], &tu, &tv);
        length += snprintf(line + length, sizeof line - length, k ? " %d %d" : "%d %d", tu, tv);
      }
      text += line;
      text += "\n";
    }
  }
  *plg = text;
  return 1;
}

int write_checked_plg(const std::string& plg, const std::string& path, int vertices, int polygons,
                      std::string* reason) {
  std::string temporary = path + ".tmp-XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) {
    *reason = "cannot create a file beside " + path;
    return 0;
  }
  const mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(fd, 0666 & ~mask) == 0;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    written = false;
  } else {
    written = fwrite(plg.data(), 1, plg.size(), file) == plg.size() && written;
    written = fclose(file) == 0 && written;
  }
  if (!written) {
    unlink(temporary.c_str());
    *reason = "cannot write " + temporary;
    return 0;
  }

  // The demo's own reader on what was written, its console captured.
  static bool machine_ready = false;
  if (!machine_ready) {
    MachineConfig config;
    machine_reset(&config);
    machine_ready = true;
  }
  console_text.clear();
  machine_set_console_sink(capture_console, nullptr);
  const int loaded = load_plg(&checked_object, temporary.c_str(), 1.0f);
  machine_set_console_sink(nullptr, nullptr);
  bool sound = loaded && console_text.empty() && checked_object.vertex_count == vertices &&
               checked_object.polygon_count == polygons;
  for (int i = 0; sound && i < checked_object.polygon_count; i++)
    sound = checked_object.polygons[i].normal_length > 0;
  if (!sound) {
    unlink(temporary.c_str());
    *reason = "the demo's PLG reader does not take the object made (a fault of polydemo-plg)";
    if (!console_text.empty()) *reason += ":" + console_text;
    return 0;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    *reason = "cannot put the object in place as " + path;
    return 0;
  }
  return 1;
}
