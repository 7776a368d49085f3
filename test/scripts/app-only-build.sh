#!/usr/bin/env bash
# scripts/run's build holds the app alone: configured with the options scripts/run passes, the
# build graph has the tovrenna executable and no test, benchmark or browser-test target.
#   test/scripts/app-only-build.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options exactly as scripts/run gives them to scripts/build.
options=$(sed -n 's|^scripts/build ||p' "$src/scripts/run")
[ -n "$options" ] || { echo "scripts/run does not call scripts/build with options"; exit 1; }
case "$options" in *-DTOVRENNA_TESTS=OFF*) ;; *) echo "scripts/run does not turn the tests off: $options"; exit 1 ;; esac

# shellcheck disable=SC2086
cmake -S "$src" -B "$work" -G Ninja $options >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
targets=$(ninja -C "$work" -t targets all)
grep -q '^app/tovrenna:' <<<"$targets" || { echo "no app/tovrenna target"; exit 1; }
if extra=$(grep -E '(^|/)(test_[^/:]*|bench_[^/:]*|e2e_[^/:]*):' <<<"$targets"); then
  echo "the app-only build would build:"; echo "$extra"; exit 1
fi
echo "app-only build: tovrenna and its libraries, nothing else"
