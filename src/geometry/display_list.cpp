// The display list (see display_list.h): camera-space copies of this frame's surviving polygons
// and their far-to-near depth sort.
//
// The list holds at most DISPLAY_LIST_CAPACITY entries; once full, further polygons are not
// appended (the scene's two objects reach at most 96). Every entry is a triangle or a
// quadrilateral: a polygon of one or two vertices becomes a degenerate triangle whose missing
// corners repeat its last vertex (as the pipeline treats it), so no entry carries points left
// over from an earlier frame; a polygon with no vertices or more than four is never appended.
//
// The sort is a stable merge sort over the pointers with a static scratch array: it never
// allocates (the C library's qsort may, for longer lists), and it stays within the array
// whatever the comparator answers, also for depths that do not compare (NaN). Equal depths keep
// their append order.
#include "geometry/display_list.h"

#include "geometry/pipeline.h"
#include "inspect/inspect.h"

DisplayPolygon display_polygons[DISPLAY_LIST_CAPACITY];
DisplayPolygon* display_list[DISPLAY_LIST_CAPACITY];
int display_count = 0;

static DisplayPolygon* sort_scratch[DISPLAY_LIST_CAPACITY];

// Copies one polygon into the next free entry.
static void append_polygon(const SceneObject* object, const ObjectPolygon* polygon) {
  DisplayPolygon* entry = &display_polygons[display_count];
  const int given = polygon->vertex_count;
  const int count = given == MAX_POLYGON_VERTICES ? MAX_POLYGON_VERTICES : 3;

  entry->vertex_count = count;
  entry->colour = polygon->colour;
  entry->lit_colour = polygon->lit_colour;
  entry->render_mode = polygon->render_mode;
  entry->texture_number = polygon->texture_number;
  for (int k = 0; k < count; k++) {
    const int slot = k < given ? k : given - 1;
    const Point4* p = &object->camera_vertices[polygon_corner(polygon, k)];
    entry->points[k].x = p->x;
    entry->points[k].y = p->y;
    entry->points[k].z = p->z;
    entry->u[k] = polygon->u[slot];
    entry->v[k] = polygon->v[slot];
  }

  display_list[display_count] = entry;
  if (inspect_recording)
    inspect_list_append(display_count, object->id, static_cast<int>(polygon - object->polygons));
  display_count++;
}

void add_to_display_list(SceneObject* object, int flag) {
  if (flag == 0) {
    display_count = 0;
    return;
  }
  for (int i = 0; i < object->polygon_count; i++) {
    const ObjectPolygon* polygon = &object->polygons[i];
    if (polygon->visible == 0 || polygon->clipped != 0) continue;
    if (polygon->vertex_count < 1 || polygon->vertex_count > MAX_POLYGON_VERTICES) continue;
    if (display_count >= DISPLAY_LIST_CAPACITY) return;
    append_polygon(object, polygon);
  }
}

// Mean camera depth as the sort sees it: a triangle's sum times the single-precision 0.33333
// (slightly less than a third), a quadrilateral's times 0.25. Sums in double precision.
double display_depth(const DisplayPolygon* entry) {
  const Point4* p = entry->points;
  if (entry->vertex_count == 3) {
    const double sum = static_cast<double>(p[0].z) + p[1].z + p[2].z;
    return sum * static_cast<double>(0.33333f);
  }
  const double sum = static_cast<double>(p[0].z) + p[1].z + p[2].z + p[3].z;
  return sum * static_cast<double>(0.25f);
}

int compare_depth(const void* a, const void* b) {
  const double depth_a = display_depth(*static_cast<DisplayPolygon* const*>(a));
  const double depth_b = display_depth(*static_cast<DisplayPolygon* const*>(b));
  if (depth_a > depth_b) return -1;
  if (depth_a < depth_b) return 1;
  return 0;
}

// Merges the sorted runs from[begin, middle) and from[middle, end) into to[begin, end), the
// left run winning ties.
static void merge_runs(DisplayPolygon* const* from, DisplayPolygon** to, int begin, int middle,
                       int end) {
  int left = begin, right = middle;
  for (int out = begin; out < end; out++) {
    if (left < middle && (right >= end || compare_depth(&from[left], &from[right]) <= 0)) {
      to[out] = from[left++];
    } else {
      to[out] = from[right++];
    }
  }
}

void sort_display_list() {
  int count = display_count;
  if (count > DISPLAY_LIST_CAPACITY) count = DISPLAY_LIST_CAPACITY;
  if (count < 2) return;

  // Bottom-up: runs of width 1, 2, 4, ... merged back and forth between the two arrays.
  DisplayPolygon** from = display_list;
  DisplayPolygon** to = sort_scratch;
  for (int width = 1; width < count; width *= 2) {
    for (int begin = 0; begin < count; begin += 2 * width) {
      const int middle = begin + width < count ? begin + width : count;
      const int end = begin + 2 * width < count ? begin + 2 * width : count;
      merge_runs(from, to, begin, middle, end);
    }
    DisplayPolygon** swap = from;
    from = to;
    to = swap;
  }
  if (from != display_list) {
    for (int i = 0; i < count; i++) display_list[i] = from[i];
  }
}
