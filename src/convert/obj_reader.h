// Reads a Wavefront OBJ model (and its material libraries) into a SourceMesh with Debian's
// tinyobjloader: faces triangulated, degenerate triangles dropped, each triangle coloured from
// its material's diffuse colour or from the vertex colours.
//
// tinyobjloader rather than assimp: the converter reads OBJ only (the page takes PLG files made
// beforehand), and tinyobjloader gives what that needs (faces triangulated by ear clipping,
// materials, vertex colours, texture coordinates) in one small library, which the fuzz target
// feeds its inputs through; assimp would bring some forty formats and their readers.
#pragma once

#include <string>

#include "convert/source_mesh.h"

// Where a triangle's colour comes from: the vertex colours when the file has them, else the
// material (COLOURS_AUTO), or always the one or the other.
enum ColourSource { COLOURS_AUTO, COLOURS_MATERIAL, COLOURS_VERTEX };

// Most bytes of an OBJ file the converter reads; larger models are refused, not truncated.
const long OBJ_SIZE_LIMIT = 64L << 20;

// Reads the OBJ text (UTF-8 or ASCII, or UTF-16 with a byte order mark, which is turned into
// UTF-8 first). Material libraries are looked for in material_folder (ending in '/'); with an
// empty folder none are read. Returns 1, or 0 with the reason in *reason: no faces (points or
// lines only), no triangle with an area, coordinates that are not finite numbers.
int read_obj_text(const std::string& text, const std::string& material_folder, ColourSource colours,
                  SourceMesh* mesh, std::string* reason);

// Reads the named file as above, its material libraries from the file's folder. Returns 0 with
// the reason also when the file cannot be read or is larger than OBJ_SIZE_LIMIT.
int read_obj_file(const char* path, ColourSource colours, SourceMesh* mesh, std::string* reason);
