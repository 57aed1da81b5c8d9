// The whole conversion from an OBJ model to the text of a PLG object, and the writing of it:
// read, reduce to the limits, centre and scale, colour and map textures, then write to a
// temporary name beside the output, check it with the demo's own PLG reader, and rename it into
// place only when the reader takes it.
#pragma once

#include <string>

#include "convert/obj_reader.h"
#include "convert/reduce.h"

// How texture coordinates are made for the textured modes.
enum UvSource {
  UV_AUTO,    // the file's where every face has them, else planar
  UV_FILE,    // the file's (refused when a face has none)
  UV_PLANAR,  // each face projected along the axis it most nearly faces, across the object's box
};

struct ConvertOptions {
  float size = 70.0f;       // the object's radius: the largest distance of a vertex from its centre
  int render_mode = 3;      // the polygons' mode, 0..6 (3: flat shaded, as the demo's nose)
  int texture = 0;          // texture frame of the textured modes (5, 6), 0 or 1
  ColourSource colours = COLOURS_AUTO;
  UvSource uv = UV_AUTO;
  bool two_sided = false;   // every face also turned round, so that it shows from behind too
  std::string source_name;  // shown in the file's comment (the input's base name)
  std::string object_name;  // the header's name; empty: made from source_name
};

// What a conversion made, for the report.
struct ConvertReport {
  ReduceResult reduce;
  int faces_read = 0;
  int degenerate_dropped = 0;
  int vertices = 0;
  int polygons = 0;
  int colours = 0;          // different polygon colours
  float error_units = 0;    // the simplification's deviation in the object's units
  bool planar_uv = false;   // the textured modes' coordinates were projected
  const char* colours_from = "materials";
};

// Converts the model to PLG text. Returns 1, or 0 with the reason (the input is refused).
int convert_mesh(const SourceMesh* mesh, const ConvertOptions* options, std::string* plg,
                 ConvertReport* report, std::string* reason);

// Writes the text to path by way of a temporary file beside it, which the demo's PLG reader
// must load with the expected counts before it is renamed to path. Returns 1, or 0 with the
// reason (nothing is left behind then).
int write_checked_plg(const std::string& plg, const std::string& path, int vertices, int polygons,
                      std::string* reason);
