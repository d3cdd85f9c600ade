#!/usr/bin/env bash
# `make run`: imports the example statement with the example filter of the one-label analysis and
# prints its records (one JSON object per line, then the status of the file), runs the two analyses,
# then imports a second statement with a filter whose post script corrects and completes the records,
# and runs the analyses over the sample flat-file sales reports and a folder of mixed statements.
# Everything runs in a scratch copy of examples/, so "Analyse par label.csv" lands there and the
# repository stays as it was.
# Usage: scripts/run-example.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build_dir=${1:-build}
quarvel="$(cd "$build_dir" && pwd)/cli/quarvel"
examples="$(cd "$(dirname "$0")/../examples" && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$examples"/. "$scratch"
cd "$scratch"
echo "(in a scratch copy of examples/: $scratch)"

echo "\$ quarvel import --filter QuarvelRightsAnalyzer2.filter releve-exemple.csv"
"$quarvel" import --filter QuarvelRightsAnalyzer2.filter releve-exemple.csv
echo
echo "\$ quarvel tous-labels releve-exemple.csv"
"$quarvel" tous-labels releve-exemple.csv
echo
echo "\$ cat 'Analyse par label.csv'"
cat 'Analyse par label.csv'
echo
echo "\$ quarvel un-label 'Atelier Sonore' releve-exemple.csv"
"$quarvel" un-label 'Atelier Sonore' releve-exemple.csv
echo
echo "\$ quarvel import --log --filter script-exemple.filter releve-script.csv"
"$quarvel" import --log --filter script-exemple.filter releve-script.csv 2>&1
echo
echo "\$ quarvel tous-labels --filter filters/tous-labels dsr/*.tsv"
"$quarvel" tous-labels --filter filters/tous-labels dsr/*.tsv
echo
echo "\$ quarvel un-label 'Maison Écho' --filter filters/un-label dsr/*.tsv"
"$quarvel" un-label 'Maison Écho' --filter filters/un-label dsr/*.tsv
echo
# A folder of filters for mixed statements: the society's CSV and the two report profiles. The notes
# file is recognised by none: it is told, left out, and the exit status is 1.
mkdir melange
cp QuarvelRightsAnalyzer.filter filters/tous-labels/*.filter melange/
echo "Notes de la réunion" >notes.txt
echo "\$ quarvel tous-labels --filter melange releve-exemple.csv dsr/*.tsv notes.txt"
"$quarvel" tous-labels --filter melange releve-exemple.csv dsr/*.tsv notes.txt 2>&1 || echo "(exit status $?)"
echo
echo "\$ quarvel eval '(1+2)*3/4-Sqrt(16)+Max(2,3)'"
"$quarvel" eval '(1+2)*3/4-Sqrt(16)+Max(2,3)'
