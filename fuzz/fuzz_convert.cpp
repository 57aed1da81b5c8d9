// Fuzz target: the converter polydemo-plg on any OBJ text. A conversion either refuses with a
// reason or gives an object within the demo's limits that the demo's PLG reader takes, written
// and checked as the program writes it.
#include <string>

#include "convert/converter.h"
#include "convert/obj_reader.h"
#include "fuzz_support.h"
#include "geometry/object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;  // the readers' work grows with the input; keep runs quick
  const std::string text(reinterpret_cast<const char*>(data), size);
  SourceMesh mesh;
  std::string reason;
  ConvertOptions options;
  options.source_name = "fuzz.obj";
  // The last byte picks the render mode, so that the textured modes' coordinates are made too.
  options.render_mode = size > 0 ? data[size - 1] % 7 : 3;
  if (!read_obj_text(text, "", COLOURS_AUTO, &mesh, &reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  FUZZ_CHECK(!mesh.triangles.empty());
  std::string plg;
  ConvertReport report;
  if (!convert_mesh(&mesh, &options, &plg, &report, &reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  FUZZ_CHECK(report.vertices >= 3 && report.vertices <= MAX_OBJECT_VERTICES);
  FUZZ_CHECK(report.polygons >= 1 && report.polygons <= MAX_OBJECT_POLYGONS);
  // The checked write: the demo's reader must take the object with these counts.
  if (!write_checked_plg(plg, "fuzz.plg", report.vertices, report.polygons, &reason))
    fuzz_fail(reason.c_str());
  fuzz_take_console();
  return 0;
}
