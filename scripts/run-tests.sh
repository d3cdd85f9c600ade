#!/usr/bin/env bash
# `make test`: the whole suite in BUILD_DIR, then the engine suite again under AddressSanitizer and
# UBSan in SANITIZE_DIR, ending with one line "N passed, M failed" over both runs. The exit status is
# not 0 when a test fails or a suite cannot be built.
# Usage: scripts/run-tests.sh BUILD_DIR SANITIZE_DIR JOBS
set -uo pipefail
build_dir=$1
sanitize_dir=$2
jobs=$3
cd "$(dirname "$0")/.."

passed=0
failed=0
broken=()

# Runs ctest in a build folder, showing its output without its closing summary, and adds its counts.
run_suite() {
  local dir=$1 log
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" |
    grep -v -E '^[0-9]+% tests passed|^Total Test time|^The following tests FAILED|^Errors while running CTest|^Output from these tests are in|^Use "--rerun-failed'
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    broken+=("$dir: ctest gave no result")
  else
    local bad total
    bad=$(sed -E 's/.*, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$summary")
    failed=$((failed + bad))
    passed=$((passed + total - bad))
  fi
  rm -f "$log"
}

run_suite "$build_dir"

if bash scripts/build-sanitized.sh "$sanitize_dir" "$jobs"; then
  run_suite "$sanitize_dir"
else
  broken+=("$sanitize_dir: the sanitizer build failed")
fi

for problem in "${broken[@]}"; do echo "$problem"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "${#broken[@]}" -eq 0 ]
