// The per-frame object pipeline (see pipeline.h): camera matrix, object rejection, world
// transform, back-face culling with flat lighting, camera transform, polygon rejection. The
// precision of its sums and comparisons, and which way a front face runs, follow
// geometry/CONVENTIONS.md; the single-precision comparisons matter at the planes: cz - r for
// cz = far_plane + r gives far_plane again, which a wider evaluation would not.
#include "geometry/pipeline.h"

#include "display/shade_table.h"
#include "geometry/view.h"

Matrix4 camera_matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The polygon's vertex count as the stages use it for its corners: 1..4.
static int corner_count(const ObjectPolygon* polygon) {
  int count = polygon->vertex_count;
  if (count < 1) return 1;
  if (count > MAX_POLYGON_VERTICES) return MAX_POLYGON_VERTICES;
  return count;
}

int polygon_corner(const ObjectPolygon* polygon, int k) {
  const int count = corner_count(polygon);
  return polygon->indices[k < count ? k : count - 1];
}

void build_camera_matrix() {
  Matrix4 translate, rotate_x, rotate_y, rotate_z, step1, step2;

  matrix_identity(&translate);
  translate.m[4 * 3 + 0] = -camera_pos.x;
  translate.m[4 * 3 + 1] = -camera_pos.y;
  translate.m[4 * 3 + 2] = -camera_pos.z;

  // The transposes of the object rotations: the world turns against the camera.
  int a = trig_index(camera_angles[0]);
  matrix_identity(&rotate_x);
  rotate_x.m[4 * 1 + 1] = cos_table[a];
  rotate_x.m[4 * 1 + 2] = -sin_table[a];
  rotate_x.m[4 * 2 + 1] = sin_table[a];
  rotate_x.m[4 * 2 + 2] = cos_table[a];

  a = trig_index(camera_angles[1]);
  matrix_identity(&rotate_y);
  rotate_y.m[4 * 0 + 0] = cos_table[a];
  rotate_y.m[4 * 0 + 2] = sin_table[a];
  rotate_y.m[4 * 2 + 0] = -sin_table[a];
  rotate_y.m[4 * 2 + 2] = cos_table[a];

  a = trig_index(camera_angles[2]);
  matrix_identity(&rotate_z);
  rotate_z.m[4 * 0 + 0] = cos_table[a];
  rotate_z.m[4 * 0 + 1] = -sin_table[a];
  rotate_z.m[4 * 1 + 0] = sin_table[a];
  rotate_z.m[4 * 1 + 1] = cos_table[a];

  matrix_multiply(&translate, &rotate_x, &step1);
  matrix_multiply(&step1, &rotate_y, &step2);
  matrix_multiply(&step2, &rotate_z, &camera_matrix);
}

int cull_object(const SceneObject* object, int mode) {
  if (object->active == 0) return 1;

  const Point4 centre = {object->position.x, object->position.y, object->position.z, 1.0f};
  Point4 c;
  vector_times_matrix(&centre, &camera_matrix, &c);
  const float r = object->bounding_radius;

  if (c.z - r > far_plane) return 1;
  if (c.z + r < near_plane) return 1;
  if (mode == 0) return 0;

  const float distance = static_cast<float>(view_distance);
  const float half_width = 160.0f * c.z / distance;
  if (c.x - r > half_width || c.x + r < -half_width) return 1;
  const float half_height = 200.0f * c.z / distance;  // 200 here, though projection doubles y
  if (c.y - r > half_height || c.y + r < -half_height) return 1;
  return 0;
}

void transform_to_world(SceneObject* object) {
  const ObjectPosition p = object->position;
  for (int i = 0; i < object->vertex_count; i++) {
    const Point4* v = &object->vertices[i];
    Point4* w = &object->world_vertices[i];
    w->x = v->x + p.x;
    w->y = v->y + p.y;
    w->z = v->z + p.z;
  }
  for (int i = 0; i < object->polygon_count; i++) {
    object->polygons[i].visible = 1;
    object->polygons[i].clipped = 0;
  }
}

// The shade_table entry of a colour at an intensity, both held inside the table.
static int shade_of(int colour, int intensity) {
  if (colour < 0) colour = 0;
  if (colour > SHADE_COLOURS - 1) colour = SHADE_COLOURS - 1;
  return shade_table[colour * SHADE_LEVELS + intensity];
}

void cull_and_light(SceneObject* object) {
  for (int i = 0; i < object->polygon_count; i++) {
    ObjectPolygon* polygon = &object->polygons[i];

    // Vertices only and wireframe are neither culled nor lit.
    if (polygon->render_mode <= RENDER_WIREFRAME) {
      polygon->visible = 1;
      polygon->clipped = 0;
      polygon->lit_colour = polygon->colour - 15;
      continue;
    }

    const Point4* p0 = &object->world_vertices[polygon_corner(polygon, 0)];
    const Point4* p1 = &object->world_vertices[polygon_corner(polygon, 1)];
    const Point4* p2 = &object->world_vertices[polygon_corner(polygon, 2)];
    Point4 a, b, normal, to_camera;
    vector_subtract(p0, p1, &a);
    vector_subtract(p0, p2, &b);
    vector_cross(&b, &a, &normal);
    vector_subtract(p0, &camera_pos, &to_camera);

    // Edge-on (and a degenerate polygon, whose normal is 0) is not visible.
    if (vector_dot(&normal, &to_camera) > 0.0) {
      polygon->visible = 1;
    } else {
      polygon->visible = 0;
      continue;
    }

    if (polygon->render_mode <= RENDER_CONSTANT) {
      polygon->lit_colour = polygon->colour;
      continue;
    }

    // The normal is not unit length: dividing by its length from the load gives 63 cos.
    const double d = vector_dot(&normal, &light_dir);
    double intensity = ambient_light;
    if (d > 0.0) {
      intensity = d * 63.0 / polygon->normal_length + ambient_light;
      if (intensity > 63.0) intensity = 63.0;
    }
    int k = truncate_to_int(intensity);
    if (k < 0) k = 0;
    if (k > SHADE_LEVELS - 1) k = SHADE_LEVELS - 1;

    polygon->lit_colour =
        polygon->render_mode == RENDER_TEXTURED_SHADED ? k : shade_of(polygon->colour, k);
  }
}

void transform_to_camera(SceneObject* object) {
  const float* m = camera_matrix.m;
  for (int i = 0; i < object->vertex_count; i++) {
    const double x = object->world_vertices[i].x;
    const double y = object->world_vertices[i].y;
    const double z = object->world_vertices[i].z;
    Point4* c = &object->camera_vertices[i];
    c->x = static_cast<float>(x * m[0] + y * m[4] + z * m[8] + m[12]);
    c->y = static_cast<float>(x * m[1] + y * m[5] + z * m[9] + m[13]);
    c->z = static_cast<float>(x * m[2] + y * m[6] + z * m[10] + m[14]);
  }
}

// Whether every corner lies on the outer side of one of the six planes of the view pyramid,
// a corner on a plane counting as outside. Each corner meets the side planes at its own depth.
static bool outside_view_volume(const Point4* const* corners, int count) {
  const float distance = static_cast<float>(view_distance);
  bool inside_near = false, inside_far = false, inside_left = false, inside_right = false,
       inside_bottom = false, inside_top = false;
  for (int k = 0; k < count; k++) {
    const Point4* p = corners[k];
    const float half_width = 160.0f * p->z / distance;
    const float half_height = 200.0f * p->z / distance;
    if (p->z > near_plane) inside_near = true;
    if (p->z < far_plane) inside_far = true;
    if (p->x > -half_width) inside_left = true;
    if (p->x < half_width) inside_right = true;
    if (p->y > -half_height) inside_bottom = true;
    if (p->y < half_height) inside_top = true;
  }
  return !inside_near || !inside_far || !inside_left || !inside_right || !inside_bottom ||
         !inside_top;
}

// Whether every corner is nearer than the near plane, or every corner farther than the far
// plane; a corner on a plane counts as inside.
static bool outside_depth_range(const Point4* const* corners, int count) {
  bool all_near = true, all_far = true;
  for (int k = 0; k < count; k++) {
    if (!(corners[k]->z < near_plane)) all_near = false;
    if (!(corners[k]->z > far_plane)) all_far = false;
  }
  return all_near || all_far;
}

void clip_polygons(SceneObject* object, int mode) {
  if (mode != 0 && mode != 1) return;
  for (int i = 0; i < object->polygon_count; i++) {
    ObjectPolygon* polygon = &object->polygons[i];
    const int count = polygon->vertex_count == 4 ? 4 : 3;
    const Point4* corners[MAX_POLYGON_VERTICES];
    for (int k = 0; k < count; k++) {
      corners[k] = &object->camera_vertices[polygon_corner(polygon, k)];
    }
    const bool outside =
        mode == 1 ? outside_view_volume(corners, count) : outside_depth_range(corners, count);
    if (outside) polygon->clipped = 1;
  }
}
