// What recording costs: whole runs of polydemo-headless, each measured against the same run
// writing nothing, in one benchmark run. The run is ten seconds of machine time in render mode 6
// with the objects turning (e held, and w too for BM_Recording/two_axes); the host runs pinned to
// one core, so that the video's encoder threads and the GIF's workers share it as well (the GIF
// then has none): the first core the bench itself may run on (taskset -c N polydemo-bench pins
// the runs to N; unpinned, core 0). BM_Recording/gif_4_cores pins both runs to the first four
// cores the bench may run on (taskset -c 9,10,12,13 polydemo-bench), so that the GIF writer
// compresses frames on three workers beside the run; with fewer cores it says so in cores.
// POLYDEMO_BENCH_HEADLESS names another polydemo-headless to run instead of the one built with
// the bench (to set an older build beside this one).
//
// Counters: plain_ms (the run writing nothing), with_ms (writing the recording), ratio (with /
// plain), kib_per_s (file size over the run's ten seconds) and, for the video,
// x_real_time (ten seconds over with_ms); cores (the cores the runs may use), plain_cpu_ms,
// with_cpu_ms and cpu_ratio: the processor time of the runs (user and system, of every thread,
// as getrusage counts the children waited for), so that a run on several cores shows what it
// costs in all beside how long it takes; for the PNG files, files (in the folder) and
// us_a_file (with_ms less plain_ms over them; the later iterations replace the files of the
// first, as a second run into the folder does). Both runs include starting the process, which
// is mostly the dynamic loader binding FFmpeg's libraries and theirs (well over a hundred shared
// objects, tens of milliseconds, more than the ten seconds' frames take): start_ms is a run of
// `--version` (the same shell, taskset and loading, no work), and own_ratio is the ratio with
// it taken off both runs, the recording's cost against the run's own work.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string headless() {
  const char* other = getenv("POLYDEMO_BENCH_HEADLESS");
  return other && *other ? other : POLYDEMO_HEADLESS;
}

// A folder with the program's files and the key scripts, made once.
const std::string& run_folder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  char name[] = "/tmp/polydemo-recording-bench-XXXXXX";
  if (!mkdtemp(name)) return folder;
  folder = name;
  std::string copy = "cp '" POLYDEMO_ASSETS_DIR "'/cube.plg '" POLYDEMO_ASSETS_DIR
                     "'/flame.plg '" POLYDEMO_ASSETS_DIR "'/shuttile.pcx " + folder;
  if (system(copy.c_str()) != 0) return folder;
  FILE* one = fopen((folder + "/one.txt").c_str(), "w");
  FILE* two = fopen((folder + "/two.txt").c_str(), "w");
  if (one) fputs("at 150 tap 6\nat 300 down e\nat 10150 tap esc\n", one);
  if (two) fputs("at 150 tap 6\nat 300 down e\nat 300 down w\nat 10150 tap esc\n", two);
  if (one) fclose(one);
  if (two) fclose(two);
  // The first run writes the shade table.
  std::string first = "cd " + folder + " && '" + headless() + "' --escape-after 100 > /dev/null";
  if (system(first.c_str()) != 0) fprintf(stderr, "recording bench: the first run failed\n");
  return folder;
}

// The cores the runs are pinned to: the first count this process may run on, as taskset's
// list, and how many that is (*found).
std::string run_cores(int count, int* found) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::string list;
  *found = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int core = 0; core < CPU_SETSIZE && *found < count; ++core) {
      if (!CPU_ISSET(core, &set)) continue;
      list += (list.empty() ? "" : ",") + std::to_string(core);
      ++*found;
    }
  }
  if (list.empty()) {
    list = "0";
    *found = 1;
  }
  return list;
}

// The processor time of the children waited for so far, in milliseconds.
double children_cpu_ms() {
  rusage usage;
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Timed {
  double wall_ms, cpu_ms;
};

Timed timed_run(const std::string& options, const std::string& cores) {
  std::string command = "cd " + run_folder() + " && taskset -c " + cores + " '" + headless() +
                        "' " + options + " > /dev/null 2>&1";
  const double cpu_before = children_cpu_ms();
  auto start = std::chrono::steady_clock::now();
  int status = system(command.c_str());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  if (status != 0) fprintf(stderr, "recording bench: failed: %s\n", command.c_str());
  return {ms, children_cpu_ms() - cpu_before};
}

double file_kib(const std::string& name) {
  struct stat st;
  if (stat((run_folder() + "/" + name).c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_size) / 1024;
}

// A run writing nothing and the same run writing the output, once each an iteration, on the
// first core_count cores the bench may use.
void measure(benchmark::State& state, const char* script, const std::string& output_options,
             const char* output_name, bool video, const char* files_dir = nullptr,
             int core_count = 1) {
  int found = 0;
  const std::string cores = run_cores(core_count, &found);
  double plain = 0, with = 0, start = 0, plain_cpu = 0, with_cpu = 0;
  for (auto _ : state) {
    start += timed_run("--version", cores).wall_ms;
    const Timed p = timed_run(std::string("--script ") + script, cores);
    const Timed w = timed_run(std::string("--script ") + script + " " + output_options, cores);
    plain += p.wall_ms;
    plain_cpu += p.cpu_ms;
    with += w.wall_ms;
    with_cpu += w.cpu_ms;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["cores"] = found;
  state.counters["plain_ms"] = plain / n;
  state.counters["with_ms"] = with / n;
  state.counters["start_ms"] = start / n;
  state.counters["ratio"] = with / plain;
  state.counters["own_ratio"] = (with - start) / (plain - start);
  state.counters["plain_cpu_ms"] = plain_cpu / n;
  state.counters["with_cpu_ms"] = with_cpu / n;
  if (plain_cpu > 0) state.counters["cpu_ratio"] = with_cpu / plain_cpu;
  double seconds = 10.0;
  if (output_name) state.counters["kib_per_s"] = file_kib(output_name) / seconds;
  if (video) state.counters["x_real_time"] = seconds * 1000 / (with / n);
  if (files_dir) {
    // What a file costs: the recording's time over the files in its folder.
    double files = 0;
    if (DIR* dir = opendir((run_folder() + "/" + files_dir).c_str())) {
      while (const dirent* entry = readdir(dir)) files += entry->d_name[0] != '.';
      closedir(dir);
    }
    state.counters["files"] = files;
    if (files > 0) state.counters["us_a_file"] = (with - plain) / n * 1000 / files;
  }
}

void BM_Recording(benchmark::State& state, const char* script, const char* options,
                  const char* name, bool video, const char* files_dir = nullptr,
                  int cores = 1) {
  measure(state, script, options, name, video, files_dir, cores);
}

BENCHMARK_CAPTURE(BM_Recording, gif, "one.txt", "--gif run.gif", "run.gif", false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, gif_4_cores, "one.txt", "--gif run.gif", "run.gif", false,
                  nullptr, 4)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, gif_two_axes, "two.txt", "--gif run.gif", "run.gif", false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, gif_native, "one.txt", "--gif run.gif --gif-scale native",
                  "run.gif", false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, gif_native_graphics_only, "one.txt",
                  "--gif run.gif --gif-scale native --gif-graphics-only", "run.gif", false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, gif_native_every_retrace, "one.txt",
                  "--gif run.gif --gif-scale native --gif-fps 70", "run.gif", false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, png_every_retrace, "one.txt",
                  "--png frames --png-every-retrace", nullptr, false, "frames")
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, mp4, "one.txt", "--video run.mp4", "run.mp4", true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, mp4_scale2, "one.txt", "--video run2.mp4 --video-scale 2",
                  "run2.mp4", true)
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Recording, mkv, "one.txt", "--video run.mkv", "run.mkv", true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
