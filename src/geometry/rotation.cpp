// Object rotation (absolute or incremental, chosen by rotation_mode) and placement.
#include "geometry/rotation.h"

// Turns, places and resizes an object by overwriting its own vertices and position, so no matrix
// outlives a call. rotate_object folds the non-zero angles into one matrix and applies it to every
// vertex from the source that rotation_mode selects.
int rotation_mode = 0;

void rotate_object(SceneObject* object, int ax, int ay, int az) {
  // Past this point at least one factor exists, so rotation is filled before it is read.
  if (ax == 0 && ay == 0 && az == 0) return;

  // R = Rx * Ry * Rz over the factors whose angle is not 0.
  Matrix4 rotation, factor, product;
  bool have_rotation = false;
  const int angles[3] = {ax, ay, az};
  for (int axis = 0; axis < 3; axis++) {
    if (angles[axis] == 0) continue;
    // The first factor goes straight into rotation and later ones are multiplied on its right.
    // Angles (0, 90, 30) give Ry(90), then Ry(90) * Rz(30).
    Matrix4* target = have_rotation ? &factor : &rotation;
    if (axis == 0) rotation_x(target, angles[axis]);
    if (axis == 1) rotation_y(target, angles[axis]);
    if (axis == 2) rotation_z(target, angles[axis]);
    if (have_rotation) {
      matrix_multiply(&rotation, &factor, &product);
      rotation = product;
    }
    have_rotation = true;
  }

  const Point4* source = rotation_mode ? object->backup_vertices : object->vertices;
  const float* r = rotation.m;
  for (int i = 0; i < object->vertex_count; i++) {
    // All three coordinates are read before any store, because in incremental mode source[i] and
    // out are the same vertex.
    double x = source[i].x, y = source[i].y, z = source[i].z;
    Point4* out = &object->vertices[i];
    out->x = static_cast<float>(x * r[0] + y * r[4] + z * r[8]);
    out->y = static_cast<float>(x * r[1] + y * r[5] + z * r[9]);
    out->z = static_cast<float>(x * r[2] + y * r[6] + z * r[10]);
  }
}

void set_object_position(SceneObject* object, int x, int y, int z) {
  object->position.x = static_cast<float>(x);
  object->position.y = static_cast<float>(y);
  object->position.z = static_cast<float>(z);
}

void move_object(SceneObject* object, int dx, int dy, int dz) {
  object->position.x += static_cast<float>(dx);
  object->position.y += static_cast<float>(dy);
  object->position.z += static_cast<float>(dz);
}

void scale_object(SceneObject* object, float s) {
  for (int i = 0; i < object->vertex_count; i++) {
    object->vertices[i].x *= s;
    object->vertices[i].y *= s;
    object->vertices[i].z *= s;
  }
  // The length comes from a cross product of two edges, each scaled by s: s = 3 gives 9 times the
  // length.
  for (int i = 0; i < object->polygon_count; i++) object->polygons[i].normal_length *= s * s;
  object->bounding_radius *= s;
}
