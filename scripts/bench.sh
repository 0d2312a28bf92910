#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them. Each benchmark "X" with a
# baseline "X_Baseline" in the same program is reported as a ratio (X time / baseline time):
# 1.0 means as fast as the baseline. Arguments go to every benchmark program
# (for instance --benchmark_filter=Broadcast).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BENCH=ON >/dev/null
programs=()
for src in bench/*.cpp; do programs+=("$(basename "${src%.cpp}")"); done
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for program in "${programs[@]}"; do
  echo "== $program"
  (cd "$build/bench" && "./$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$program.json" --benchmark_out_format=json "$@")
done

python3 - "$results" <<'PY'
import glob, json, sys
print("\n== Ratios against the baselines (median times)")
for path in sorted(glob.glob(sys.argv[1] + "/*.json")):
    medians = {}
    try:
        runs = json.load(open(path))["benchmarks"]
    except (ValueError, KeyError):
        continue  # a program with no benchmark left by the filter
    for b in runs:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"]
    for name, time in medians.items():
        base, _, arg = name.partition("/")
        if base.endswith("_Baseline"):
            continue
        baseline = medians.get(base + "_Baseline" + ("/" + arg if arg else ""))
        if baseline:
            print(f"{name:40s} {time / baseline:6.2f}x")
PY
