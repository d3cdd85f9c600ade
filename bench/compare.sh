#!/usr/bin/env bash
# Side-by-side runs of the engine against the tools a user would pick instead.
#
#   bench/compare.sh text     open a 1,000,000-line delimited statement with the memory-map and the
#                             file-read engines and walk every line, next to `wc -l` on the same file
#                             and to a bare scan of the mapped file (what mapping alone costs)
#
# Environment: BUILD_DIR (default build) holds the built programs; DRIVER overrides the path of
# text_open_driver. Test data is generated once, seeded, under $BUILD_DIR/bench-data/.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=$BUILD_DIR/bench-data
mkdir -p "$DATA_DIR"

need_hyperfine() {
  command -v hyperfine >/dev/null && return
  echo "compare: installing hyperfine" >&2
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq hyperfine >/dev/null ||
    { "${sudo_cmd[@]}" apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq hyperfine >/dev/null; }
}

# A delimited sales statement of 1,000,000 CRLF lines (about 100 MB), the same bytes on every run.
text_statement() {
  local file=$DATA_DIR/statement-1m.csv
  if [ ! -s "$file" ]; then
    echo "compare: generating $file" >&2
    python3 - "$file.tmp" <<'PY'
import random, sys
rng = random.Random(20240601)
artists = ["Éloïse Marchand", "Les Frères Dupré", "Zoë & the Lights", "Orchestre Côte d'Azur", "MC Brûlé",
           "Anaïs Rivière", "The Quiet Ones", "Søren Ålvik", "Chœur de Noël", "DJ Straße"]
labels = ["Label Soleil", "Nuit Blanche Records", "Éditions du Port", "Bleu Ciel", "Indé Musique"]
stores = ["DEEZER", "SPOTIFY", "APPLE", "QOBUZ", "YOUTUBE"]
with open(sys.argv[1], "w", encoding="utf-8", newline="") as out:
    out.write("date;store;label;artist;album;track;isrc;qty;amount\r\n")
    for i in range(999_999):
        artist = rng.choice(artists)
        line = "2024-%02d-%02d;%s;%s;%s;Album n°%d;Titre %d « %s »;FR%s%07d;%d;%d,%04d" % (
            rng.randint(1, 12), rng.randint(1, 28), rng.choice(stores), rng.choice(labels), artist,
            rng.randint(1, 500), rng.randint(1, 20), artist.split()[0], rng.choice(["X87", "Z12", "A01"]),
            rng.randint(0, 9_999_999), rng.randint(1, 5000), rng.randint(0, 999), rng.randint(0, 9999))
        out.write(line + "\r\n")
PY
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

text_driver() {
  if [ -n "${DRIVER:-}" ]; then
    echo "$DRIVER"
    return
  fi
  cmake --build "$BUILD_DIR" --target text_open_driver >&2
  echo "$BUILD_DIR/bench/text_open_driver"
}

compare_text() {
  need_hyperfine
  local file driver
  file=$(text_statement)
  driver=$(text_driver)
  local json=$DATA_DIR/text-hyperfine.json
  hyperfine -N --warmup 3 --runs 30 --export-json "$json" \
    -n "wc -l" "wc -l $file" \
    -n "memory map" "$driver memorymap $file" \
    -n "file read" "$driver fileread $file" \
    -n "mapped scan" "$driver mappedscan $file"

  local lines size max_rss_kb
  lines=$(wc -l <"$file")
  size=$(stat -c %s "$file")
  max_rss_kb=$( { /usr/bin/time -v "$driver" memorymap "$file" >/dev/null; } 2>&1 |
    awk -F': ' '/Maximum resident set size/ {print $2}')
  python3 - "$json" "$lines" "$size" "$max_rss_kb" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
wall = {r["command"]: r["mean"] for r in runs}
cpu = {r["command"]: r["user"] + r["system"] for r in runs}
lines, size, rss = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]) * 1024
beyond = (rss - size) / lines
def ratio(name):
    return f"{wall[name] / wall['wc -l']:.2f}x wall, {cpu[name] / cpu['wc -l']:.2f}x cpu"
print()
print(f"memory map vs wc -l: {ratio('memory map')} (goal <= 1.5x)")
print(f"file read  vs wc -l: {ratio('file read')} (goal <= 4x)")
print(f"mapped scan vs wc -l: {ratio('mapped scan')} (map + memchr, no index: the floor of any mapped reader)")
print(f"memory map beyond the mapping: {beyond:.1f} bytes per line "
      f"(max RSS {rss / 2**20:.1f} MiB, file {size / 2**20:.1f} MiB, {lines} lines; goal <= 12)")
PY
}

case "${1:-}" in
  text) compare_text ;;
  *)
    echo "usage: $0 text" >&2
    exit 2
    ;;
esac
