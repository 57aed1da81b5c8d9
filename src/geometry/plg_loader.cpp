// The PLG reader (see plg_loader.h for the format and the refusals).
//
// Every field is read token by token with explicit bounds: no number is converted with a
// routine whose overflow is undefined, no index is stored that names a vertex outside the
// object, and no polygon gets more index slots than the record has.
#include "geometry/plg_loader.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machine/runtime.h"

int object_count = 0;

// read_plg_line with a budget: every byte taken from the file costs one, and once *budget is
// spent the file counts as ended. Lines are read byte by byte (as fgets reads them) so that the
// cost is known even for bytes that a C string cannot hold.
static char* read_budgeted_line(char* buffer, int capacity, FILE* file, long* budget) {
  if (capacity <= 0) return nullptr;
  char line[PLG_LINE_CAPACITY];  // at most 79 characters of a line and a terminator
  for (;;) {
    size_t length = 0;
    bool at_end = false;
    while (length < sizeof line - 1) {
      if (*budget <= 0) return nullptr;
      int c = getc(file);
      if (c == EOF) {
        at_end = true;
        break;
      }
      --*budget;
      line[length++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (at_end && length == 0) return nullptr;
    line[length] = '\0';
    length = strlen(line);  // a NUL byte ends the line's text, as it does for fgets' caller
    if (length > 0 && line[length - 1] == '\n') {
      line[--length] = '\0';
      if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    }
    const char* text = line;
    while (*text == ' ') text++;
    int copied = 0;
    while (text[copied] != '\0' && text[copied] != '#' && text[copied] != ';' &&
           copied < capacity - 1) {
      buffer[copied] = text[copied];
      copied++;
    }
    buffer[copied] = '\0';
    if (copied > 0) return buffer;
  }
}

char* read_plg_line(char* buffer, int capacity, FILE* file) {
  long budget = PLG_INPUT_LIMIT;
  return read_budgeted_line(buffer, capacity, file, &budget);
}

// What one load may still read of its file (see PLG_INPUT_LIMIT).
static long load_budget = 0;

static char* next_line(char* buffer, int capacity, FILE* file) {
  return read_budgeted_line(buffer, capacity, file, &load_budget);
}

static int clamp_to_int(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Reads the next decimal integer at *cursor (leading white space of any kind skipped) and
// moves the cursor past it. 0 when there is no number there.
static int next_int(const char** cursor, int* value) {
  char* end = nullptr;
  long parsed = strtol(*cursor, &end, 10);
  if (end == *cursor) return 0;
  *value = clamp_to_int(parsed);
  *cursor = end;
  return 1;
}

// Reads the next number at *cursor as "%f" does and moves past it. 0 when there is none.
static int next_float(const char** cursor, float* value) {
  char* end = nullptr;
  float parsed = strtof(*cursor, &end);
  if (end == *cursor) return 0;
  *value = parsed;
  *cursor = end;
  return 1;
}

// Polygon lines are split at space characters only (a tab belongs to its token). Returns the
// next token, terminated in place, or nullptr when the line has no more.
static char* next_token(char** cursor) {
  char* p = *cursor;
  while (*p == ' ') p++;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && *p != ' ') p++;
  if (*p == ' ') *p++ = '\0';
  *cursor = p;
  return token;
}

// A token as atoi reads it (leading white space, a sign, digits; no digits give 0), clamped
// to the int range instead of overflowing.
static int token_to_int(const char* token) {
  return clamp_to_int(strtol(token, nullptr, 10));
}

// The colour word: hexadecimal after a leading "0x" or "0X", decimal otherwise; only its low
// 32 bits count.
static uint32_t colour_word(const char* token) {
  if (token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    return static_cast<uint32_t>(strtoul(token + 2, nullptr, 16));
  }
  return static_cast<uint32_t>(strtol(token, nullptr, 10));
}

static bool coordinate_usable(float value) {
  return std::isfinite(value) && std::fabs(value) <= PLG_COORDINATE_LIMIT;
}

static void print_limit(int limit, const char* what) {
  console_printf("sorry... right now the engine is limited to %d %s per object\n", limit, what);
  console_printf("you can change the limit and rebuild the demo if you wish...\n");
}

enum PlgResult { PLG_OK, PLG_MISSING, PLG_VERTEX_LIMIT, PLG_POLYGON_LIMIT, PLG_POLYGON_SIZE,
                 PLG_VERTEX_INDEX };

static PlgResult read_header(SceneObject* object, FILE* file) {
  char line[PLG_LINE_CAPACITY];
  if (!next_line(line, sizeof line, file)) return PLG_MISSING;
  const char* cursor = line;
  while (*cursor != '\0' && isspace(static_cast<unsigned char>(*cursor))) cursor++;
  if (*cursor == '\0') return PLG_MISSING;
  while (*cursor != '\0' && !isspace(static_cast<unsigned char>(*cursor))) cursor++;  // the name
  int vertex_count = 0, polygon_count = 0;
  if (!next_int(&cursor, &vertex_count) || !next_int(&cursor, &polygon_count)) return PLG_MISSING;
  // Taken as unsigned, a negative count is beyond every limit.
  if (static_cast<unsigned>(vertex_count) > static_cast<unsigned>(MAX_OBJECT_VERTICES)) {
    return PLG_VERTEX_LIMIT;
  }
  if (static_cast<unsigned>(polygon_count) > static_cast<unsigned>(MAX_OBJECT_POLYGONS)) {
    return PLG_POLYGON_LIMIT;
  }
  object->vertex_count = vertex_count;
  object->polygon_count = polygon_count;
  object->active = 1;
  object->position = ObjectPosition{0.0f, 0.0f, 0.0f};
  object->id = object_count;
  object_count++;
  return PLG_OK;
}

static PlgResult read_vertices(SceneObject* object, FILE* file, float scale) {
  char line[PLG_LINE_CAPACITY];
  for (int i = 0; i < object->vertex_count; i++) {
    if (!next_line(line, sizeof line, file)) return PLG_MISSING;
    const char* cursor = line;
    float xyz[3];
    for (int k = 0; k < 3; k++) {
      if (!next_float(&cursor, &xyz[k])) return PLG_MISSING;
      xyz[k] *= scale;  // the limit is the loaded object's: checked once, after scaling
      if (!coordinate_usable(xyz[k])) return PLG_MISSING;
    }
    Point4* vertex = &object->vertices[i];
    vertex->x = xyz[0];
    vertex->y = xyz[1];
    vertex->z = xyz[2];
  }
  return PLG_OK;
}

static PlgResult read_polygons(SceneObject* object, FILE* file) {
  char line[PLG_LINE_CAPACITY];
  int last_texture = 0;  // the frame of the most recent textured polygon
  for (int i = 0; i < object->polygon_count; i++) {
    if (!next_line(line, sizeof line, file)) return PLG_MISSING;
    char* cursor = line;
    const char* token = next_token(&cursor);
    if (!token) return PLG_MISSING;
    uint32_t word = colour_word(token);
    int colour = static_cast<int>(word & 0xFF);
    int mode = static_cast<int>(word >> 12);
    int texture = last_texture;
    if (mode == RENDER_TEXTURED || mode == RENDER_TEXTURED_SHADED) {
      texture = colour < FILLED_TEXTURE_FRAMES ? colour : 0;
      colour = TEXTURED_POLYGON_COLOUR;
      last_texture = texture;
    }
    token = next_token(&cursor);
    if (!token) return PLG_MISSING;
    int count = token_to_int(token);
    if (count <= 0 || count > MAX_POLYGON_VERTICES) return PLG_POLYGON_SIZE;

    ObjectPolygon* polygon = &object->polygons[i];
    *polygon = ObjectPolygon();
    polygon->vertex_count = count;
    polygon->colour = colour;
    polygon->render_mode = mode;
    polygon->texture_number = texture;
    polygon->visible = 1;
    polygon->clipped = 0;
    // A short line is a missing token, whatever the indices it does hold; only a line with
    // all its indices can have one out of range.
    int indices[MAX_POLYGON_VERTICES];
    for (int k = 0; k < count; k++) {
      token = next_token(&cursor);
      if (!token) return PLG_MISSING;
      indices[k] = token_to_int(token);
    }
    for (int k = 0; k < count; k++) {
      if (indices[k] < 0 || indices[k] >= object->vertex_count) return PLG_VERTEX_INDEX;
      polygon->indices[k] = indices[k];
    }
    // Slots a polygon of fewer than three vertices leaves unread stay 0, a vertex of the
    // object (its one index was checked), so the normal below names real vertices.
    const Point4* p0 = &object->vertices[polygon->indices[0]];
    const Point4* p1 = &object->vertices[polygon->indices[1]];
    const Point4* p2 = &object->vertices[polygon->indices[2]];
    Point4 a, b, normal;
    vector_subtract(p0, p1, &a);
    vector_subtract(p0, p2, &b);
    vector_cross(&b, &a, &normal);
    polygon->normal_length = vector_length(&normal);
  }
  return PLG_OK;
}

static PlgResult read_texture_coordinates(SceneObject* object, FILE* file) {
  char line[PLG_LINE_CAPACITY];
  for (int i = 0; i < object->polygon_count; i++) {
    ObjectPolygon* polygon = &object->polygons[i];
    int mode = polygon->render_mode;
    if (mode != RENDER_MODE_4 && mode != RENDER_TEXTURED && mode != RENDER_TEXTURED_SHADED) {
      continue;
    }
    if (!next_line(line, sizeof line, file)) return PLG_MISSING;
    int count = polygon->vertex_count;
    if (count != 3 && count != 4) continue;
    const char* cursor = line;
    int uv[2 * MAX_POLYGON_VERTICES];
    for (int k = 0; k < 2 * count; k++) {
      if (!next_int(&cursor, &uv[k])) return PLG_MISSING;
    }
    for (int k = 0; k < count; k++) {
      polygon->u[k] = uv[2 * k];
      polygon->v[k] = uv[2 * k + 1];
    }
  }
  return PLG_OK;
}

static PlgResult read_object(SceneObject* object, FILE* file, float scale) {
  PlgResult result = read_header(object, file);
  if (result == PLG_OK) result = read_vertices(object, file, scale);
  if (result == PLG_OK) result = read_polygons(object, file);
  if (result == PLG_OK) result = read_texture_coordinates(object, file);
  return result;
}

int load_plg(SceneObject* object, const char* file_name, float scale) {
  FILE* file = fopen(file_name, "r");
  if (!file) {
    console_printf("\nCouldn't open file %s", file_name);
    return 0;
  }
  // Start from an empty object, as static storage does, so that nothing of an earlier load
  // shows through (element 12 of a smaller object's vertices stays zero).
  *object = SceneObject();
  load_budget = PLG_INPUT_LIMIT;
  PlgResult result = read_object(object, file, scale);
  fclose(file);
  switch (result) {
    case PLG_OK:
      compute_bounding_radius(object);
      return 1;
    case PLG_MISSING:
      console_printf("\nError with PLG file %s", file_name);
      break;
    case PLG_VERTEX_LIMIT:
      print_limit(MAX_OBJECT_VERTICES, "vertices");
      break;
    case PLG_POLYGON_LIMIT:
      print_limit(MAX_OBJECT_POLYGONS, "polygons");
      break;
    case PLG_POLYGON_SIZE:
      console_printf("\nError with PLG file (number of vertices) %s", file_name);
      break;
    case PLG_VERTEX_INDEX:
      console_printf("\nError with PLG file (vertex index) %s", file_name);
      break;
  }
  return 0;
}

float compute_bounding_radius(SceneObject* object) {
  float radius = 0.0f;
  for (int i = 0; i < object->vertex_count; i++) {
    const Point4* p = &object->vertices[i];
    double x = p->x, y = p->y, z = p->z;
    float distance = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    if (distance > radius) radius = distance;
  }
  object->bounding_radius = radius;
  return radius;
}
