// The per-frame geometry work: one frame's object pipeline for two full-size objects (camera
// matrix, the stages and the appends), and the depth sort of a full display list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "geometry/display_list.h"
#include "geometry/object.h"
#include "geometry/pipeline.h"
#include "geometry/rotation.h"
#include "geometry/vectors.h"
#include "geometry/view.h"

namespace {

SceneObject first_object, second_object;

// A torus of 6 rings of 8 vertices and 48 quadrilaterals, the largest object the reader takes:
// about half its faces turn away from the camera, as on a closed object.
void make_torus(SceneObject* object, int mode) {
  *object = SceneObject();
  const int rings = 6, segments = 8;
  const double pi = 3.14159265358979;
  for (int r = 0; r < rings; r++) {
    const double a = 2 * pi * r / rings;
    for (int s = 0; s < segments; s++) {
      const double b = 2 * pi * s / segments;
      const double radius = 60 + 20 * std::cos(b);
      object->vertices[r * segments + s] =
          Point4{static_cast<float>(radius * std::cos(a)), static_cast<float>(20 * std::sin(b)),
                 static_cast<float>(radius * std::sin(a)), 1};
    }
  }
  object->vertex_count = rings * segments;
  for (int r = 0; r < rings; r++) {
    for (int s = 0; s < segments; s++) {
      ObjectPolygon* polygon = &object->polygons[r * segments + s];
      const int r1 = (r + 1) % rings, s1 = (s + 1) % segments;
      const int corners[4] = {r * segments + s, r1 * segments + s, r1 * segments + s1,
                              r * segments + s1};
      polygon->vertex_count = 4;
      for (int k = 0; k < 4; k++) polygon->indices[k] = corners[k];
      polygon->colour = 16 + s;
      polygon->render_mode = mode;
      Point4 a, b, normal;
      vector_subtract(&object->vertices[corners[0]], &object->vertices[corners[1]], &a);
      vector_subtract(&object->vertices[corners[0]], &object->vertices[corners[2]], &b);
      vector_cross(&b, &a, &normal);
      polygon->normal_length = vector_length(&normal);
    }
  }
  object->polygon_count = rings * segments;
  object->bounding_radius = 80;
  object->active = 1;
  object->position = ObjectPosition{0, 0, 300};
}

void set_up_scene() {
  build_trig_tables();
  make_torus(&first_object, RENDER_FLAT);
  make_torus(&second_object, RENDER_TEXTURED_SHADED);
  rotate_object(&first_object, 30, 20, 0);
  rotate_object(&second_object, 0, 45, 10);
  camera_pos = Point4{0, 0, 0, 1};
  near_plane = 50;
  view_distance = 250;
}

void run_object(SceneObject* object) {
  if (cull_object(object, 1)) return;
  transform_to_world(object);
  cull_and_light(object);
  transform_to_camera(object);
  clip_polygons(object, 1);
  add_to_display_list(object, 1);
}

void BM_FramePipelineTwoObjects(benchmark::State& state) {
  set_up_scene();
  for (auto _ : state) {
    build_camera_matrix();
    add_to_display_list(nullptr, 0);
    run_object(&first_object);
    run_object(&second_object);
    benchmark::DoNotOptimize(display_count);
  }
  state.counters["polygons_listed"] = display_count;
}
BENCHMARK(BM_FramePipelineTwoObjects);

// The sort of `entries` polygons in the order two objects append them. Restoring the unsorted
// order each iteration is one copy of the pointer array, counted in the time.
void BM_SortDisplayList(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  add_to_display_list(nullptr, 0);
  for (int i = 0; i < entries; i++) {
    DisplayPolygon* entry = &display_polygons[i];
    entry->vertex_count = 3 + i % 2;
    for (int k = 0; k < 4; k++) entry->points[k].z = static_cast<float>((i * 7919) % 1000 + k);
    display_list[i] = entry;
  }
  DisplayPolygon* unsorted[DISPLAY_LIST_CAPACITY];
  std::memcpy(unsorted, display_list, sizeof unsorted);
  for (auto _ : state) {
    std::memcpy(display_list, unsorted, sizeof unsorted);
    display_count = entries;
    sort_display_list();
    benchmark::DoNotOptimize(display_list[0]);
  }
}
BENCHMARK(BM_SortDisplayList)->Arg(48)->Arg(96)->Arg(DISPLAY_LIST_CAPACITY);

}  // namespace
