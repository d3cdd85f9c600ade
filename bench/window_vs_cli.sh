#!/usr/bin/env bash
# The one-label window against its command-line twin on the same statement: 3,000,000 sales lines of
# which 750,000 belong to the label searched, read with the example filter of the one-label analysis.
# The window (bench/label_window_driver: the real window on the offscreen platform, Button1 clicked)
# is timed from the click to the end of the run; `quarvel un-label` from start to exit, its rows
# written to /dev/null. Each is run RUNS times (default 3) and the best time is kept; the script
# prints both and their ratio, next to the goal (at most 1.5).
#
# Environment: BUILD_DIR (default build) holds the built programs; the data is generated once,
# seeded, under $BUILD_DIR/bench-data/.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-3}
DATA_DIR=$BUILD_DIR/bench-data
mkdir -p "$DATA_DIR"
cmake --build "$BUILD_DIR" --target quarvel label_window_driver >&2

statement=$DATA_DIR/label-3m.csv
if [ ! -s "$statement" ]; then
  echo "window_vs_cli: generating $statement" >&2
  python3 - "$statement.tmp" <<'PY'
import random, sys
rng = random.Random(20241213)
others = ["Disques Nébuleuse", "Label Soleil", "Éditions du Port"]
with open(sys.argv[1], "w", encoding="utf-8", newline="") as out:
    out.write("SOCIÉTÉ EXEMPLE\nFeuillet de répartition;Exercice 2024\n;;;;;;\n")
    out.write("Label;Artiste;Album;Titre;ISRC;Quantité;Montant\n")
    for i in range(3_000_000):
        label = "Acme Records" if i % 4 == 0 else others[i % 3]
        out.write("%s;Artiste %d;Album %d;Titre %d;FRX12%07d;%d;%d,%04d\n" % (
            label, rng.randint(1, 5000), rng.randint(1, 20000), i, i, rng.randint(1, 3000),
            rng.randint(0, 999), rng.randint(0, 9999)))
PY
  mv "$statement.tmp" "$statement"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/QuarvelRightsAnalyzer2.filter "$work/"
statement=$(realpath "$statement")
window=$(realpath "$BUILD_DIR/bench/label_window_driver")
quarvel=$(realpath "$BUILD_DIR/cli/quarvel")

best_window=
best_cli=
for _ in $(seq "$RUNS"); do
  out=$(cd "$work" && "$window" "Acme Records" "$statement")
  echo "window: $out" >&2
  seconds=${out##* }
  best_window=$(python3 -c "import sys; a=sys.argv[1]; b=float(sys.argv[2]); print(b if not a else min(float(a), b))" "$best_window" "$seconds")

  start=$(date +%s.%N)
  (cd "$work" && "$quarvel" un-label "Acme Records" "$statement" >/dev/null)
  end=$(date +%s.%N)
  seconds=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$end")
  echo "quarvel un-label: $seconds s" >&2
  best_cli=$(python3 -c "import sys; a=sys.argv[1]; b=float(sys.argv[2]); print(b if not a else min(float(a), b))" "$best_cli" "$seconds")
done

rows=$(cd "$work" && "$quarvel" un-label "Acme Records" "$statement" | wc -l)
python3 - "$best_window" "$best_cli" "$((rows - 2))" <<'PY'
import sys
window, cli, rows = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print("matches: %d" % rows)
print("window run:        %.2f s" % window)
print("quarvel un-label:  %.2f s" % cli)
print("ratio window/cli:  %.2fx (goal <= 1.5x)" % (window / cli))
PY
