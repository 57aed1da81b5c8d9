// Turning and placing objects. A rotation rewrites the object's vertices (there is no
// orientation matrix); placement sets the world position that the pipeline adds to them.
#pragma once

#include "geometry/object.h"

// How rotate_object turns: 1 (absolute), from the loaded shape in backup_vertices, so that an
// orientation is a pure function of the angles; 0 (incremental), the vertices as they are, so
// that the turns accumulate in them. 0 at load; the demo sets 1 at start-up and the c key
// toggles it.
extern int rotation_mode;

// Turns the object by ax, ay, az whole degrees about the x, then y, then z axis through its
// origin. With rotation_mode non-zero (absolute) the loaded shape in backup_vertices is turned
// and written over vertices; with rotation_mode 0 (incremental) vertices are turned in place.
// All three angles 0 change nothing in either mode. The caller wraps the angles into 0..359.
void rotate_object(SceneObject* object, int ax, int ay, int az);

// position := (x, y, z).
void set_object_position(SceneObject* object, int x, int y, int z);
// position += (dx, dy, dz). Not used by the running program.
void move_object(SceneObject* object, int dx, int dy, int dz);
// Scales the vertices (not backup_vertices) by s, each normal_length by s * s and the
// bounding radius by s. Not used by the running program.
void scale_object(SceneObject* object, float s);
