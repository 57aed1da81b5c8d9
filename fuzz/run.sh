#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build/fuzz) and runs each of them for SECONDS seconds
# (default 30), all at once, each from its seed corpus in fuzz/corpus/TARGET plus the project's
# assets, growing a working corpus in build/fuzz/corpus/TARGET. Fails when any target finds a
# crash, a leak, a broken promise or an input that takes longer than 10 s; the input is then in
# build/fuzz/findings/TARGET. Usage: fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD  # the targets work in a folder of their own: every path they get is absolute
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(fuzz_plg fuzz_pcx fuzz_shade_table fuzz_script fuzz_options fuzz_settings fuzz_endless fuzz_convert
           fuzz_png_deflate)

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPOLYDEMO_FUZZ=ON -DPOLYDEMO_TESTS=OFF -DPOLYDEMO_BENCH=OFF -DPOLYDEMO_WINDOW=OFF >/dev/null
cmake --build build/fuzz -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target "${targets[@]}" \
  >build/fuzz/build.log 2>&1 || { cat build/fuzz/build.log; exit 1; }

pids=()
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/findings/$t"
  seeds=("fuzz/corpus/${t#fuzz_}")
  case $t in
    fuzz_plg|fuzz_endless) seeds+=(assets/cube.plg assets/flame.plg) ;;
    fuzz_pcx) seeds+=(assets/shuttile.pcx) ;;
    fuzz_convert) seeds+=(/usr/share/assimp/models/OBJ/box.obj /usr/share/assimp/models/OBJ/cube_usemtl.obj) ;;
  esac
  # libFuzzer takes seed files only from folders: gather them in one.
  seed_dir="build/fuzz/seeds/$t"
  rm -rf "$seed_dir" && mkdir -p "$seed_dir"
  for s in "${seeds[@]}"; do
    if [ -d "$s" ]; then cp "$s"/* "$seed_dir"/ 2>/dev/null || true; else cp "$s" "$seed_dir"/; fi
  done
  "$root/build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$root/build/fuzz/findings/$t/" \
    "$root/build/fuzz/corpus/$t" "$root/$seed_dir" >"build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$' || echo "?")
  corpus=$(ls "build/fuzz/corpus/$t" | wc -l)
  echo "fuzz: $t $status, $runs runs, corpus of $corpus inputs"
  [ $status = ok ] || tail -n 40 "build/fuzz/$t.log"
done
exit $failed
