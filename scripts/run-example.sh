#!/usr/bin/env bash
# `make run`: shows the command-line program at work on the examples that exist so far.
set -euo pipefail
build_dir=${1:-build}
quarvel="$build_dir/cli/quarvel"

"$quarvel" --help
echo
echo "\$ quarvel eval '(1+2)*3/4-Sqrt(16)+Max(2,3)'"
"$quarvel" eval '(1+2)*3/4-Sqrt(16)+Max(2,3)'
