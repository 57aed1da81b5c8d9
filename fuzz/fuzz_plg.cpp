// Fuzz target: the PLG reader on any file. An accepted object is one the pipeline can use:
// counts inside the limits, every polygon of 1 to 4 vertices whose indices name vertices of the
// object, coordinates finite and inside the limit, texture numbers naming filled frames. A
// refused one says so with one of the reader's messages.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "geometry/plg_loader.h"
#include "geometry/vectors.h"

namespace {

SceneObject object;

bool starts_with(const std::string& text, const char* start) {
  return text.compare(0, strlen(start), start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  build_trig_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_write_file("input.plg", data, size);
  const int ok = load_plg(&object, path.c_str(), 1.0f);
  const std::string console = fuzz_take_console();
  if (!ok) {
    FUZZ_CHECK(starts_with(console, "\nError with PLG file ") ||
               starts_with(console, "sorry... right now the engine is limited to 48 "));
    return 0;
  }
  FUZZ_CHECK(console.empty());
  FUZZ_CHECK(object.vertex_count >= 0 && object.vertex_count <= MAX_OBJECT_VERTICES);
  FUZZ_CHECK(object.polygon_count >= 0 && object.polygon_count <= MAX_OBJECT_POLYGONS);
  for (int i = 0; i < object.vertex_count; i++) {
    const Point4& p = object.vertices[i];
    for (float c : {p.x, p.y, p.z}) FUZZ_CHECK(std::isfinite(c) && std::fabs(c) <= PLG_COORDINATE_LIMIT);
  }
  for (int i = 0; i < object.polygon_count; i++) {
    const ObjectPolygon& polygon = object.polygons[i];
    FUZZ_CHECK(polygon.vertex_count >= 1 && polygon.vertex_count <= MAX_POLYGON_VERTICES);
    for (int k = 0; k < polygon.vertex_count; k++)
      FUZZ_CHECK(polygon.indices[k] >= 0 && polygon.indices[k] < object.vertex_count);
    FUZZ_CHECK(polygon.texture_number >= 0 && polygon.texture_number < FILLED_TEXTURE_FRAMES);
    FUZZ_CHECK(polygon.colour >= 0 && polygon.colour <= 255);
  }
  FUZZ_CHECK(std::isfinite(object.bounding_radius));
  return 0;
}
