// The include layering of src/: every quoted #include is checked against the house's table
// (HACKING.md), so that no arrow runs upward.
//
//   program, top to bottom:  demo -> raster -> geometry -> display -> devices
//   a program folder includes its own headers and those of the folders below it, and of
//   machine/ only the program's face: pc.h, dpmi.h, runtime.h
//   machine/ includes only machine/, and inside it each file only the headers of its own layer
//   or the layers below (MACHINE_LAYERS, bottom first), with no circle among its pieces
//   inspect/ (the frame inspector's model) lies below the program: it includes only its own
//   headers and the machine's program face; the program's folders and the hosts include it
//   a host folder (host/window, host/headless) includes its own headers and host/common; of
//   the program only demo/demo.h; of the machine only its hosts' face: machine.h, keys.h
//   convert/ (the converter polydemo-plg) includes its own headers, geometry/ (the PLG reader
//   that checks its output) and the machine's host face
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::vector<std::string> PROGRAM_LAYERS = {"demo", "raster", "geometry", "display",
                                                 "devices"};
const std::vector<std::string> MACHINE_PROGRAM_FACE = {"machine/pc.h", "machine/dpmi.h",
                                                       "machine/runtime.h"};
const std::vector<std::string> MACHINE_HOST_FACE = {"machine/machine.h", "machine/keys.h"};
const std::vector<std::string> DEMO_HOST_FACE = {"demo/demo.h"};

// The layers inside machine/, bottom first: a file of machine/ may include the headers of its
// own layer and of those below. Every file of machine/ is in exactly one (a new file must be
// placed). The program's face headers are declarations only, defined by the layers that serve
// them, and so sit at the bottom; machine.h, the hosts' face, sits on top with machine.cpp,
// the one file that defines it.
const std::vector<std::vector<std::string>> MACHINE_LAYERS = {
    // types
    {"machine_types.h", "program_types.h", "display_timing.h", "keys.h", "keys.cpp",
     "rom_font.h", "rom_font.cpp", "pc.h", "dpmi.h", "runtime.h"},
    // time and events
    {"clock.h", "clock.cpp"},
    // the port bus
    {"port_bus.h", "port_bus.cpp"},
    // interrupts
    {"interrupts.h", "interrupts.cpp"},
    // devices
    {"timer_chip.h", "timer_chip.cpp", "keyboard_controller.h", "keyboard_controller.cpp",
     "dac.h", "dac.cpp", "vga.h", "vga.cpp", "text_screen.h", "text_screen.cpp", "memory.cpp"},
    // display out
    {"scan_out.h", "scan_out.cpp"},
    // the BIOS, the extender, the runtime library
    {"bios.h", "bios.cpp"},
    {"dpmi_host.h", "dpmi.cpp"},
    {"runtime_state.h", "runtime.cpp"},
    // assembly and the hosts' face
    {"machine.h", "machine.cpp"},
};

// The layer of a file of machine/ (its name without the folder), or -1.
int machine_layer(const std::string& name) {
  for (size_t i = 0; i < MACHINE_LAYERS.size(); ++i)
    if (std::find(MACHINE_LAYERS[i].begin(), MACHINE_LAYERS[i].end(), name) !=
        MACHINE_LAYERS[i].end())
      return static_cast<int>(i);
  return -1;
}

// Includes that break the table today and are known to be on their way out: "file: header".
// An entry that no longer occurs fails the test too, so the list only ever shrinks.
const std::vector<std::string> PENDING = {};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The folder of a path relative to src/: "raster" for raster/render.cpp, "host/window" for
// host/window/key_map.cpp.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

int program_rank(const std::string& folder) {
  auto it = std::find(PROGRAM_LAYERS.begin(), PROGRAM_LAYERS.end(), folder);
  return it == PROGRAM_LAYERS.end() ? -1 : static_cast<int>(it - PROGRAM_LAYERS.begin());
}

// Why `file` (relative to src/) may not include `header` (as written in the #include); empty
// when it may.
std::string include_refusal(const std::string& file, const std::string& header) {
  const std::string from = folder_of(file);
  const std::string to = folder_of(header);
  if (from == to && from != "machine") return "";
  if (from == "inspect") {
    if (to == "machine" && contains(MACHINE_PROGRAM_FACE, header)) return "";
    return "inspect/ includes only inspect/ and the machine's program face";
  }
  const int from_rank = program_rank(from);
  if (from_rank >= 0) {
    if (to == "inspect") return "";
    if (to == "machine") {
      if (contains(MACHINE_PROGRAM_FACE, header)) return "";
      return from + "/ reaches the machine only through pc.h, dpmi.h and runtime.h";
    }
    const int to_rank = program_rank(to);
    if (to_rank > from_rank) return "";
    if (to_rank >= 0) return to + "/ lies above " + from + "/";
    return from + "/ is the program and may not include " + to + "/";
  }
  if (from == "machine") {
    if (to != "machine") return "machine/ includes only machine/";
    const int from_layer = machine_layer(file.substr(8));
    const int to_layer = machine_layer(header.substr(8));
    if (from_layer < 0) return file + " is in no layer of machine/";
    if (to_layer < 0) return header + " is in no layer of machine/";
    if (to_layer > from_layer) return header + " lies in a layer above " + file;
    return "";
  }
  if (from == "convert") {
    if (to == "geometry") return "";
    if (to == "machine" && contains(MACHINE_HOST_FACE, header)) return "";
    return "convert/ includes only geometry/ and the machine's host face";
  }
  if (from.compare(0, 5, "host/") == 0) {
    if (to == "host/common" || to == "inspect") return "";
    if (to == "machine") {
      if (contains(MACHINE_HOST_FACE, header)) return "";
      return "a host reaches the machine only through machine.h and keys.h";
    }
    if (program_rank(to) >= 0) {
      if (contains(DEMO_HOST_FACE, header)) return "";
      return "a host reaches the program only through demo/demo.h";
    }
    return from + "/ may not include " + to + "/";
  }
  return from + "/ is no folder of the layering table";
}

struct Include {
  std::string file;  // relative to the root
  int line;
  std::string header;
};

// Every source file under `root`, relative to it, sorted.
void list_sources(const std::string& root, const std::string& relative,
                  std::vector<std::string>* files) {
  const std::string dir = relative.empty() ? root : root + "/" + relative;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (stat((root + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      list_sources(root, path, files);
    } else if (name.size() > 2 && (name.substr(name.size() - 2) == ".h" ||
                                   (name.size() > 4 && name.substr(name.size() - 4) == ".cpp"))) {
      files->push_back(path);
    }
  }
  closedir(d);
  std::sort(files->begin(), files->end());
}

// The quoted includes of every source file under `root`, with their line numbers.
std::vector<Include> quoted_includes(const std::string& root) {
  std::vector<std::string> files;
  list_sources(root, "", &files);
  std::vector<Include> includes;
  for (const std::string& file : files) {
    std::ifstream in(root + "/" + file);
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
      size_t i = text.find_first_not_of(" \t");
      if (i == std::string::npos || text[i] != '#') continue;
      i = text.find_first_not_of(" \t", i + 1);
      if (i == std::string::npos || text.compare(i, 7, "include") != 0) continue;
      const size_t open = text.find('"', i + 7);
      const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
      if (close == std::string::npos) continue;
      includes.push_back({file, line, text.substr(open + 1, close - open - 1)});
    }
  }
  return includes;
}

// One line per include that breaks the table ("file:line: includes header: why"), and one per
// pending entry that no longer occurs. A header that is no file under the root counts too.
std::vector<std::string> layering_faults(const std::string& root,
                                         const std::vector<std::string>& pending) {
  std::vector<std::string> faults;
  std::vector<std::string> pending_seen;
  for (const Include& inc : quoted_includes(root)) {
    std::string why = include_refusal(inc.file, inc.header);
    if (why.empty() && !file_exists(root + "/" + inc.header)) why = "no such header under src/";
    if (why.empty()) continue;
    const std::string key = inc.file + ": " + inc.header;
    if (contains(pending, key)) {
      pending_seen.push_back(key);
      continue;
    }
    faults.push_back(inc.file + ":" + std::to_string(inc.line) + ": includes \"" + inc.header +
                     "\": " + why);
  }
  for (const std::string& key : pending)
    if (!contains(pending_seen, key))
      faults.push_back("pending exception \"" + key + "\" no longer occurs: remove it");
  return faults;
}

// The piece of a file: its path without the extension (machine/vga for vga.h and vga.cpp).
std::string piece_of(const std::string& path) { return path.substr(0, path.rfind('.')); }

// The circles among the pieces of one folder, each as "a -> b -> ... -> a", found by a search
// over the include graph in which a piece includes what any of its files includes.
std::vector<std::string> include_circles(const std::vector<Include>& includes,
                                         const std::string& folder) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& inc : includes)
    if (folder_of(inc.file) == folder && folder_of(inc.header) == folder &&
        piece_of(inc.file) != piece_of(inc.header))
      edges[piece_of(inc.file)].insert(piece_of(inc.header));
  std::vector<std::string> circles;
  std::map<std::string, int> state;  // 1: on the path, 2: done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& p) {
    state[p] = 1;
    path.push_back(p);
    for (const std::string& q : edges[p]) {
      if (state[q] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), q); it != path.end(); ++it)
          circle += *it + " -> ";
        circles.push_back(circle + q);
      } else if (state[q] == 0) {
        visit(q);
      }
    }
    path.pop_back();
    state[p] = 2;
  };
  for (auto& e : edges)
    if (state[e.first] == 0) visit(e.first);
  return circles;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Layering, NoIncludeUnderSrcBreaksTheTable) {
  const std::string root = std::string(POLYDEMO_SOURCE_DIR) + "/src";
  ASSERT_GT(quoted_includes(root).size(), 100u) << "the source tree was not found at " << root;
  const std::vector<std::string> faults = layering_faults(root, PENDING);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(Layering, MachinePiecesIncludeNoCircleAndEveryFileHasALayer) {
  const std::string root = std::string(POLYDEMO_SOURCE_DIR) + "/src";
  const std::vector<std::string> circles = include_circles(quoted_includes(root), "machine");
  EXPECT_TRUE(circles.empty()) << joined(circles);
  std::vector<std::string> files;
  list_sources(root, "machine", &files);
  ASSERT_GT(files.size(), 20u);
  for (const std::string& f : files)
    EXPECT_GE(machine_layer(f.substr(8)), 0) << f << " is in no layer of MACHINE_LAYERS";
  // A circle is named with its pieces.
  const std::vector<Include> looped = {{"machine/a.cpp", 1, "machine/b.h"},
                                       {"machine/b.cpp", 1, "machine/a.h"},
                                       {"machine/a.cpp", 2, "machine/a.h"}};
  EXPECT_EQ(include_circles(looped, "machine"),
            std::vector<std::string>{"machine/a -> machine/b -> machine/a"});
}

TEST(Layering, TheTableAllowsDownwardAndFaceIncludesOnly) {
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  };
  const Case cases[] = {
      {"raster/render.cpp", "raster/lines.h", true},
      {"raster/render.cpp", "geometry/view.h", true},
      {"raster/render.cpp", "display/planar.h", true},
      {"raster/render.cpp", "demo/scene.h", false},          // upward
      {"geometry/pipeline.cpp", "raster/render.h", false},   // upward
      {"devices/keyboard.cpp", "display/planar.h", false},   // upward
      {"demo/main.cpp", "devices/keyboard.h", true},
      {"demo/main.cpp", "machine/pc.h", true},
      {"display/planar.cpp", "machine/dpmi.h", true},
      {"geometry/vectors.cpp", "machine/runtime.h", true},
      {"display/planar.cpp", "machine/vga.h", false},        // machine-private
      {"demo/main.cpp", "machine/machine.h", false},         // the hosts' face
      {"demo/main.cpp", "host/common/png_writer.h", false},  // a host
      {"machine/vga.cpp", "machine/clock.h", true},
      {"machine/vga.cpp", "machine/text_screen.h", true},     // the same layer
      {"machine/clock.cpp", "machine/vga.h", false},          // the clock knows no device
      {"machine/vga.cpp", "machine/scan_out.h", false},       // display out lies above
      {"machine/bios.cpp", "machine/machine.h", false},       // the hosts' face is on top
      {"machine/runtime.cpp", "machine/bios.h", true},
      {"machine/port_bus.cpp", "machine/display_timing.h", true},
      {"machine/gadget.cpp", "machine/pc.h", false},          // in no layer
      {"machine/bios.cpp", "devices/extender.h", false},
      {"host/window/window_main.cpp", "demo/demo.h", true},
      {"host/window/window_main.cpp", "machine/machine.h", true},
      {"host/common/script.cpp", "machine/keys.h", true},
      {"host/headless/main.cpp", "host/common/script.h", true},
      {"host/headless/main.cpp", "demo/scene.h", false},     // past the demo's face
      {"host/window/key_map.cpp", "raster/render.h", false},
      {"host/window/window_main.cpp", "machine/pc.h", false},  // the program's face
      {"host/window/window_view.cpp", "host/headless/run.h", false},
      {"convert/converter.cpp", "geometry/plg_loader.h", true},
      {"convert/converter.cpp", "machine/machine.h", true},
      {"convert/converter.cpp", "machine/runtime.h", false},  // the program's face
      {"convert/reduce.cpp", "raster/render.h", false},
      {"geometry/plg_loader.cpp", "convert/converter.h", false},
      {"raster/flat_fill.cpp", "inspect/inspect.h", true},     // the inspector lies below
      {"devices/keyboard.cpp", "inspect/inspect.h", true},
      {"inspect/inspect.cpp", "machine/pc.h", true},
      {"inspect/inspect.cpp", "geometry/object.h", false},     // nothing of the program's
      {"inspect/inspect.cpp", "machine/machine.h", false},     // nor the hosts' face
      {"host/window/inspector_view.cpp", "inspect/inspect.h", true},
      {"machine/port_bus.cpp", "inspect/inspect.h", false},
      {"audio/mixer.cpp", "audio/mixer.h", true},              // its own folder
      {"audio/mixer.cpp", "machine/pc.h", false},              // a folder not in the table
  };
  for (const Case& c : cases) {
    const std::string why = include_refusal(c.file, c.header);
    EXPECT_EQ(why.empty(), c.allowed) << c.file << " including " << c.header << ": " << why;
  }
}

TEST(Layering, AnAddedUpwardIncludeIsReportedWithItsFileAndLine) {
  TempDir tree;
  for (const char* folder : {"/raster", "/demo", "/geometry"})
    mkdir((tree.path + folder).c_str(), 0755);
  write_file(tree.file("demo/scene.h"), "// scene\n#pragma once\n");
  write_file(tree.file("geometry/view.h"), "// view\n#pragma once\n");
  write_file(tree.file("raster/render.cpp"),
             "// render\n#include \"geometry/view.h\"\n\n  #  include \"demo/scene.h\"\n"
             "// #include \"demo/scene.h\" in a comment is no include\n");
  write_file(tree.file("demo/main.cpp"), "#include \"demo/scene.h\"\n#include \"demo/gone.h\"\n");

  const std::vector<std::string> faults = layering_faults(tree.path, {});
  ASSERT_EQ(faults.size(), 2u) << joined(faults);
  EXPECT_EQ(faults[0], "demo/main.cpp:2: includes \"demo/gone.h\": no such header under src/");
  EXPECT_EQ(faults[1],
            "raster/render.cpp:4: includes \"demo/scene.h\": demo/ lies above raster/");

  // A pending exception hides its include, and fails once the include is gone.
  EXPECT_EQ(layering_faults(tree.path, {"raster/render.cpp: demo/scene.h",
                                        "demo/main.cpp: demo/gone.h"}),
            std::vector<std::string>{});
  EXPECT_EQ(layering_faults(tree.path, {"raster/render.cpp: demo/scene.h",
                                        "demo/main.cpp: demo/gone.h",
                                        "raster/lines.cpp: demo/x.h"}),
            std::vector<std::string>{
                "pending exception \"raster/lines.cpp: demo/x.h\" no longer occurs: remove it"});
}

}  // namespace
