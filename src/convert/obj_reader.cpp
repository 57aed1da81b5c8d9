// The OBJ reader (see obj_reader.h). tinyobjloader parses and triangulates (ear clipping, so a
// concave face comes out whole); this file turns its result into SourceTriangles and says why
// a file gives nothing to draw.
#include "convert/obj_reader.h"

#define TINYOBJLOADER_DONT_DEFINE_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Coordinates beyond this are refused with the non-finite ones: their squares overflow.
const double COORDINATE_LIMIT = 1.0e18;
// The colour of faces without a material, and of materials without a diffuse colour.
const float DEFAULT_COLOUR[3] = {0.8f, 0.8f, 0.8f};

// No material libraries: every mtllib line finds nothing (tinyobjloader then warns and goes on).
struct NoMaterials : tinyobj::MaterialReader {
  bool operator()(const std::string&, std::vector<tinyobj::material_t>*,
                  std::map<std::string, int>*, std::string*, std::string* err) override {
    if (err) *err += "material libraries are not read here\n";
    return false;
  }
};

void append_utf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// UTF-16 text with a byte order mark as UTF-8; anything else as it is. Surrogate pairs become
// '?': an OBJ file's numbers and keywords are ASCII, and names are only shown.
std::string as_utf8(const std::string& text) {
  if (text.size() < 2) return text;
  const unsigned char b0 = static_cast<unsigned char>(text[0]);
  const unsigned char b1 = static_cast<unsigned char>(text[1]);
  const bool big = b0 == 0xFE && b1 == 0xFF, little = b0 == 0xFF && b1 == 0xFE;
  if (!big && !little) return text;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    const unsigned hi = static_cast<unsigned char>(text[big ? i : i + 1]);
    const unsigned lo = static_cast<unsigned char>(text[big ? i + 1 : i]);
    const unsigned code = hi << 8 | lo;
    append_utf8(&out, code >= 0xD800 && code < 0xE000 ? '?' : code);
  }
  return out;
}

// Material names may hold spaces. tinyobjloader keeps the whole rest of a "newmtl" line as the
// name but takes only the first word of a "usemtl" line, so such a name never matches; both
// lines are therefore rewritten with the name trimmed and its inner white space joined by a
// character no name holds.
std::string joined_names(const std::string& text, const char* keyword) {
  const size_t keyword_length = strlen(keyword);
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, keyword_length, keyword) == 0 &&
        first + keyword_length < line.size() &&
        (line[first + keyword_length] == ' ' || line[first + keyword_length] == '\t')) {
      std::string name = line.substr(first + keyword_length);
      const size_t name_first = name.find_first_not_of(" \t\r");
      const size_t name_last = name.find_last_not_of(" \t\r");
      name = name_first == std::string::npos ? std::string()
                                             : name.substr(name_first, name_last - name_first + 1);
      for (char& ch : name)
        if (ch == ' ' || ch == '\t') ch = '\x1f';
      line = std::string(keyword) + " " + name;
    }
    out += line;
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

// Material libraries from a folder, their names joined as the OBJ's are.
struct FolderMaterials : tinyobj::MaterialReader {
  std::string folder;
  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* names, std::string* warn,
                  std::string* err) override {
    FILE* file = fopen((folder + name).c_str(), "rb");
    if (!file) {
      if (warn) *warn += "material library " + name + " not found\n";
      return false;
    }
    std::string text;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0 &&
           static_cast<long>(text.size()) <= OBJ_SIZE_LIMIT)
      text.append(buffer, got);
    fclose(file);
    std::istringstream in(joined_names(as_utf8(text), "newmtl"));
    tinyobj::LoadMtl(names, materials, &in, warn, err);
    return true;
  }
};

bool usable(double c) { return std::isfinite(c) && std::fabs(c) <= COORDINATE_LIMIT; }

// Twice the triangle's area is |(b - a) x (c - a)|; a triangle has none when that is tiny
// beside its longest edge squared (collinear corners, or two corners at one place).
bool has_area(const double a[3], const double b[3], const double c[3]) {
  double e1[3], e2[3], e3[3];
  for (int k = 0; k < 3; k++) {
    e1[k] = b[k] - a[k];
    e2[k] = c[k] - a[k];
    e3[k] = c[k] - b[k];
  }
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  const double cross = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double longest = 0;
  for (const double* e : {e1, e2, e3}) longest = std::fmax(longest, e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  return longest > 0 && cross > 1e-9 * longest;
}

}  // namespace

int read_obj_text(const std::string& raw, const std::string& material_folder, ColourSource colours,
                  SourceMesh* mesh, std::string* reason) {
  *mesh = SourceMesh();
  std::istringstream in(joined_names(as_utf8(raw), "usemtl"));
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  NoMaterials no_materials;
  FolderMaterials file_materials;
  file_materials.folder = material_folder;
  tinyobj::MaterialReader* material_reader =
      material_folder.empty() ? static_cast<tinyobj::MaterialReader*>(&no_materials)
                              : &file_materials;
  // Without a colour on every vertex line there are no vertex colours (no white filled in).
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, material_reader, true,
                        false)) {
    *reason = "not a readable OBJ file" + (err.empty() ? std::string() : ": " + err);
    while (!reason->empty() && reason->back() == '\n') reason->pop_back();
    return 0;
  }
  mesh->material_count = static_cast<int>(materials.size());
  const size_t position_count = attrib.vertices.size() / 3;
  const bool vertex_colours = attrib.colors.size() == attrib.vertices.size() && position_count > 0;
  mesh->has_vertex_colours =
      vertex_colours && (colours == COLOURS_VERTEX || colours == COLOURS_AUTO);
  for (size_t i = 0; i < attrib.vertices.size(); i++) {
    if (!usable(attrib.vertices[i])) {
      *reason = "a vertex coordinate is not a finite number of sensible size";
      return 0;
    }
  }
  mesh->positions.resize(position_count * 3);
  for (size_t i = 0; i < position_count; i++) {
    mesh->positions[3 * i] = attrib.vertices[3 * i];
    mesh->positions[3 * i + 1] = attrib.vertices[3 * i + 1];
    mesh->positions[3 * i + 2] = -attrib.vertices[3 * i + 2];  // the demo's z runs the other way
  }

  size_t points = 0, lines = 0;
  bool all_uv = true;
  for (const tinyobj::shape_t& shape : shapes) {
    points += shape.points.indices.size();
    lines += shape.lines.num_line_vertices.size();
    const tinyobj::mesh_t& m = shape.mesh;
    mesh->faces_read += static_cast<int>(m.num_face_vertices.size());
    size_t first = 0;
    for (size_t f = 0; f < m.num_face_vertices.size(); f++) {
      const size_t n = m.num_face_vertices[f];
      if (n != 3 || first + 3 > m.indices.size()) {
        first += n;
        continue;
      }
      SourceTriangle t;
      double corner[3][3];
      bool valid = true;
      bool uv = true;
      float mean[3] = {0, 0, 0};
      for (int k = 0; k < 3; k++) {
        const tinyobj::index_t& index = m.indices[first + k];
        if (index.vertex_index < 0 || static_cast<size_t>(index.vertex_index) >= position_count) {
          valid = false;
          break;
        }
        t.corner[k] = index.vertex_index;
        for (int c = 0; c < 3; c++) corner[k][c] = mesh->positions[3 * size_t(t.corner[k]) + c];
        // An index from the file, which may name any texture coordinate or none.
        const size_t ti = index.texcoord_index < 0 ? SIZE_MAX : size_t(index.texcoord_index);
        if (ti < attrib.texcoords.size() / 2) {
          t.uv[k][0] = attrib.texcoords[2 * ti];
          t.uv[k][1] = attrib.texcoords[2 * ti + 1];
          if (!std::isfinite(t.uv[k][0]) || !std::isfinite(t.uv[k][1])) uv = false;
        } else {
          uv = false;
          t.uv[k][0] = t.uv[k][1] = 0.0f;
        }
        if (vertex_colours) {
          for (int c = 0; c < 3; c++) mean[c] += attrib.colors[3 * size_t(t.corner[k]) + c] / 3.0f;
        }
      }
      first += 3;
      if (!valid) continue;
      if (t.corner[0] == t.corner[1] || t.corner[1] == t.corner[2] || t.corner[0] == t.corner[2] ||
          !has_area(corner[0], corner[1], corner[2])) {
        mesh->degenerate_dropped++;
        continue;
      }
      const int material = f < m.material_ids.size() ? m.material_ids[f] : -1;
      const bool from_vertices =
          vertex_colours && (colours == COLOURS_VERTEX ||
                             (colours == COLOURS_AUTO && (material < 0 || materials.empty())));
      if (from_vertices) {
        for (int c = 0; c < 3; c++) t.rgb[c] = mean[c];
      } else if (material >= 0 && static_cast<size_t>(material) < materials.size()) {
        for (int c = 0; c < 3; c++) t.rgb[c] = static_cast<float>(materials[material].diffuse[c]);
      } else {
        for (int c = 0; c < 3; c++) t.rgb[c] = DEFAULT_COLOUR[c];
      }
      for (int c = 0; c < 3; c++) {
        if (!std::isfinite(t.rgb[c])) t.rgb[c] = DEFAULT_COLOUR[c];
        t.rgb[c] = std::fmin(1.0f, std::fmax(0.0f, t.rgb[c]));
      }
      all_uv = all_uv && uv;
      mesh->triangles.push_back(t);
    }
  }
  mesh->has_uv = all_uv && !mesh->triangles.empty();
  if (mesh->has_uv) {
    size_t spread = 0;
    for (const SourceTriangle& t : mesh->triangles) {
      const double cross = (t.uv[1][0] - t.uv[0][0]) * (t.uv[2][1] - t.uv[0][1]) -
                           (t.uv[1][1] - t.uv[0][1]) * (t.uv[2][0] - t.uv[0][0]);
      spread += std::fabs(cross) > 1e-9;
    }
    mesh->uv_spread = 2 * spread >= mesh->triangles.size();
  }
  if (mesh->triangles.empty()) {
    char text[160];
    if (mesh->faces_read == 0)
      snprintf(text, sizeof text,
               "no faces to draw: the file has %zu vertices, %zu points and %zu lines but no face",
               position_count, points, lines);
    else
      snprintf(text, sizeof text, "no face with an area: all %d faces are degenerate",
               mesh->faces_read);
    *reason = text;
    return 0;
  }
  return 1;
}

int read_obj_file(const char* path, ColourSource colours, SourceMesh* mesh, std::string* reason) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    *reason = std::string("cannot open ") + path;
    return 0;
  }
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
    if (static_cast<long>(text.size()) > OBJ_SIZE_LIMIT) {
      fclose(file);
      *reason = std::string(path) + " is larger than 64 MB";
      return 0;
    }
  }
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *reason = std::string("cannot read ") + path;
    return 0;
  }
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
  return read_obj_text(text, folder, colours, mesh, reason);
}
