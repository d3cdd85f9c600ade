#!/bin/bash
# `quarvel tous-labels --per-file`: the table of the statements of a run, from the real program over
# the example statements, the same bytes with --jobs 1 and --jobs 2; a table that cannot be written
# is an error that names it.
#   per_file_table_test.sh QUARVEL EXAMPLES_DIR
set -u
quarvel=$1
examples=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
cp "$examples/QuarvelRightsAnalyzer.filter" "$examples/releve-exemple.csv" "$examples/releve-script.csv" .
printf 'Label;Montant\r\nBleu;abc\r\nBleu;2\r\n' > montants.csv
statements=(releve-exemple.csv releve-script.csv montants.csv)

fail() { echo "$1"; exit 1; }

for jobs in 1 2; do
  "$quarvel" --decimal-separator , tous-labels --jobs "$jobs" --per-file "fichiers-$jobs.csv" "${statements[@]}" \
    > "out-$jobs.txt" 2> "err-$jobs.txt" || fail "--jobs $jobs: exit status $?: $(cat "err-$jobs.txt")"
done
cmp fichiers-1.csv fichiers-2.csv || fail "the tables of --jobs 1 and --jobs 2 differ"

# Each example statement ends with a TOTAL line that the filter refuses; montants.csv has an amount
# that is no number. The total is the sum of the label totals.
expected='Fichier;Lignes lues;Enregistrements;Lignes ignorées;Montants non lus;Somme;Filtre;Remarque
releve-exemple.csv;21;20;1;0;915,6114;QuarvelRightsAnalyzer.filter;1 ligne ignorée ou refusée par un contrôle
releve-script.csv;10;9;1;0;543,7552;QuarvelRightsAnalyzer.filter;1 ligne ignorée ou refusée par un contrôle
montants.csv;2;2;0;1;2;QuarvelRightsAnalyzer.filter;1 montant qui n'\''est pas un nombre
Total;33;31;2;1;1461,3666;;'
[ "$(cat fichiers-1.csv)" = "$expected" ] || fail "unexpected table:
$(cat fichiers-1.csv)"
labels_sum=$(tail -n +2 'Analyse par label.csv' | tr -d '\r' | cut -d';' -f2 | tr , . |
  awk '{ sum += $1 } END { printf "%.4f", sum }')
[ "$(tail -n 1 fichiers-1.csv | cut -d';' -f6 | tr , .)" = "$labels_sum" ] ||
  fail "the total $(tail -n 1 fichiers-1.csv) is not the sum of the label totals, $labels_sum"

"$quarvel" tous-labels --per-file "$dir/absent/fichiers.csv" "${statements[@]}" > /dev/null 2> err.txt
status=$?
message="erreur : Impossible d'écrire le fichier \"$dir/absent/fichiers.csv\" : dossier inexistant"
[ "$status" -eq 2 ] || fail "unwritable table: exit status $status, expected 2"
grep -qxF "$message" err.txt || fail "stderr does not hold: $message
$(cat err.txt)"
echo "ok"
