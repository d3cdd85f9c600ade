#!/bin/bash
# A statement that another program truncates while `quarvel import` reads it through the memory map:
# the import ends with a clear error naming the file, never with SIGBUS.
#   truncated_statement_test.sh QUARVEL
set -u
quarvel=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cat > "$dir/mmap.filter" <<'XML'
<filterfile>
  <filter type="csv" delim=";" engine="memorymap"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filterfile>
XML
{ echo 'Label;Montant'; yes 'abcdefghij;1,5' | head -n 8000000; } > "$dir/releve.csv"

"$quarvel" import --filter "$dir/mmap.filter" "$dir/releve.csv" > "$dir/out.jsonl" 2> "$dir/err.txt" &
pid=$!
# Truncate once records come out: the file is mapped and being read.
for _ in $(seq 1 600); do
  [ -s "$dir/out.jsonl" ] && break
  sleep 0.05
done
truncate -s 100 "$dir/releve.csv"
wait "$pid"
status=$?

expected="erreur : Le fichier \"$dir/releve.csv\" a changé pendant sa lecture"
if [ "$status" -ne 2 ]; then
  echo "exit status $status, expected 2"; cat "$dir/err.txt"; exit 1
fi
if ! grep -qxF "$expected" "$dir/err.txt"; then
  echo "stderr does not hold: $expected"; cat "$dir/err.txt"; exit 1
fi
echo "ok: $expected"
