// polydemo-plg: converts a Wavefront OBJ model into a PLG object the demo draws.
//
//   polydemo-plg [OPTIONS] IN.obj OUT.plg
//
// Exit status: 0 written; 1 the output could not be written; 2 a bad command line, or a model
// refused (unreadable, no faces, cannot be brought within the limits), with the reason on stderr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/converter.h"
#include "convert/obj_reader.h"

namespace {

const char* const PROGRAM = "polydemo-plg";

// The whole text is one printf format made of adjoining string literals, so a percent sign added
// to it must be doubled. The ranges and defaults quoted here are plain words: they have to be kept
// in step by hand with the checks in main and the initial values in ConvertOptions.
void print_help() {
  printf(
      "Usage: polydemo-plg [OPTION]... IN.obj OUT.plg\n"
      "Converts a Wavefront OBJ model (with its material libraries) into a PLG object that the\n"
      "polygon demo draws: simplified to the demo's limits of 48 vertices and 48 polygons,\n"
      "every face turned outward, centred and scaled, each polygon coloured from the nearest\n"
      "of the picture's colour ramps. The file is checked with the demo's own reader before\n"
      "it replaces OUT.plg. A report of what was done goes to stdout.\n"
      "\n"
      "Options (an option's value may also be given as --option=VALUE):\n"
      "  --help              show this text and exit\n"
      "  --version           show the version and exit\n"
      "  --size RADIUS       the object's radius, the largest distance of a vertex from\n"
      "                      its centre, 1 to 10000 (default 70, as the demo's cube)\n"
      "  --mode MODE         the polygons' render mode (default 3):\n"
      "                        0 vertices only, 1 wireframe, 2 constant shaded,\n"
      "                        3 flat shaded, 4 lit as 3 and drawn as 0,\n"
      "                        5 textured, 6 textured and shaded\n"
      "  --texture N         the texture of modes 5 and 6: 0 (tiles, default) or 1 (bricks)\n"
      "  --colours FROM      where polygon colours come from: auto (default: the vertex\n"
      "                      colours when every vertex line has one, else the materials),\n"
      "                      material, or vertex\n"
      "  --uv FROM           texture coordinates of modes 4 to 6: auto (default: the\n"
      "                      file's when every face has them, else planar), obj (the\n"
      "                      file's, refused without), or planar (each face projected\n"
      "                      along the axis it most nearly faces)\n"
      "  --two-sided         give every face a turned-round copy, so that an open surface\n"
      "                      (a sheet, a shell) shows from behind too; the simplification\n"
      "                      then aims at 24 faces\n"
      "  --name NAME         the object's name in the file (default: from IN's name)\n"
      "\n"
      "Exit status: 0 written; 1 OUT.plg could not be written; 2 a bad command line, or a\n"
      "model refused (unreadable, no faces, or not simplifiable to the limits), with the\n"
      "reason on stderr.\n"
      "\n"
      "To see the object in the demo: polydemo --cube OUT.plg (or --flame OUT.plg).\n");
}

// Hands back the exit status 2 so that main can leave with "return usage(...)". A null value
// leaves out the colon and the value; with one, "--mode 9" prints "polydemo-plg: --mode takes a
// render mode from 0 to 6: 9" and then the pointer to --help.
int usage(const char* message, const char* value) {
  fprintf(stderr, "%s: %s%s%s\nTry '%s --help'.\n", PROGRAM, message, value ? ": " : "",
          value ? value : "", PROGRAM);
  return 2;
}

// Accepts the text only when strtod uses all of it: "70x" stops at the x and an empty text moves
// nowhere, so both fail. *value is written on success alone.
bool parse_number(const char* text, double low, double high, double* value) {
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old value would make a good
  // number fail.
  errno = 0;
  const double v = strtod(text, &end);
  // The range test is written as a negated "inside" so that "nan", which strtod accepts, fails
  // too: every comparison with it is false.
  if (end == text || *end != '\0' || errno != 0 || !(v >= low && v <= high)) return false;
  *value = v;
  return true;
}

// "models/ship.obj" gives "ship.obj"; a path without a slash comes back whole.
std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Arguments are checked completely before any file is opened, and each later stage runs only if
// the one before it succeeded: read, convert, write. A refused model therefore never reaches the
// step that touches the output path.
int main(int argc, char** argv) {
  ConvertOptions options;
  std::string paths[2];
  int path_count = 0;
  bool options_done = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // Anything not starting with two dashes is a path, even "-" or "-x", and paths may stand
    // between options. The first path is the input, the second the output.
    if (options_done || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (path_count == 2) return usage("more than one input and one output", argv[i]);
      paths[path_count++] = arg;
      continue;
    }
    // From here on every word is a path, which lets a file name begin with two dashes. A second
    // "--" is caught by the test above and counts as a path itself.
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    // Only the first equals sign splits, so "--name=a=b" sets the name "a=b".
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      has_value = true;
    }
    if (arg == "--two-sided") {
      if (has_value) return usage("this option takes no value", arg.c_str());
      options.two_sided = true;
      continue;
    }
    // Acts as soon as it is met: later arguments are not looked at, while a mistake earlier on the
    // line has already ended the run.
    if (arg == "--help" || arg == "--version") {
      if (has_value) return usage("this option takes no value", arg.c_str());
      if (arg == "--help") print_help();
      else printf("%s %s\n", PROGRAM, POLYDEMO_VERSION);
      return fflush(stdout) == 0 ? 0 : 1;
    }
    // Tested before a value is fetched, so an unknown option is reported as such and not as
    // lacking a value. The last else of the chain below relies on this list to mean --name; a new
    // option with a value has to be added in both places.
    if (arg != "--size" && arg != "--mode" && arg != "--texture" && arg != "--colours" &&
        arg != "--uv" && arg != "--name")
      return usage("unknown option", arg.c_str());
    if (!has_value) {
      if (i + 1 >= argc) return usage("this option needs a value", arg.c_str());
      // The next word is taken whatever it looks like: "--name --uv" names the object "--uv". The
      // increment keeps the loop from reading it again.
      value = argv[++i];
    }
    double number = 0;
    if (arg == "--size") {
      if (!parse_number(value.c_str(), 1, 10000, &number))
        return usage("--size takes a radius from 1 to 10000", value.c_str());
      options.size = static_cast<float>(number);
    } else if (arg == "--mode") {
      // Exactly one digit is allowed, so "03" is refused; '5' - '0' gives 5.
      if (value.size() != 1 || value[0] < '0' || value[0] > '6')
        return usage("--mode takes a render mode from 0 to 6", value.c_str());
      options.render_mode = value[0] - '0';
    } else if (arg == "--texture") {
      if (value != "0" && value != "1") return usage("--texture takes 0 or 1", value.c_str());
      options.texture = value[0] - '0';
    } else if (arg == "--colours") {
      if (value == "auto") options.colours = COLOURS_AUTO;
      else if (value == "material") options.colours = COLOURS_MATERIAL;
      else if (value == "vertex") options.colours = COLOURS_VERTEX;
      else return usage("--colours takes auto, material or vertex", value.c_str());
    } else if (arg == "--uv") {
      if (value == "auto") options.uv = UV_AUTO;
      else if (value == "obj") options.uv = UV_FILE;
      else if (value == "planar") options.uv = UV_PLANAR;
      else return usage("--uv takes auto, obj or planar", value.c_str());
    } else {
      // An empty object_name already means "make it from source_name", so "--name=" is refused
      // instead of silently selecting that.
      if (value.empty()) return usage("--name takes a name", nullptr);
      options.object_name = value;
    }
  }
  if (path_count < 2) return usage("an input OBJ file and an output PLG file are needed", nullptr);
  const std::string& in = paths[0];
  const std::string& out = paths[1];
  options.source_name = base_name(in);

  SourceMesh mesh;
  std::string reason;
  if (!read_obj_file(in.c_str(), options.colours, &mesh, &reason)) {
    fprintf(stderr, "%s: %s: refused: %s\n", PROGRAM, in.c_str(), reason.c_str());
    return 2;
  }
  // The reader does not fail when vertex colours are missing; it only leaves the flag false and
  // colours the faces from materials or the default. An explicit request for vertex colours has to
  // be refused here.
  if (options.colours == COLOURS_VERTEX && !mesh.has_vertex_colours) {
    fprintf(stderr, "%s: %s: refused: not every vertex line has a colour (--colours vertex)\n",
            PROGRAM, in.c_str());
    return 2;
  }
  std::string plg;
  ConvertReport report;
  if (!convert_mesh(&mesh, &options, &plg, &report, &reason)) {
    fprintf(stderr, "%s: %s: refused: %s\n", PROGRAM, in.c_str(), reason.c_str());
    return 2;
  }
  // The counts from the conversion's report are what the written file must load with. Failure
  // gives 1 and not 2, because the model itself was accepted.
  if (!write_checked_plg(plg, out, report.vertices, report.polygons, &reason)) {
    fprintf(stderr, "%s: %s\n", PROGRAM, reason.c_str());
    return 1;
  }
  const ReduceResult& r = report.reduce;
  printf("%s: %s: %d faces read, %d triangles", PROGRAM, in.c_str(), report.faces_read,
         r.triangles_in);
  if (report.degenerate_dropped > 0) printf(" (%d degenerate dropped)", report.degenerate_dropped);
  printf("\n");
  // Wrapping the method in a std::string compares its characters; a bare == would compare
  // pointers.
  if (std::string(r.method) == "none")
    printf("  within the limits as read: no simplification\n");
  else
    printf("  simplified by %s to %d triangles, error %.2f%% of the model's size (%.2f units)\n",
           r.method, r.triangles_out, 100.0 * r.error, static_cast<double>(report.error_units));
  printf("  %d triangle%s turned round to face outward, %d quadrilateral%s merged\n", r.turned,
         r.turned == 1 ? "" : "s", r.quads, r.quads == 1 ? "" : "s");
  printf("  wrote %s: %d vertices, %d polygons, %d colour%s (from %s), mode %d, radius %g\n",
         out.c_str(), report.vertices, report.polygons, report.colours,
         report.colours == 1 ? "" : "s", report.colours_from, options.render_mode,
         static_cast<double>(options.size));
  // The PLG is already in place here, so a failed flush loses only the report, yet still gives
  // status 1.
  return fflush(stdout) == 0 ? 0 : 1;
}
