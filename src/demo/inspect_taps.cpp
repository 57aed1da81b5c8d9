// The demo's taps for the frame inspector (inspect_taps.h).
#include "demo/inspect_taps.h"

#include "demo/starfield.h"
#include "display/planar.h"
#include "geometry/display_list.h"
#include "geometry/pipeline.h"
#include "geometry/view.h"
#include "inspect/inspect.h"
#include "raster/render.h"

static InspectPoint point_of(const Point4* p) { return {p->x, p->y, p->z}; }

// Why clip_polygons set `clipped`: every corner on the near side of the near plane, beyond the
// far plane, or else outside one of the side planes (its own test, a corner on a plane
// counting as outside).
static int clip_reason(const InspectCorners* corners) {
  bool all_near = true, all_far = true;
  for (int k = 0; k < corners->vertex_count; k++) {
    if (corners->camera[k].z > near_plane) all_near = false;
    if (corners->camera[k].z < far_plane) all_far = false;
  }
  if (all_near) return REJECT_NEAR;
  if (all_far) return REJECT_FAR;
  return REJECT_SIDE;
}

void inspect_note_object(const SceneObject* object) {
  for (int i = 0; i < object->polygon_count; i++) {
    const ObjectPolygon* polygon = &object->polygons[i];
    InspectCorners corners = {};
    corners.vertex_count = polygon->vertex_count == 4 ? 4 : 3;
    for (int k = 0; k < MAX_POLYGON_VERTICES; k++) {
      const int index = polygon_corner(polygon, k);
      corners.object_space[k] = point_of(&object->vertices[index]);
      corners.world[k] = point_of(&object->world_vertices[index]);
      corners.camera[k] = point_of(&object->camera_vertices[index]);
      project_point(&object->camera_vertices[index], &corners.screen_x[k], &corners.screen_y[k]);
    }
    const bool shaped = polygon->vertex_count >= 1 && polygon->vertex_count <= 4;
    const bool listed = polygon->visible != 0 && polygon->clipped == 0 && shaped;
    int reason = REJECT_BACK_FACE;
    if (polygon->visible != 0 && polygon->clipped != 0) reason = clip_reason(&corners);
    // A polygon of no corners or more than four is never listed; it has no reason of its own
    // and is left out.
    if (!listed && !shaped) continue;
    inspect_polygon(object->id, i, &corners, listed, reason);
  }
}

void inspect_note_object_rejected(const SceneObject* object) {
  inspect_object_rejected(object->id);
}

void inspect_note_stars() {
  for (int i = 0; i < STAR_COUNT; i++) {
    const int x = star_x[i], y = star_y[i];
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) continue;
    inspect_star(x, y, star_colour[i]);
  }
}
