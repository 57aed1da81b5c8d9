// The polygon object that every geometry stage works on: SceneObject with its ObjectPolygon
// records, the limits that size their arrays, and the render mode numbers.
//
// An object holds four parallel vertex arrays (local, backup, world, camera) so that each
// pipeline stage reads one and writes the next without allocating. Only x, y and z of the
// vertices are used. Objects are static and start zero-filled.
#pragma once

#include "geometry/vectors.h"

const int MAX_OBJECT_VERTICES = 48;
const int MAX_OBJECT_POLYGONS = 48;
const int MAX_POLYGON_VERTICES = 4;

// Render modes. Mode 4 has no drawing of its own: the reader expects a texture-coordinate line
// for it, the lighting treats it as flat shaded and the dispatch draws it as vertices.
const int RENDER_VERTICES = 0;
const int RENDER_WIREFRAME = 1;
const int RENDER_CONSTANT = 2;
const int RENDER_FLAT = 3;
const int RENDER_MODE_4 = 4;
const int RENDER_TEXTURED = 5;
const int RENDER_TEXTURED_SHADED = 6;

// The colour that the reader gives every textured polygon (modes 5 and 6).
const int TEXTURED_POLYGON_COLOUR = 159;
// Texture frames that start-up fills (frames 0 and 1); every polygon's texture_number names one.
const int FILLED_TEXTURE_FRAMES = 2;

struct ObjectPolygon {
  int vertex_count;                   // 1..4; the pipeline handles 3 and 4
  int indices[MAX_POLYGON_VERTICES];  // 0-based into the object's vertex arrays, drawing order
  int u[MAX_POLYGON_VERTICES];        // texture coordinates of each vertex (textured modes)
  int v[MAX_POLYGON_VERTICES];
  int colour;          // palette index 0..255; 159 for textured polygons
  int lit_colour;      // colour to draw with this frame (mode 6: the light intensity)
  int render_mode;     // RENDER_*, or any other number the file gave
  int texture_number;  // texture frame, 0..FILLED_TEXTURE_FRAMES-1
  int visible;         // faces the viewer this frame
  int clipped;         // wholly outside the view volume this frame
  float normal_length; // length of the unnormalised normal of the loaded vertices
};

struct ObjectPosition {
  float x, y, z;
};

struct SceneObject {
  int id;            // object_count when the reader accepted the header; nothing reads it
  int vertex_count;  // 0..48
  Point4 vertices[MAX_OBJECT_VERTICES];         // object space, as loaded, then as rotated
  Point4 backup_vertices[MAX_OBJECT_VERTICES];  // the shape as loaded
  Point4 world_vertices[MAX_OBJECT_VERTICES];   // vertices + position, every frame
  Point4 camera_vertices[MAX_OBJECT_VERTICES];  // world_vertices in camera space, every frame
  int polygon_count;  // 0..48
  ObjectPolygon polygons[MAX_OBJECT_POLYGONS];
  float bounding_radius;  // largest distance of a loaded vertex from the object's origin
  int active;             // drawn only while non-zero
  ObjectPosition position;  // world position
};
