#!/usr/bin/env bash
# Runs libFuzzer targets of a fuzz build (make fuzz) for a fixed time each, starting from
# the seed corpora in fuzz/corpus/<target>/ (copied: the repository's seeds stay as they
# are). Inputs that fail are saved as <builddir>/fuzz-artifacts-<target>-*.
# Usage: scripts/run-fuzzers.sh <builddir> [seconds per target, default 60] [target ...]
set -euo pipefail

build=$(cd "${1:?usage: run-fuzzers.sh <builddir> [seconds] [target ...]}" && pwd)
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
seeds=$(cd "$(dirname "$0")/../fuzz/corpus" && pwd)
targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in "$seeds"/*/; do targets+=("$(basename "$dir")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Scratch files of the targets (the archive fuzzer's folders) land here and go with it.
export TMPDIR="$work"

status=0
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  if [[ ! -x "$binary" ]]; then
    echo "missing $binary (configure with -DCORVANE_FUZZ=ON and clang)" >&2
    exit 2
  fi
  corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  cp -r "$seeds/$target/." "$corpus/"
  echo "== $target for ${seconds}s"
  if ! (cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts-$target-" "$corpus"); then
    echo "$target found a failure; the input is saved as $build/fuzz-artifacts-$target-*" >&2
    status=1
  fi
done
exit $status
