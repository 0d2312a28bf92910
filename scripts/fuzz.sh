#!/usr/bin/env bash
# Longer libFuzzer runs of every file reader and the network frame parser.
#
#   scripts/fuzz.sh [-j jobs] [-d scratch] [seconds] [Target...]
#
# Builds the fuzz targets in a clang tree of their own (build-fuzz), then runs each target (default:
# every *Fuzz program of tests/fuzz) for the given number of seconds (default 600), up to -j at
# once (default 1), each under nice 19. Every target keeps its corpus and any crash inputs in
# <scratch>/<Target>/ (default scratch folder: build-fuzz/fuzz-runs), so a second run goes on
# from where the first stopped. A new corpus is seeded with the demo data files of the target's
# kind (from $ZV_FUZZ_SEEDS, build/data or build-test/data, the first that exists).
# Prints one line per target: runs, execs/s, coverage, crash inputs (and how many of them fault
# inside the compiler libraries, glslang, SPIRV-Tools and SPIRV-Cross, which the game survives
# because they run in its compiler program). Exits non-zero when any target found a crash in our
# code, a leak, a time-out or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=1
scratch=$root/build-fuzz/fuzz-runs
while getopts "j:d:h" option; do
  case $option in
    j) jobs=$OPTARG ;;
    d) scratch=$(realpath -m "$OPTARG") ;;
    *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds=${1:-600}
[ $# -gt 0 ] && shift
case $seconds in ''|*[!0-9]*) echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;; esac
case $jobs in ''|*[!0-9]*|0) echo "fuzz.sh: -j needs a positive number, not '$jobs'" >&2; exit 2 ;; esac

if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_TESTS=ON >/dev/null
nice -n 19 cmake --build "$build" -j "$(nproc)" --target fuzzers >/dev/null
bin=$build/tests/fuzz

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -executable -name '*Fuzz' -printf '%f\n' | sort)
fi
for target in "${targets[@]}"; do
  [ -x "$bin/$target" ] || { echo "fuzz.sh: no fuzz target $target in $bin" >&2; exit 2; }
done

seeds=${ZV_FUZZ_SEEDS:-}
for candidate in "$root/build/data" "$root/build-test/data"; do
  [ -z "$seeds" ] && [ -d "$candidate" ] && seeds=$candidate
done

# The demo files each target starts from (case-insensitive name patterns under the data folder).
SeedPatterns() {
  case $1 in
    ZvtFuzz) echo '*.zvt' ;;
    ZvmFuzz) echo '*.zvm' ;;
    ZvsFuzz) echo '*.zvs *.zvls' ;;
    ZvwFuzz) echo '*.zvw' ;;
    LanguageFuzz) echo '*.zvl' ;;
    CamFuzz) echo '*.cam' ;;
    McsFuzz) echo '*.mcs' ;;
    MenuMaskFuzz) echo '*.tga' ;;
    SettingsFuzz) echo 'crete07.zvt' ;;
    WavFuzz) echo '*.wav' ;;
    OggFuzz) echo '*.ogg' ;;
    MovieFuzz) echo '*.avi' ;;
    ShaderFuzz | HlslCompilerFuzz) echo '*.vsh *.psh' ;;
  esac
}

# Inputs larger than libFuzzer's default length limit, where the format needs them.
ExtraOptions() {
  case $1 in
    NetFrameFuzz) echo '-max_len=140000' ;;
    MovieFuzz) echo '-max_len=3000000' ;;
    ShaderFuzz) echo '-max_len=4096' ;;
    # glslang crashes on some damaged sources: fork mode goes on after such a crash, and the
    # summary tells those from faults of ours.
    HlslCompilerFuzz) echo '-max_len=4096 -fork=1 -ignore_crashes=1' ;;
  esac
}

RunTarget() {
  local target=$1 dir=$scratch/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ -z "$(ls -A "$dir/corpus")" ]; then
    if [ -n "$seeds" ]; then
      for pattern in $(SeedPatterns "$target"); do
        find "$seeds" -type f -iname "$pattern" -size -4M -exec cp --backup=numbered -t "$dir/corpus" {} +
      done
    fi
    # The shader compiler's seeds are in the repository: the demo programs, sources that crashed
    # the compiler libraries (only where a crash ends no more than the compiler program), and
    # requests and answers of the compiler program.
    case $target in
      ShaderFuzz) cp -t "$dir/corpus" "$root"/data/shaders/*.vsh "$root"/data/shaders/*.psh "$root"/tests/fuzz/shader-seeds/* ;;
      HlslCompilerFuzz) cp -t "$dir/corpus" "$root"/data/shaders/*.vsh "$root"/data/shaders/*.psh ;;
      CompilerWireFuzz) cp -t "$dir/corpus" "$root"/tests/fuzz/seeds/wire/* ;;
    esac
  fi
  local status=0
  # The corpus folder is the only folder given, so new inputs go there and never into the seeds.
  (cd "$dir" && nice -n 19 "$bin/$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" $(ExtraOptions "$target") "$dir/corpus" >"$dir/log.txt" 2>&1) || status=$?
  echo "$status" >"$dir/status"
}

# "library" when a crash input faults inside the compiler libraries: the first frame of its report
# that lies in our sources or in those libraries is theirs. "ours" otherwise.
FaultOwner() {
  local owner
  owner=$({ "$bin/$1" "$2" 2>&1 || true; } | awk -v src="$root/src/" '
    /^ *#[0-9]+ / {
      if (index($0, src)) { print "ours"; exit }
      if ($0 ~ / in (glslang|spv|spvtools|spirv_cross)::/) { print "library"; exit }
    }')
  echo "${owner:-ours}"
}

Summary() {
  local target=$1 dir=$scratch/$1
  local log=$dir/log.txt status runs speed coverage crashes=0 library=0 input
  status=$(cat "$dir/status" 2>/dev/null || echo '?')
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # Fork mode prints no final statistics: its last progress line has the runs and the time.
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
  [ -n "$speed" ] || speed=$(awk '/^#[0-9]+: cov:/ { for (i = 1; i < NF; i++) if ($i == "time:") t = $(i + 1) + 0 }
      END { if (t > 0) printf "%d", '"${runs:-0}"' / t }' "$log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 | awk '{print $2 " edges, " $4 " features"}')
  while IFS= read -r input; do
    crashes=$((crashes + 1))
    if [[ $(basename "$input") == crash-* ]] && [ "$(FaultOwner "$target" "$input")" = library ]; then
      library=$((library + 1))
    fi
  done < <(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) \
      -newer "$dir/status.start")
  local verdict=ok
  # A run that found only faults of the compiler libraries ends with a non-zero status too.
  if { [ "$status" != 0 ] && [ "$library" -eq 0 ]; } || [ "$crashes" -gt "$library" ]; then
    verdict="FAILED (exit $status, see $dir)"
  fi
  printf '%-16s runs %-10s execs/s %-7s coverage %-28s crash inputs %-3s (in the compiler libraries %s) %s\n' \
      "$target" "${runs:-?}" "${speed:-?}" "${coverage:-?}" "$crashes" "$library" "$verdict"
  [ "$verdict" = ok ]
}

echo "fuzz.sh: ${#targets[@]} targets, $seconds s each, $jobs at once; seeds from ${seeds:-nowhere (empty corpora)}; results in $scratch"
mkdir -p "$scratch"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  mkdir -p "$scratch/$target"
  touch "$scratch/$target/status.start"
  RunTarget "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  Summary "$target" || failed=1
done
exit $failed
