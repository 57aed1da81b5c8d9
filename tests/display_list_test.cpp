// The display list: what an append copies and what it leaves out, its capacity, short
// polygons, the depth of an entry and the far-to-near sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "geometry/display_list.h"
#include "geometry/object.h"

namespace {

// An object whose polygon i is a triangle of vertices 3i .. 3i+2 at camera depth depths[i]
// (all three corners), visible and not clipped, with colour i. At most 16 polygons.
void triangles_at(SceneObject* object, const std::vector<float>& depths) {
  ASSERT_LE(3 * depths.size(), static_cast<size_t>(MAX_OBJECT_VERTICES));
  *object = SceneObject();
  object->polygon_count = static_cast<int>(depths.size());
  object->vertex_count = 3 * object->polygon_count;
  for (int i = 0; i < object->polygon_count; i++) {
    ObjectPolygon* polygon = &object->polygons[i];
    polygon->vertex_count = 3;
    polygon->colour = i;
    polygon->visible = 1;
    for (int k = 0; k < 3; k++) {
      polygon->indices[k] = 3 * i + k;
      object->camera_vertices[3 * i + k] = Point4{static_cast<float>(k), 0, depths[i], 1};
    }
  }
}

// The depths of the listed entries in list order, each the z of its first point.
std::vector<float> listed_depths() {
  std::vector<float> depths;
  for (int i = 0; i < display_count; i++) depths.push_back(display_list[i]->points[0].z);
  return depths;
}

TEST(DisplayList, AppendsCopiesOfVisibleUnclippedPolygonsInOrder) {
  static SceneObject object;
  triangles_at(&object, {100, 200, 300, 400});
  object.polygons[1].visible = 0;  // back-facing
  object.polygons[2].clipped = 1;  // outside the view
  ObjectPolygon* quad = &object.polygons[3];
  quad->vertex_count = 4;
  quad->indices[3] = 0;
  quad->colour = 159;
  quad->lit_colour = 42;
  quad->render_mode = RENDER_TEXTURED_SHADED;
  quad->texture_number = 1;
  for (int k = 0; k < 4; k++) {
    quad->u[k] = 10 + k;
    quad->v[k] = 20 + k;
  }

  add_to_display_list(nullptr, 0);
  add_to_display_list(&object, 1);
  ASSERT_EQ(display_count, 2);
  EXPECT_EQ(display_list[0], &display_polygons[0]);
  EXPECT_EQ(display_list[1], &display_polygons[1]);
  EXPECT_EQ(display_list[0]->colour, 0);

  const DisplayPolygon* entry = display_list[1];
  EXPECT_EQ(entry->vertex_count, 4);
  EXPECT_EQ(entry->colour, 159);
  EXPECT_EQ(entry->lit_colour, 42);
  EXPECT_EQ(entry->render_mode, RENDER_TEXTURED_SHADED);
  EXPECT_EQ(entry->texture_number, 1);
  const float expected_x[4] = {0, 1, 2, 0};
  const float expected_z[4] = {400, 400, 400, 100};  // the fourth index names vertex 0
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(entry->points[k].x, expected_x[k]) << "point " << k;
    EXPECT_EQ(entry->points[k].z, expected_z[k]) << "point " << k;
    EXPECT_EQ(entry->u[k], 10 + k);
    EXPECT_EQ(entry->v[k], 20 + k);
  }

  add_to_display_list(nullptr, 0);
  EXPECT_EQ(display_count, 0);
  sort_display_list();  // nothing to sort
  EXPECT_EQ(display_count, 0);
}

TEST(DisplayList, RefusesAppendsOnceFull) {
  static SceneObject object;
  triangles_at(&object, {500});
  object.polygon_count = MAX_OBJECT_POLYGONS;
  for (ObjectPolygon& polygon : object.polygons) polygon = object.polygons[0];
  add_to_display_list(nullptr, 0);
  for (int i = 0; i < 6; i++) add_to_display_list(&object, 1);  // 288 polygons offered
  EXPECT_EQ(display_count, DISPLAY_LIST_CAPACITY);
  EXPECT_EQ(display_list[DISPLAY_LIST_CAPACITY - 1],
            &display_polygons[DISPLAY_LIST_CAPACITY - 1]);
  sort_display_list();
  EXPECT_EQ(display_count, DISPLAY_LIST_CAPACITY);
}

TEST(DisplayList, ShortPolygonsBecomeDegenerateTrianglesAndOthersAreLeftOut) {
  static SceneObject object;
  triangles_at(&object, {100, 200, 300, 400});
  for (int i = 0; i < 4; i++) object.camera_vertices[3 * i + 1].y = 7;  // mark each corner 1
  object.polygons[0].vertex_count = 2;
  object.polygons[0].u[1] = 5;
  object.polygons[1].vertex_count = 1;
  object.polygons[2].vertex_count = 0;
  object.polygons[3].vertex_count = 5;
  // Leftovers of an earlier frame in the entries that the short polygons take.
  for (DisplayPolygon& entry : display_polygons)
    for (Point4& p : entry.points) p = Point4{-999, -999, -999, 0};

  add_to_display_list(nullptr, 0);
  add_to_display_list(&object, 1);
  ASSERT_EQ(display_count, 2) << "no vertices, or more than four: not appended";

  const DisplayPolygon* line = display_list[0];
  EXPECT_EQ(line->vertex_count, 3);
  EXPECT_EQ(line->points[2].x, 1.0f) << "corner 2 repeats corner 1";
  EXPECT_EQ(line->points[2].y, 7.0f);
  EXPECT_EQ(line->points[2].z, 100.0f);
  EXPECT_EQ(line->u[2], 5);

  const DisplayPolygon* dot = display_list[1];
  EXPECT_EQ(dot->vertex_count, 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(dot->points[k].x, 0.0f) << "every corner repeats corner 0";
    EXPECT_EQ(dot->points[k].z, 200.0f);
  }
}

TEST(DisplayList, DepthComparesMeansWithTheShortThird) {
  // A triangle at 300, 300, 301 has depth 901 * 0.33333 = 300.33033, less than its true mean
  // 300.33333, and so less than a quadrilateral at 300.331.
  static DisplayPolygon triangle, quad, same_quad, unknown;
  triangle.vertex_count = 3;
  triangle.points[0].z = triangle.points[1].z = 300;
  triangle.points[2].z = 301;
  triangle.points[3].z = 100000;  // not part of a triangle
  quad.vertex_count = same_quad.vertex_count = 4;
  for (int k = 0; k < 4; k++) quad.points[k].z = same_quad.points[k].z = 300.331f;
  unknown.vertex_count = 3;
  unknown.points[0].z = unknown.points[1].z = unknown.points[2].z =
      std::numeric_limits<float>::quiet_NaN();

  struct Case {
    const char* name;
    DisplayPolygon* a;
    DisplayPolygon* b;
    int expected;
  };
  const Case cases[] = {
      {"deeper first", &quad, &triangle, -1},
      {"shallower later", &triangle, &quad, 1},
      {"equal depths", &quad, &same_quad, 0},
      {"not comparable", &unknown, &quad, 0},
  };
  for (const Case& c : cases) {
    DisplayPolygon* a = c.a;
    DisplayPolygon* b = c.b;
    EXPECT_EQ(compare_depth(&a, &b), c.expected) << c.name;
  }
}

TEST(DisplayList, SortRunsFarToNearAcrossObjects) {
  static SceneObject first, second;
  struct Case {
    const char* name;
    std::vector<float> first, second, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"two objects interleave", {100, 300, 500}, {200, 400}, {500, 400, 300, 200, 100}},
      {"already sorted", {900, 800, 700}, {}, {900, 800, 700}},
      {"one entry", {}, {42}, {42}},
      {"longer than a run of merges", {1, 9, 2, 8, 3, 7, 4, 6, 5, 10, 0},
       {15, 11, 14, 12, 13},
       {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    triangles_at(&first, c.first);
    triangles_at(&second, c.second);
    add_to_display_list(nullptr, 0);
    add_to_display_list(&first, 1);
    add_to_display_list(&second, 1);
    sort_display_list();
    EXPECT_EQ(listed_depths(), c.expected) << c.name;
  }

  // Depths that do not compare leave the order open, but every entry is still listed once.
  triangles_at(&first, {nan, 300, nan, 100, 200, nan});
  add_to_display_list(nullptr, 0);
  add_to_display_list(&first, 1);
  sort_display_list();
  std::vector<DisplayPolygon*> listed(display_list, display_list + display_count);
  std::sort(listed.begin(), listed.end());
  ASSERT_EQ(listed.size(), 6u);
  for (int i = 0; i < 6; i++) EXPECT_EQ(listed[i], &display_polygons[i]);
}

}  // namespace
