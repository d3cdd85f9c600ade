#!/usr/bin/env bash
# Runs each golden program of this folder through our engine and through Free Pascal in Delphi mode
# (fpc, package fp-compiler) and shows where either differs from the expected output. NAME.out is what
# our engine must print; NAME.fpc.out, when present, is what Free Pascal prints instead, where we differ
# on purpose (French messages, Delphi's decimal rounding of Format).
#   tests/pascalscript/programs/compare-with-fpc.sh build-bench/bench/quarvel_script_run [NAME.pas...]
# Not part of `make test`: the golden outputs are committed and checked by pascalscript_programs_test.
set -uo pipefail
runner=$(realpath "$1"); shift
here=$(cd "$(dirname "$0")" && pwd)
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=("$here"/*.pas)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for program in "${programs[@]}"; do
  name=$(basename "$program" .pas)
  expected="$here/$name.out"
  fpc_expected="$here/$name.fpc.out"
  [ -f "$fpc_expected" ] || fpc_expected=$expected
  "$runner" "$program" > "$work/ours.txt" 2>&1
  if ! diff -u "$expected" "$work/ours.txt" > "$work/diff.txt"; then
    echo "== $name: our engine differs from $name.out"; cat "$work/diff.txt"; status=1
  fi
  {
    printf '{$mode delphi}{$H+}\nuses SysUtils, Math;\nprocedure Print(const s: String); begin WriteLn(s) end;\n'
    cat "$program"
  } > "$work/p.pas"
  if ! (cd "$work" && fpc -Mdelphi -vw0 p.pas > fpc.log 2>&1); then
    echo "== $name: Free Pascal does not compile it"; grep -E "Error|Fatal" "$work/fpc.log"; status=1; continue
  fi
  "$work/p" > "$work/fpc.txt" 2>&1
  if ! diff -u "$fpc_expected" "$work/fpc.txt" > "$work/diff.txt"; then
    echo "== $name: Free Pascal differs from $(basename "$fpc_expected")"; cat "$work/diff.txt"; status=1
  fi
done
[ $status -eq 0 ] && echo "all agree"
exit $status
