// What recording costs: whole runs of polydemo-headless, each measured against the same run
// writing nothing, in one benchmark run. The run is ten seconds of machine time in render mode 6
// with the objects turning (e held, and w too for BM_Recording/two_axes); the host runs pinned to
// one core, so that the video's encoder threads share it as well: the first core the bench
// itself may run on (taskset -c N polydemo-bench pins the runs to N; unpinned, core 0). The
// *_4_cores runs may use the first four cores the bench may run on (taskset -c N-M), where the
// host writes files behind the run on worker threads, and the GIF writer compresses frames on
// three workers (on one core it has none).
// POLYDEMO_BENCH_HEADLESS names another polydemo-headless to run instead of the one built with
// the bench (to set an older build beside this one).
//
// Counters: plain_ms (the run writing nothing), with_ms (writing the recording), ratio (with /
// plain, wall time), cpu_ratio (the same for the processor time of every thread, as getrusage
// counts the children waited for), plain_cpu_ms and with_cpu_ms, cores (how many the runs may
// use), kib_per_s (file size over the run's ten seconds) and, for the video,
// x_real_time (ten seconds over with_ms); for the PNG files, files (in the folder) and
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_folder.h"

namespace {

std::string headless() {
  const char* other = getenv("POLYDEMO_BENCH_HEADLESS");
  return other && *other ? other : POLYDEMO_HEADLESS;
}

// A folder with the program's files and the key scripts, made once (the runs write their
// pictures there, hundreds of megabytes, all removed when the bench ends).
const std::string& run_folder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  folder = make_run_folder("polydemo-recording-bench");
  if (folder.empty()) return folder;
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

// The cores the runs are pinned to: the first `count` this process may run on, as taskset's
// list (core 0 when none can be told).
std::string run_cores(int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::string list;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int core = 0; core < CPU_SETSIZE && count > 0; ++core)
      if (CPU_ISSET(core, &set)) {
        list += (list.empty() ? "" : ",") + std::to_string(core);
        --count;
      }
  return list.empty() ? "0" : list;
}

// The processor time of the finished children so far, user and system, in milliseconds.
double children_cpu_ms() {
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A run's wall time in milliseconds; *cpu_ms gets its processor time added (of the shell, the
// taskset and the host, every thread).
double timed_run_ms(const std::string& options, int cores = 1, double* cpu_ms = nullptr) {
  const double cpu_before = children_cpu_ms();
  std::string command = "cd " + run_folder() + " && taskset -c " + run_cores(cores) + " '" +
                        headless() + "' " + options + " > /dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  int status = system(command.c_str());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  if (status != 0) fprintf(stderr, "recording bench: failed: %s\n", command.c_str());
  if (cpu_ms) *cpu_ms += children_cpu_ms() - cpu_before;
  return ms;
}

double file_kib(const std::string& name) {
  struct stat st;
  if (stat((run_folder() + "/" + name).c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_size) / 1024;
}

// A run writing nothing and the same run writing the output, once each an iteration.
void measure(benchmark::State& state, const char* script, const std::string& output_options,
             const char* output_name, bool video, const char* files_dir = nullptr,
             int cores = 1) {
  double plain = 0, with = 0, start = 0, plain_cpu = 0, with_cpu = 0;
  for (auto _ : state) {
    start += timed_run_ms("--version", cores);
    plain += timed_run_ms(std::string("--script ") + script, cores, &plain_cpu);
    with += timed_run_ms(std::string("--script ") + script + " " + output_options, cores,
                         &with_cpu);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain / n;
  state.counters["with_ms"] = with / n;
  state.counters["start_ms"] = start / n;
  state.counters["ratio"] = with / plain;
  state.counters["cpu_ratio"] = plain_cpu > 0 ? with_cpu / plain_cpu : 0;
  state.counters["plain_cpu_ms"] = plain_cpu / n;
  state.counters["with_cpu_ms"] = with_cpu / n;
  const std::string list = run_cores(cores);
  state.counters["cores"] = 1 + static_cast<double>(std::count(list.begin(), list.end(), ','));
  state.counters["own_ratio"] = (with - start) / (plain - start);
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
// The same on four cores: the frames are then compressed by three workers beside the run.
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
// The same on four cores: the files are then made by three workers behind the run.
BENCHMARK_CAPTURE(BM_Recording, png_every_retrace_4_cores, "one.txt",
                  "--png frames4 --png-every-retrace", nullptr, false, "frames4", 4)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, mp4, "one.txt", "--video run.mp4", "run.mp4", true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Recording, mp4_scale2, "one.txt", "--video run2.mp4 --video-scale 2",
                  "run2.mp4", true)
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Recording, mkv, "one.txt", "--video run.mkv", "run.mkv", true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
