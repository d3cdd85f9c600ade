#!/usr/bin/env bash
# `make test`: the whole suite in BUILD_DIR, then the engine suite again under AddressSanitizer and
# UBSan in SANITIZE_DIR, ending with one line "N passed, M failed" over both, counted in test cases.
# The exit status is not 0 when a test fails or a suite cannot be built or run.
#
# Each GoogleTest program runs whole, in one process (the programs are listed by the build in
# tests/test_programs.txt), JOBS programs at a time: starting a process per test case costs more
# than most cases, above all under the sanitizers. The other tests (scripts, the workbook oracle, the
# package) run through ctest. `ctest` in a build folder still runs each test case on its own.
# Usage: scripts/run-tests.sh BUILD_DIR SANITIZE_DIR JOBS
set -uo pipefail
build_dir=$1
sanitize_dir=$2
jobs=$3
cd "$(dirname "$0")/.."

passed=0
failed=0
broken=()

# Runs the tests of a build folder that are not GoogleTest cases through ctest, showing its output
# without its closing summary, and adds its counts.
run_other_tests() {
  local dir=$1 log
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE gtest) 2>&1 | tee "$log" |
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

# Runs one test program whole in its folder, as ctest would, its output and exit status kept in LOGS.
run_program() {
  local program=$1 logs=$2 name
  name=$(basename "$program")
  (cd "$(dirname "$program")" &&
    QT_QPA_PLATFORM=offscreen timeout 1200 "$program" --gtest_brief=1 >"$logs/$name.log" 2>&1)
  echo $? >"$logs/$name.status"
}
export -f run_program

# Runs the GoogleTest programs of a build folder, JOBS at a time, and adds the test cases they report.
# A program that ends without its summary (a crash, a sanitizer's report, the time limit) is shown
# in full and makes the run fail.
run_test_programs() {
  local dir=$1 list=$1/tests/test_programs.txt logs
  if [ ! -s "$list" ]; then
    broken+=("$dir: no list of test programs")
    return
  fi
  logs=$(mktemp -d)
  xargs -a "$list" -d '\n' -P "$jobs" -I{} bash -c 'run_program "$1" "$2"' _ {} "$logs"
  local program name status ran ok
  while IFS= read -r program; do
    name=$(basename "$program")
    status=$(cat "$logs/$name.status" 2>/dev/null || echo 1)
    ran=$(sed -n -E 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$logs/$name.log" | tail -n 1)
    ok=$(sed -n -E 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$logs/$name.log" | tail -n 1)
    if [ -z "$ran" ]; then
      cat "$logs/$name.log"
      broken+=("$program: ended with status $status before its summary")
      continue
    fi
    ok=${ok:-0}
    passed=$((passed + ok))
    failed=$((failed + ran - ok))
    if [ "$status" -ne 0 ] || [ "$ok" -ne "$ran" ]; then
      cat "$logs/$name.log"
      [ "$ok" -eq "$ran" ] && broken+=("$program: ended with status $status after its tests passed")
    fi
    echo "$program: $ok of $ran passed"
  done <"$list"
  rm -rf "$logs"
}

run_suite() {
  run_test_programs "$1"
  run_other_tests "$1"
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
