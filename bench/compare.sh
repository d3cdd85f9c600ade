#!/usr/bin/env bash
# Side-by-side runs of the engine against the tools a user would pick instead.
#
#   bench/compare.sh text     open a 1,000,000-line delimited statement with the memory-map and the
#                             file-read engines and walk every line, next to `wc -l` on the same file
#                             and to a bare scan of the mapped file (what mapping alone costs); then
#                             open and walk a 100,000-line (10 MB) accented statement ten times a
#                             run with the memory-map engine, in UTF-8 and in windows-1252, after
#                             checking that both give the same field texts (what deciding on the code
#                             page costs)
#   bench/compare.sh import   import a 1,000,000-line delimited statement with bench/import-sum.filter
#                             and sum the amount per label (`quarvel tous-labels`), next to the same
#                             group-by-sum in mawk, in DuckDB (node, 2 threads, start-up included) and
#                             in floor_groupby (mmap + from_chars written by hand for this one layout),
#                             after checking that all four agree; also peak memory and the time of
#                             reading the warm file with dd (the page-cache floor)
#   bench/compare.sh xls      import a 65,000-row xls statement (written by gnumeric from a seeded
#                             xlsx) with bench/xls-sum.filter and sum the amount per label
#                             (`quarvel tous-labels`, first spreadsheet engine), next to python3-xlrd
#                             summing the same column, after checking that both agree; also peak
#                             memory
#   bench/compare.sh xlsx     import a 200,000-row xlsx statement (python3-xlsxwriter, seeded, shared
#                             strings) with bench/xlsx-sum.filter and sum the amount per label
#                             (`quarvel tous-labels`, second spreadsheet engine), next to openpyxl
#                             read-only (system python3) and SheetJS (node, dense sheets), after
#                             checking that all three agree; also peak memory, the inflate floor
#                             (unzip of the sheet XML alone) and the time and memory of a 5,000,000-cell
#                             workbook of a few hundred KB
#   bench/compare.sh jobs     read ten 1,000,000-line statements (the import mode's, under ten names)
#                             with `quarvel tous-labels --jobs 1`, then --jobs 2 (and 4 when the
#                             machine has 4 cores), after checking that every run prints and writes the
#                             same bytes; prints the speed-up of each over one job
#   bench/compare.sh bigfile  read the import mode's 1,000,000-line statement alone with
#                             `quarvel tous-labels --jobs 1`, then --jobs 2 (the file read in two
#                             parts, one per core), after checking that both print and write the
#                             same bytes; prints the speed-up of two cores over one
#   bench/compare.sh scripts  the post-script language: bench/scripts/cpu.pas run by quarvel_script_run
#                             next to the same program in Lua 5.4 (bench/scripts/cpu.lua), after
#                             checking that both print the same; then the import of the import mode
#                             with a typical five-line post script (bench/import-sum-script.filter)
#                             next to the same import without it, after checking equal sums
#
# Environment: BUILD_DIR (default build) holds the built programs; DRIVER overrides the path of
# text_open_driver, QUARVEL that of the quarvel program, FLOOR that of floor_groupby, SCRIPT_RUN that
# of quarvel_script_run; RUNS (default 10, at least 5) sets the timed runs of the import and scripts
# modes. Test data is generated once, seeded, under $BUILD_DIR/bench-data/.
# The DuckDB peer is the npm package pinned in bench/package.json, installed into bench/node_modules.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=$BUILD_DIR/bench-data
mkdir -p "$DATA_DIR"

# install_package PACKAGE: installs the Debian package, refreshing the package lists if needed.
install_package() {
  echo "compare: installing $1" >&2
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$1" >/dev/null ||
    { "${sudo_cmd[@]}" apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$1" >/dev/null; }
}

# need_command COMMAND PACKAGE: installs the Debian package when the command is missing.
need_command() {
  command -v "$1" >/dev/null || install_package "$2"
}

# need_python_module MODULE PACKAGE: installs the Debian package when the system python3 cannot
# import the module.
need_python_module() {
  /usr/bin/python3 -c "import $1" 2>/dev/null || install_package "$2"
}

need_hyperfine() {
  need_command hyperfine hyperfine
}

# peak_rss_kb COMMAND [ARG...]: the peak resident memory of one run of the command, in KiB, its
# output dropped. A command that fails makes this fail too (the memory is still printed).
peak_rss_kb() {
  { /usr/bin/time -v "$@" >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident set size/ {print $2}'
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

# The first 100,000 lines of the text statement (about 10 MB, five accented letters a line), in UTF-8
# and in windows-1252: the same text in both encodings. Prints the two paths.
accented_statements() {
  local source utf8=$DATA_DIR/accented-100k-utf8.csv cp1252=$DATA_DIR/accented-100k-cp1252.csv
  source=$(text_statement)
  if [ ! -s "$utf8" ] || [ ! -s "$cp1252" ]; then
    echo "compare: generating $utf8 and $cp1252" >&2
    head -n 100000 "$source" >"$utf8.tmp"
    iconv -f UTF-8 -t WINDOWS-1252 "$utf8.tmp" >"$cp1252.tmp"
    mv "$utf8.tmp" "$utf8"
    mv "$cp1252.tmp" "$cp1252"
  fi
  echo "$utf8"
  echo "$cp1252"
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
  max_rss_kb=$(peak_rss_kb "$driver" memorymap "$file")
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
  compare_code_page_open "$driver"
}

# The memory-map open of the same accented statement in windows-1252 next to UTF-8: the engine reads
# a file that is not UTF-8 in the code page, a decision its indexing pass takes on the way.
compare_code_page_open() {
  local driver=$1 utf8 cp1252
  { read -r utf8; read -r cp1252; } < <(accented_statements)
  local utf8_texts cp1252_texts
  utf8_texts=$("$driver" fieldtexts "$utf8")
  cp1252_texts=$("$driver" fieldtexts "$cp1252")
  if [ "$utf8_texts" != "$cp1252_texts" ]; then
    echo "compare: the UTF-8 and windows-1252 statements do not read the same, nothing timed:" >&2
    echo "  UTF-8: $utf8_texts" >&2
    echo "  windows-1252: $cp1252_texts" >&2
    exit 1
  fi
  echo "compare: both encodings read the same ($utf8_texts)" >&2
  local json=$DATA_DIR/text-code-page-hyperfine.json
  # Ten opens a run, so that starting the program weighs little next to what is measured.
  hyperfine -N --warmup 3 --runs 30 --export-json "$json" \
    -n "utf-8 open" "$driver memorymap $utf8 10" \
    -n "windows-1252 open" "$driver memorymap $cp1252 10"
  python3 - "$json" <<'PY'
import json, statistics, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cpu = lambda name: runs[name]["user"] + runs[name]["system"]
wall = statistics.median(runs["windows-1252 open"]["times"]) / statistics.median(runs["utf-8 open"]["times"])
ratio = cpu("windows-1252 open") / cpu("utf-8 open")
print()
print(f"memory map, windows-1252 / UTF-8 open of the same 10 MB statement: {ratio:.2f}x cpu, {wall:.2f}x wall "
      f"(median; cpu goal <= 1.25x: {'met' if ratio <= 1.25 else 'not met'})")
PY
}

# The sales statement of the import mode: three title lines (one blank) above the header
# "label;artist;album;track;isrc;qty;amount", then data lines up to 1,000,000 lines in all (about
# 80 MB), LF line ends, 5,000 labels, amounts with a decimal comma; the same bytes on every run.
IMPORT_LABELS=5000
import_statement() {
  local file=$DATA_DIR/import-statement-1m.csv
  if [ ! -s "$file" ]; then
    echo "compare: generating $file" >&2
    python3 - "$file.tmp" "$IMPORT_LABELS" <<'PY'
import random, sys
rng = random.Random(20240715)
kinds = ["Label", "Éditions", "Disques", "Records", "Musique", "Studio Bleu", "Maison"]
labels = ["%s %04d" % (kinds[i % len(kinds)], i) for i in range(int(sys.argv[2]))]
artists = ["Éloïse Marchand", "Les Frères Dupré", "Zoë & the Lights", "Orchestre Côte d'Azur", "MC Brûlé",
           "Anaïs Rivière", "The Quiet Ones", "Søren Ålvik", "Chœur de Noël", "DJ Straße", "Nina Park"]
with open(sys.argv[1], "w", encoding="utf-8", newline="") as out:
    out.write("Relevé des ventes numériques\nPériode : 01/2024 - 12/2024\n\n")
    out.write("label;artist;album;track;isrc;qty;amount\n")
    for i in range(1_000_000 - 4):
        artist = rng.choice(artists)
        sign = "-" if rng.random() < 0.02 else ""
        out.write("%s;%s;Album n°%d;Titre %d « %s »;FR%s%07d;%d;%s%d,%04d\n" % (
            labels[rng.randrange(len(labels))], artist, rng.randint(1, 500), rng.randint(1, 20),
            artist.split()[0], rng.choice(["X87", "Z12", "A01"]), rng.randint(0, 9_999_999),
            rng.randint(1, 5000), sign, rng.randint(0, 999), rng.randint(0, 9999)))
PY
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

quarvel_program() {
  if [ -n "${QUARVEL:-}" ]; then
    echo "$QUARVEL"
    return
  fi
  cmake --build "$BUILD_DIR" --target quarvel >&2
  echo "$BUILD_DIR/cli/quarvel"
}

floor_program() {
  if [ -n "${FLOOR:-}" ]; then
    echo "$FLOOR"
    return
  fi
  cmake --build "$BUILD_DIR" --target floor_groupby >&2
  echo "$BUILD_DIR/bench/floor_groupby"
}

# The DuckDB peer: node and npm from Debian when missing, then the pinned npm package.
need_duckdb() {
  need_command node nodejs
  need_command npm npm
  [ -d bench/node_modules/@duckdb/node-api ] && return
  echo "compare: installing the npm packages of bench/package.json" >&2
  npm ci --prefix bench --no-audit --no-fund >&2
}

# The same group-by-sum as `quarvel tous-labels`, as a mawk user would write it: skip the title lines
# and the header, read the decimal comma, print the labels in order of first appearance.
import_awk_program() {
  local program=$DATA_DIR/import-sum.awk
  cat >"$program" <<'AWK'
BEGIN { FS = ";" }
NR > 4 {
  amount = $7
  sub(/,/, ".", amount)
  if (!($1 in sum)) order[++n] = $1
  sum[$1] += amount
}
END { for (i = 1; i <= n; i++) printf "%s;%.2f\n", order[i], sum[order[i]] }
AWK
  echo "$program"
}

# Fails the comparison unless every output holds the same labels, all of them, with sums within 0.01.
check_import_sums() {
  python3 - "$IMPORT_LABELS" "$@" <<'PY'
import sys
expected_labels, outputs = int(sys.argv[1]), sys.argv[2:]
def read(path):
    sums = {}
    for line in open(path, encoding="utf-8"):
        if line.rstrip("\n") == "Label;Montant":  # the header line of quarvel's totals
            continue
        label, _, value = line.rstrip("\n").rpartition(";")
        sums[label] = float(value)
    return sums
tables = {path: read(path) for path in outputs}
reference_path, reference = outputs[0], tables[outputs[0]]
errors = []
for path, table in tables.items():
    if len(table) != expected_labels:
        errors.append(f"{path}: {len(table)} labels, expected {expected_labels}")
    if table.keys() != reference.keys():
        errors.append(f"{path}: labels differ from {reference_path} "
                      f"(only here: {sorted(table.keys() - reference.keys())[:3]}, "
                      f"missing: {sorted(reference.keys() - table.keys())[:3]})")
        continue
    for label in sorted(table):
        if abs(table[label] - reference[label]) > 0.01 + 1e-9:
            errors.append(f"{path}: {label} sums to {table[label]:.2f}, {reference_path} says {reference[label]:.2f}")
            break
if errors:
    print("compare: the tools disagree, nothing timed:", *errors, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print(f"compare: all {len(outputs)} tools agree on the sums of {len(reference)} labels", file=sys.stderr)
PY
}

compare_import() {
  need_hyperfine
  need_command mawk mawk
  need_command /usr/bin/time time
  need_duckdb
  # mawk reads "12.5" as a number only where the decimal point is "."; the other tools ignore the locale.
  export LC_ALL=C
  local file quarvel floor awk_program runs=${RUNS:-10}
  [ "$runs" -ge 5 ] || runs=5
  file=$(import_statement)
  quarvel=$(quarvel_program)
  floor=$(floor_program)
  awk_program=$(import_awk_program)
  # tous-labels also writes "Analyse par label.csv" into the working directory, as a user would get it.
  # One job: the engine's cost on one core against the one-core floor (the bigfile mode times two).
  local quarvel_cmd="$quarvel --decimal-separator . tous-labels --jobs 1 --filter bench/import-sum.filter $file"
  local mawk_cmd="mawk -f $awk_program $file"
  local duckdb_cmd="node bench/duckdb_sum.mjs $file"
  local floor_cmd="$floor $file 4"
  local dd_cmd="dd if=$file of=/dev/null bs=1M status=none"

  local out=$DATA_DIR/import-sum
  $quarvel_cmd >"$out.quarvel.txt"
  $mawk_cmd >"$out.mawk.txt"
  $duckdb_cmd >"$out.duckdb.txt"
  $floor_cmd >"$out.floor.txt"
  check_import_sums "$out.quarvel.txt" "$out.mawk.txt" "$out.duckdb.txt" "$out.floor.txt" || exit 1

  local json=$DATA_DIR/import-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
    -n "quarvel" "$quarvel_cmd" \
    -n "mawk" "$mawk_cmd" \
    -n "duckdb" "$duckdb_cmd" \
    -n "floor" "$floor_cmd" \
    -n "dd" "$dd_cmd"

  local size max_rss_kb
  size=$(stat -c %s "$file")
  # shellcheck disable=SC2086 # the command is split into its words on purpose
  max_rss_kb=$(peak_rss_kb $quarvel_cmd)
  python3 - "$json" "$size" "$max_rss_kb" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size, rss = int(sys.argv[2]), int(sys.argv[3]) * 1024
ms = lambda seconds: f"{seconds * 1000:8.1f} ms"
def ratio(a, b, stat):
    return runs[a][stat] / runs[b][stat]
def goal(value, limit):
    return "met" if value <= limit else "not met"
print()
print(f"{'':8} {'min':>11} {'median':>11}   ({len(runs['quarvel']['times'])} runs each)")
for name in ("quarvel", "mawk", "duckdb", "floor", "dd"):
    print(f"{name:8} {ms(runs[name]['min'])} {ms(runs[name]['median'])}")
print()
for peer in ("mawk", "duckdb", "floor"):
    low, mid = ratio("quarvel", peer, "min"), ratio("quarvel", peer, "median")
    line = f"quarvel / {peer:6}: {low:.2f}x min, {mid:.2f}x median"
    if peer == "mawk":
        line += f"   (median goal: <= 0.5x: {goal(mid, 0.5)})"
    if peer == "floor":
        line += f"   (median goal: <= 1.10x: {goal(mid, 1.10)})"
    print(line)
print(f"quarvel / dd    : {ratio('quarvel', 'dd', 'min'):.1f}x min   (dd = reading the warm file, the page-cache floor)")
beyond = (rss - size) / 2**20
print(f"quarvel peak memory: {rss / 2**20:.1f} MiB max RSS, file {size / 2**20:.1f} MiB, "
      f"{beyond:.1f} MiB beyond the mapped file (goal <= 32 MiB: {goal(beyond, 32)})")
PY
}

# The xls statement: sheet "Ventes" with two title rows and a blank row above the header row
# "label, artist, album, track, isrc, qty, amount", then sales rows up to 65,000 rows in all (the
# format holds 65,536), 5,000 labels among the shared strings, quantities and amounts as numbers.
# Written as xlsx by python3-xlsxwriter (seeded), then turned into BIFF8 by gnumeric's ssconvert.
XLS_LABELS=5000
xls_statement() {
  local file=$DATA_DIR/xls-statement-65k.xls
  if [ ! -s "$file" ]; then
    need_command ssconvert gnumeric
    need_python_module xlsxwriter python3-xlsxwriter
    echo "compare: generating $file" >&2
    /usr/bin/python3 - "$DATA_DIR/xls-statement-65k.xlsx" "$XLS_LABELS" <<'PY'
import random, sys
import xlsxwriter
rng = random.Random(20240801)
kinds = ["Label", "Éditions", "Disques", "Records", "Musique", "Studio Bleu", "Maison"]
labels = ["%s %04d" % (kinds[i % len(kinds)], i) for i in range(int(sys.argv[2]))]
artists = ["Éloïse Marchand", "Les Frères Dupré", "Zoë & the Lights", "Orchestre Côte d'Azur", "MC Brûlé",
           "Anaïs Rivière", "The Quiet Ones", "Søren Ålvik", "Chœur de Noël", "DJ Straße", "Nina Park"]
book = xlsxwriter.Workbook(sys.argv[1])
sheet = book.add_worksheet("Ventes")
sheet.write_string(0, 0, "Relevé des ventes numériques")
sheet.write_string(1, 0, "Période : 01/2024 - 12/2024")
sheet.write_row(3, 0, ["label", "artist", "album", "track", "isrc", "qty", "amount"])
for row in range(4, 65_000):
    artist = rng.choice(artists)
    sign = -1 if rng.random() < 0.02 else 1
    sheet.write_string(row, 0, labels[rng.randrange(len(labels))])
    sheet.write_string(row, 1, artist)
    sheet.write_string(row, 2, "Album n°%d" % rng.randint(1, 500))
    sheet.write_string(row, 3, "Titre %d « %s »" % (rng.randint(1, 20), artist.split()[0]))
    sheet.write_string(row, 4, "FR%s%07d" % (rng.choice(["X87", "Z12", "A01"]), rng.randint(0, 9_999_999)))
    sheet.write_number(row, 5, rng.randint(1, 5000))
    sheet.write_number(row, 6, sign * (rng.randint(0, 999) + rng.randint(0, 9999) / 10000))
book.close()
PY
    ssconvert -T Gnumeric_Excel:excel_biff8 "$DATA_DIR/xls-statement-65k.xlsx" "$file.tmp.xls" 2>/dev/null
    mv "$file.tmp.xls" "$file"
  fi
  echo "$file"
}

# The same sum per label with python3-xlrd, as a user of Python would write it: labels in order of
# first appearance, below the header row.
xls_xlrd_program() {
  local program=$DATA_DIR/xls-sum-xlrd.py
  cat >"$program" <<'PY'
import sys
import xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
sums = {}
for row in range(4, sheet.nrows):
    label, amount = sheet.cell_value(row, 0), sheet.cell_value(row, 6)
    sums[label] = sums.get(label, 0.0) + amount
for label, total in sums.items():
    print("%s;%.2f" % (label, total))
PY
  echo "$program"
}

compare_xls() {
  need_hyperfine
  need_command /usr/bin/time time
  export LC_ALL=C
  local file quarvel xlrd_program runs=${RUNS:-10}
  [ "$runs" -ge 5 ] || runs=5
  file=$(xls_statement)
  quarvel=$(quarvel_program)
  xlrd_program=$(xls_xlrd_program)
  local quarvel_cmd="$quarvel --decimal-separator . tous-labels --filter bench/xls-sum.filter $file"
  local xlrd_cmd="/usr/bin/python3 $xlrd_program $file"

  local out=$DATA_DIR/xls-sum
  $quarvel_cmd >"$out.quarvel.txt"
  $xlrd_cmd >"$out.xlrd.txt"
  IMPORT_LABELS=$XLS_LABELS check_import_sums "$out.quarvel.txt" "$out.xlrd.txt" || exit 1

  local json=$DATA_DIR/xls-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
    -n "quarvel" "$quarvel_cmd" \
    -n "xlrd" "$xlrd_cmd"

  local size rss_quarvel rss_xlrd
  size=$(stat -c %s "$file")
  # shellcheck disable=SC2086 # the commands are split into their words on purpose
  rss_quarvel=$(peak_rss_kb $quarvel_cmd)
  # shellcheck disable=SC2086
  rss_xlrd=$(peak_rss_kb $xlrd_cmd)
  python3 - "$json" "$size" "$rss_quarvel" "$rss_xlrd" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size, rss_quarvel, rss_xlrd = int(sys.argv[2]), int(sys.argv[3]) * 1024, int(sys.argv[4]) * 1024
ms = lambda seconds: f"{seconds * 1000:8.1f} ms"
print()
print(f"{'':8} {'min':>11} {'median':>11}   ({len(runs['quarvel']['times'])} runs each)")
for name in ("quarvel", "xlrd"):
    print(f"{name:8} {ms(runs[name]['min'])} {ms(runs[name]['median'])}")
print()
speedup = runs["xlrd"]["median"] / runs["quarvel"]["median"]
print(f"quarvel is {speedup:.1f}x faster than xlrd (median; goal >= 5x: {'met' if speedup >= 5 else 'not met'})")
print(f"peak memory: quarvel {rss_quarvel / 2**20:.1f} MiB, xlrd {rss_xlrd / 2**20:.1f} MiB max RSS "
      f"(file {size / 2**20:.1f} MiB)")
PY
}

# The xlsx statement: sheet "Ventes" with two title rows and a blank row above the header row
# "label, artist, album, track, isrc, qty, amount", then 200,000 sales rows, 5,000 labels, texts as
# shared strings, quantities and amounts as numbers; seeded, the same workbook on every run.
XLSX_LABELS=5000
xlsx_statement() {
  local file=$DATA_DIR/xlsx-statement-200k.xlsx
  if [ ! -s "$file" ]; then
    need_python_module xlsxwriter python3-xlsxwriter
    echo "compare: generating $file" >&2
    /usr/bin/python3 - "$file.tmp.xlsx" "$XLSX_LABELS" <<'PY'
import random, sys
import xlsxwriter
rng = random.Random(20240901)
kinds = ["Label", "Éditions", "Disques", "Records", "Musique", "Studio Bleu", "Maison"]
labels = ["%s %04d" % (kinds[i % len(kinds)], i) for i in range(int(sys.argv[2]))]
artists = ["Éloïse Marchand", "Les Frères Dupré", "Zoë & the Lights", "Orchestre Côte d'Azur", "MC Brûlé",
           "Anaïs Rivière", "The Quiet Ones", "Søren Ålvik", "Chœur de Noël", "DJ Straße", "Nina Park"]
book = xlsxwriter.Workbook(sys.argv[1])
sheet = book.add_worksheet("Ventes")
sheet.write_string(0, 0, "Relevé des ventes numériques")
sheet.write_string(1, 0, "Période : 01/2024 - 12/2024")
sheet.write_row(3, 0, ["label", "artist", "album", "track", "isrc", "qty", "amount"])
for row in range(4, 4 + 200_000):
    artist = rng.choice(artists)
    sign = -1 if rng.random() < 0.02 else 1
    sheet.write_string(row, 0, labels[rng.randrange(len(labels))])
    sheet.write_string(row, 1, artist)
    sheet.write_string(row, 2, "Album n°%d" % rng.randint(1, 500))
    sheet.write_string(row, 3, "Titre %d « %s »" % (rng.randint(1, 20), artist.split()[0]))
    sheet.write_string(row, 4, "FR%s%07d" % (rng.choice(["X87", "Z12", "A01"]), rng.randint(0, 9_999_999)))
    sheet.write_number(row, 5, rng.randint(1, 5000))
    sheet.write_number(row, 6, sign * (rng.randint(0, 999) + rng.randint(0, 9999) / 10000))
book.close()
PY
    mv "$file.tmp.xlsx" "$file"
  fi
  echo "$file"
}

# A workbook of 5,000,000 tiny cells (1,000 rows of 5,000 numbers) that deflates to a few hundred
# KB: what a small file may ask of a reader's memory.
many_cells_workbook() {
  local file=$DATA_DIR/xlsx-5m-cells.xlsx
  if [ ! -s "$file" ]; then
    echo "compare: generating $file" >&2
    /usr/bin/python3 - "$file.tmp.xlsx" <<'PY'
import sys, zipfile
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
row = "<c><v>1</v></c>" * 5000
sheet = "<worksheet %s><sheetData>%s</sheetData></worksheet>" % (ns, "".join("<row>%s</row>" % row for _ in range(1000)))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
    z.writestr("xl/workbook.xml", '<workbook %s xmlns:r="%s"><sheets><sheet name="Cellules" sheetId="1" r:id="rId1"/>'
               '</sheets></workbook>' % (ns, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
               'relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '</Relationships>' % rel)
    z.writestr("xl/worksheets/sheet1.xml", sheet)
PY
    mv "$file.tmp.xlsx" "$file"
  fi
  echo "$file"
}

# The same sum per label with openpyxl in read-only mode (its streaming reader), as a Python user
# would write it.
xlsx_openpyxl_program() {
  local program=$DATA_DIR/xlsx-sum-openpyxl.py
  cat >"$program" <<'PY'
import sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]
sums = {}
for row in sheet.iter_rows(min_row=5, values_only=True):
    label, amount = row[0], row[6]
    if label is None:
        continue
    sums[label] = sums.get(label, 0.0) + (amount or 0.0)
for label, total in sums.items():
    print("%s;%.2f" % (label, total))
PY
  echo "$program"
}

# The SheetJS peer: node and npm from Debian when missing, then the pinned npm packages.
need_sheetjs() {
  need_command node nodejs
  need_command npm npm
  [ -d bench/node_modules/xlsx ] && return
  echo "compare: installing the npm packages of bench/package.json" >&2
  npm ci --prefix bench --no-audit --no-fund >&2
}

compare_xlsx() {
  need_hyperfine
  need_command /usr/bin/time time
  need_command unzip unzip
  need_sheetjs
  export LC_ALL=C
  local file many quarvel openpyxl_program runs=${RUNS:-5}
  [ "$runs" -ge 3 ] || runs=3
  file=$(xlsx_statement)
  many=$(many_cells_workbook)
  quarvel=$(quarvel_program)
  openpyxl_program=$(xlsx_openpyxl_program)
  local quarvel_cmd="$quarvel --decimal-separator . tous-labels --filter bench/xlsx-sum.filter $file"
  local openpyxl_cmd="/usr/bin/python3 $openpyxl_program $file"
  local sheetjs_cmd="node bench/sheetjs_sum.mjs $file"
  local inflate_cmd="unzip -p $file xl/worksheets/sheet1.xml"
  local many_cmd="$quarvel --decimal-separator . tous-labels --filter bench/xlsx-sum.filter $many"

  local out=$DATA_DIR/xlsx-sum
  $quarvel_cmd >"$out.quarvel.txt"
  $openpyxl_cmd >"$out.openpyxl.txt"
  $sheetjs_cmd >"$out.sheetjs.txt"
  IMPORT_LABELS=$XLSX_LABELS check_import_sums "$out.quarvel.txt" "$out.openpyxl.txt" "$out.sheetjs.txt" || exit 1

  local json=$DATA_DIR/xlsx-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
    -n "quarvel" "$quarvel_cmd" \
    -n "openpyxl" "$openpyxl_cmd" \
    -n "sheetjs" "$sheetjs_cmd" \
    -n "inflate" "$inflate_cmd"

  # The many-cell workbook has no header: the run ends without one (exit status 1), after loading
  # every cell, which is what is measured.
  local many_json=$DATA_DIR/xlsx-many-hyperfine.json
  hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$many_json" -n "quarvel 5M cells" "$many_cmd"

  local rss_quarvel rss_openpyxl rss_sheetjs rss_many
  # shellcheck disable=SC2086 # the commands are split into their words on purpose
  rss_quarvel=$(peak_rss_kb $quarvel_cmd)
  # shellcheck disable=SC2086
  rss_openpyxl=$(peak_rss_kb $openpyxl_cmd)
  # shellcheck disable=SC2086
  rss_sheetjs=$(peak_rss_kb $sheetjs_cmd)
  # shellcheck disable=SC2086 # the many-cells run may fail at its memory limit; its peak is still wanted
  rss_many=$(peak_rss_kb $many_cmd || true)
  python3 - "$json" "$many_json" "$(stat -c %s "$file")" "$(stat -c %s "$many")" \
    "$rss_quarvel" "$rss_openpyxl" "$rss_sheetjs" "$rss_many" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
many = json.load(open(sys.argv[2]))["results"][0]
size, many_size = int(sys.argv[3]), int(sys.argv[4])
rss = dict(zip(("quarvel", "openpyxl", "sheetjs", "many"), (int(v) * 1024 / 2**20 for v in sys.argv[5:9])))
ms = lambda seconds: f"{seconds * 1000:8.1f} ms"
goal = lambda ok: "met" if ok else "not met"
print()
print(f"{'':8} {'min':>11} {'median':>11}   ({len(runs['quarvel']['times'])} runs each)")
for name in ("quarvel", "openpyxl", "sheetjs", "inflate"):
    print(f"{name:8} {ms(runs[name]['min'])} {ms(runs[name]['median'])}")
print()
# CPU time (user + system) next to wall time: on a shared machine the wall time includes waiting.
cpu = lambda name: runs[name]["user"] + runs[name]["system"]
# The peers' goals: (wall, CPU); sheetjs has no CPU goal.
for peer, (target, cpu_target) in (("openpyxl", (20, 15)), ("sheetjs", (6, None))):
    speedup = runs[peer]["median"] / runs["quarvel"]["median"]
    cpu_speedup = cpu(peer) / cpu("quarvel")
    cpu_goal = f" (goal >= {cpu_target}x: {goal(cpu_speedup >= cpu_target)})" if cpu_target else ""
    print(f"quarvel is {speedup:5.1f}x faster than {peer} (median wall; goal >= {target}x: {goal(speedup >= target)}), "
          f"{cpu_speedup:.1f}x in CPU time{cpu_goal}")
floor = runs["quarvel"]["median"] / runs["inflate"]["median"]
print(f"quarvel / inflate: {floor:.2f}x wall (median; goal <= 1.0x: {goal(floor <= 1.0)}), "
      f"{cpu('quarvel') / cpu('inflate'):.2f}x CPU "
      f"(inflate = unzip of the sheet XML alone, the floor of any streaming reader)")
print(f"peak memory: quarvel {rss['quarvel']:.1f} MiB (goal <= 100 MiB: {goal(rss['quarvel'] <= 100)}), "
      f"openpyxl {rss['openpyxl']:.1f} MiB, sheetjs {rss['sheetjs']:.1f} MiB (file {size / 2**20:.1f} MiB)")
print(f"5,000,000 cells in {many_size / 1024:.0f} KB: quarvel {ms(many['median']).strip()} median "
      f"({(many['user'] + many['system']) * 1000:.0f} ms CPU), "
      f"{rss['many']:.1f} MiB max RSS (goal <= 150 MiB: {goal(rss['many'] <= 150)})")
PY
}

script_runner() {
  if [ -n "${SCRIPT_RUN:-}" ]; then
    echo "$SCRIPT_RUN"
    return
  fi
  cmake --build "$BUILD_DIR" --target quarvel_script_run >&2
  echo "$BUILD_DIR/bench/quarvel_script_run"
}

compare_scripts() {
  need_hyperfine
  need_command lua5.4 lua5.4
  local runner quarvel file runs=${RUNS:-10}
  [ "$runs" -ge 5 ] || runs=5
  runner=$(script_runner)

  # (1) A CPU-bound program in both languages: both must print the same before either is timed.
  local ours_cmd="$runner bench/scripts/cpu.pas"
  local lua_cmd="lua5.4 bench/scripts/cpu.lua"
  local out=$DATA_DIR/script-cpu
  $ours_cmd >"$out.ours.txt"
  $lua_cmd >"$out.lua.txt"
  if ! cmp -s "$out.ours.txt" "$out.lua.txt"; then
    echo "compare: cpu.pas and cpu.lua print different results, nothing timed:" >&2
    diff "$out.ours.txt" "$out.lua.txt" | head -20 >&2
    exit 1
  fi
  local cpu_json=$DATA_DIR/script-cpu-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$cpu_json" -n "pascalscript" "$ours_cmd" -n "lua5.4" "$lua_cmd"

  # (2) The 1,000,000-line import with and without a post script on every record.
  export LC_ALL=C
  file=$(import_statement)
  quarvel=$(quarvel_program)
  # One job each: without a script the statement could be read in two parts, with one it cannot, and
  # the script's cost is what is measured.
  local plain_cmd="$quarvel --decimal-separator . tous-labels --jobs 1 --filter bench/import-sum.filter $file"
  local script_cmd="$quarvel --decimal-separator . tous-labels --jobs 1 --filter bench/import-sum-script.filter $file"
  out=$DATA_DIR/import-script
  $plain_cmd >"$out.plain.txt"
  $script_cmd >"$out.script.txt"
  check_import_sums "$out.plain.txt" "$out.script.txt" || exit 1
  local import_json=$DATA_DIR/import-script-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$import_json" \
    -n "without script" "$plain_cmd" \
    -n "with script" "$script_cmd"

  python3 - "$cpu_json" "$import_json" <<'PY'
import json, sys
def load(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}
cpu, imp = load(sys.argv[1]), load(sys.argv[2])
ms = lambda seconds: f"{seconds * 1000:8.1f} ms"
def goal(value, limit):
    return "met" if value <= limit else "not met"
print()
print(f"{'':16} {'min':>11} {'median':>11}")
for runs in (cpu, imp):
    for name, r in runs.items():
        print(f"{name:16} {ms(r['min'])} {ms(r['median'])}")
print()
low = cpu["pascalscript"]["min"] / cpu["lua5.4"]["min"]
mid = cpu["pascalscript"]["median"] / cpu["lua5.4"]["median"]
print(f"cpu.pas / cpu.lua          : {low:.2f}x min, {mid:.2f}x median   (goal <= 0.7x: {goal(mid, 0.7)})")
low = imp["with script"]["min"] / imp["without script"]["min"]
mid = imp["with script"]["median"] / imp["without script"]["median"]
print(f"import with / without script: {low:.2f}x min, {mid:.2f}x median   (goal <= 1.25x: {goal(mid, 1.25)})")
# On a machine shared with other work the wall clock waits for the processor; CPU time does not.
cpu_time = lambda r: r["user"] + r["system"]
print(f"CPU time ratios (user + system, mean): cpu.pas / cpu.lua {cpu_time(cpu['pascalscript']) / cpu_time(cpu['lua5.4']):.2f}x, "
      f"import with / without script {cpu_time(imp['with script']) / cpu_time(imp['without script']):.2f}x")
PY
}

# same_bytes_by_jobs OUT COMMAND JOBS...: runs COMMAND, in which @JOBS@ stands for the number of jobs,
# once per number given, keeping what it prints in OUT.<jobs>.txt and "Analyse par label.csv" in
# OUT.<jobs>.csv; exits unless every run printed and wrote the bytes of the first, the files OUT.<jobs>.*
# that the command itself wrote included. Leaves the runs, named "jobs <jobs>", in JOB_RUNS for hyperfine.
same_bytes_by_jobs() {
  local out=$1 command=$2 jobs first=$3 kept
  shift 2
  JOB_RUNS=()
  for jobs in "$@"; do
    local cmd=${command//@JOBS@/$jobs}
    # shellcheck disable=SC2086 # the command is split into its words on purpose
    $cmd >"$out.$jobs.txt" 2>/dev/null
    cp "Analyse par label.csv" "$out.$jobs.csv"
    for kept in "$out.$first".*; do
      if ! cmp -s "$kept" "$out.$jobs${kept#"$out.$first"}"; then
        echo "compare: --jobs $jobs does not give the bytes of --jobs $first (${kept#"$out.$first"}), nothing timed" >&2
        exit 1
      fi
    done
    JOB_RUNS+=(-n "jobs $jobs" "$cmd")
  done
  echo "compare: --jobs $* give the same bytes" >&2
}

# The import mode's statement under ten names: ten files of 1,000,000 lines for the jobs mode.
jobs_statements() {
  local source i
  source=$(import_statement)
  for i in 01 02 03 04 05 06 07 08 09 10; do
    [ -s "$DATA_DIR/jobs-$i.csv" ] || cp "$source" "$DATA_DIR/jobs-$i.csv"
    echo "$DATA_DIR/jobs-$i.csv"
  done
}

compare_jobs() {
  need_hyperfine
  local quarvel runs=${RUNS:-10} cores
  [ "$runs" -ge 5 ] || runs=5
  quarvel=$(quarvel_program)
  cores=$(nproc)
  local -a files
  mapfile -t files < <(jobs_statements)
  local -a job_counts=(1 2)
  [ "$cores" -ge 4 ] && job_counts+=(4)

  same_bytes_by_jobs "$DATA_DIR/jobs-sum" \
    "$quarvel --decimal-separator . tous-labels --filter bench/import-sum.filter --jobs @JOBS@ ${files[*]}" \
    "${job_counts[@]}"

  local json=$DATA_DIR/jobs-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${JOB_RUNS[@]}"
  python3 - "$json" "$cores" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cores = int(sys.argv[2])
ms = lambda seconds: f"{seconds * 1000:8.1f} ms"
print()
print(f"ten 1,000,000-line statements, {cores} cores   {'min':>11} {'median':>11}   ({len(runs['jobs 1']['times'])} runs each)")
for name, r in runs.items():
    print(f"{name:8} {ms(r['min'])} {ms(r['median'])}   CPU {ms(r['user'] + r['system'])}")
print()
goals = {"jobs 2": 1.7, "jobs 4": 3.0}
for name in runs:
    if name == "jobs 1":
        continue
    low = runs["jobs 1"]["min"] / runs[name]["min"]
    mid = runs["jobs 1"]["median"] / runs[name]["median"]
    goal = goals.get(name)
    verdict = f"   (median goal: >= {goal}x: {'met' if mid >= goal else 'not met'})" if goal else ""
    print(f"speed-up of {name} over jobs 1: {low:.2f}x min, {mid:.2f}x median{verdict}")
PY
}

compare_bigfile() {
  need_hyperfine
  local quarvel runs=${RUNS:-10} file
  [ "$runs" -ge 5 ] || runs=5
  quarvel=$(quarvel_program)
  file=$(import_statement)

  local out=$DATA_DIR/bigfile-sum
  same_bytes_by_jobs "$out" \
    "$quarvel --decimal-separator . tous-labels --filter bench/import-sum.filter --per-file $out.@JOBS@.per-file.csv --jobs @JOBS@ $file" \
    1 2

  local json=$DATA_DIR/bigfile-hyperfine.json
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${JOB_RUNS[@]}"
  python3 - "$json" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ms = lambda seconds: f"{seconds * 1000:8.1f} ms"
print()
print(f"one 1,000,000-line statement, {sys.argv[2]} cores   {'min':>11} {'median':>11}   "
      f"({len(runs['jobs 1']['times'])} runs each, load average before: {sys.argv[3]})")
for name, r in runs.items():
    print(f"{name:8} {ms(r['min'])} {ms(r['median'])}   CPU {ms(r['user'] + r['system'])}")
print()
low = runs["jobs 1"]["min"] / runs["jobs 2"]["min"]
mid = runs["jobs 1"]["median"] / runs["jobs 2"]["median"]
cpu = (runs["jobs 2"]["user"] + runs["jobs 2"]["system"]) / (runs["jobs 1"]["user"] + runs["jobs 1"]["system"])
print(f"speed-up of jobs 2 over jobs 1 on one file: {low:.2f}x min, {mid:.2f}x median"
      f"   (goal >= 1.6x: {'met' if mid >= 1.6 else 'not met'}); CPU of jobs 2 / jobs 1: {cpu:.2f}x")
PY
}

case "${1:-}" in
  text) compare_text ;;
  import) compare_import ;;
  xls) compare_xls ;;
  xlsx) compare_xlsx ;;
  scripts) compare_scripts ;;
  jobs) compare_jobs ;;
  bigfile) compare_bigfile ;;
  *)
    echo "usage: $0 text|import|xls|xlsx|scripts|jobs|bigfile" >&2
    exit 2
    ;;
esac
