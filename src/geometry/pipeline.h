// The per-frame object pipeline: the camera matrix, the whole-object rejection against the view
// volume, the world transform, back-face removal with flat lighting, the camera transform and the
// per-polygon rejection. Each stage reads one of the object's vertex arrays and writes the next,
// so nothing is allocated.
//
// Per frame: build_camera_matrix once; then for each object, unless cull_object rejects it,
// transform_to_world, cull_and_light, transform_to_camera, clip_polygons and the display list's
// add_to_display_list, in that order. transform_to_world resets the flags that the two later
// stages set, and clip_polygons only ever sets `clipped`.
//
// Polygons of fewer than three vertices (the reader accepts one and two) are degenerate
// triangles: a corner the polygon does not have repeats its last vertex (polygon_corner), so no
// stage reads an index slot the reader left unset. Their normal is 0, so in modes 2 and above
// they are never visible, while in modes 0 and 1 they are drawn as points or a line.
//
// The camera, light and clip distances the stages read are the view's (geometry/view.h).
#pragma once

#include "geometry/object.h"
#include "geometry/vectors.h"

// World space to camera space for the current frame (x right, y up, z into the scene).
extern Matrix4 camera_matrix;

// camera_matrix := T(-camera_pos) * Rx'(camera_angles[0]) * Ry'(camera_angles[1]) *
// Rz'(camera_angles[2]), the primes being the transposed (inverse) rotations: the world is moved
// by -camera_pos, then turned about x, y and z by the negated angles.
void build_camera_matrix();

// Non-zero when the object is to be skipped this frame: inactive, or its bounding sphere about
// `position` lies wholly beyond the far plane or before the near plane, or (mode non-zero)
// wholly outside one of the four side planes of the view pyramid. A sphere that exactly touches
// a plane from outside passes. The frame loop passes mode 1.
int cull_object(const SceneObject* object, int mode);

// world_vertices := vertices + position; every polygon's visible := 1 and clipped := 0.
void transform_to_world(SceneObject* object);

// For every polygon: modes 0 and 1 are always visible and carry colour - 15. Other modes are
// visible only when they face the camera (their first three world vertices run counter-
// clockwise as the camera sees them; edge-on is not visible); mode 2 then carries its colour,
// the other modes the shade_table entry of their colour at the flat-lit intensity
// (ambient_light plus 63 times the cosine to light_dir, at most 63), and mode 6 the intensity
// itself. Colour and intensity are clamped into the table (0..255, 0..63) before the lookup.
void cull_and_light(SceneObject* object);

// camera_vertices := world_vertices * camera_matrix (x, y and z).
void transform_to_camera(SceneObject* object);

// Sets `clipped` of every polygon that lies wholly outside the view volume. Mode 1 (the frame
// loop's): all corners outside one of the near, far, left, right, bottom or top planes, a
// corner on a plane counting as outside. Mode 0: all corners nearer than near_plane or all
// farther than far_plane, a corner on the plane counting as inside. A quadrilateral is tested
// by its four corners, any other polygon as a triangle. Never clears `clipped`.
void clip_polygons(SceneObject* object, int mode);

// The vertex index of corner k (0..3) of a polygon: indices[k] while k is below its vertex
// count, otherwise its last vertex (indices[count - 1], the count taken as 1..4). Used by every
// stage that reads a polygon's corners, so a short polygon never reads an unset slot.
int polygon_corner(const ObjectPolygon* polygon, int k);
