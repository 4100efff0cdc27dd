#!/usr/bin/env bash
# Runs every benchmark of a build and prints its figures. Each benchmark starts what it
# needs itself (local servers, a virtual display for the ones that open windows).
set -uo pipefail
build=${1:-build}
status=0
for bench in \
    bench/url/url_parse_bench \
    bench/updater/updater_bench \
    bench/startup/startup_bench \
    bench/bridge/bridge_bench \
    bench/http_fetch/fetch_bench; do
  echo "== $bench"
  if [[ ! -x "$build/$bench" ]]; then
    echo "not built"
    status=1
    continue
  fi
  "$build/$bench" || status=1
done
exit $status
