#!/usr/bin/env bash
# `make run`: imports the example statement with the example filter of the one-label analysis and
# prints its records (one JSON object per line, then the status of the file), runs both analyses, then
# imports a second statement with a filter whose post script corrects and completes the records.
# Usage: scripts/run-example.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build_dir=${1:-build}
quarvel="$(cd "$build_dir" && pwd)/cli/quarvel"
cd "$(dirname "$0")/.."

echo "\$ quarvel import --filter examples/QuarvelRightsAnalyzer2.filter examples/releve-exemple.csv"
"$quarvel" import --filter examples/QuarvelRightsAnalyzer2.filter examples/releve-exemple.csv
echo
echo "\$ quarvel tous-labels --filter examples/QuarvelRightsAnalyzer.filter examples/releve-exemple.csv"
"$quarvel" tous-labels --filter examples/QuarvelRightsAnalyzer.filter examples/releve-exemple.csv
echo
echo "\$ quarvel un-label 'Atelier Sonore' --filter examples/QuarvelRightsAnalyzer2.filter examples/releve-exemple.csv"
"$quarvel" un-label 'Atelier Sonore' --filter examples/QuarvelRightsAnalyzer2.filter examples/releve-exemple.csv
echo
echo "\$ quarvel import --log --filter examples/script-exemple.filter examples/releve-script.csv"
"$quarvel" import --log --filter examples/script-exemple.filter examples/releve-script.csv 2>&1
echo
echo "\$ quarvel eval '(1+2)*3/4-Sqrt(16)+Max(2,3)'"
"$quarvel" eval '(1+2)*3/4-Sqrt(16)+Max(2,3)'
