#!/usr/bin/env bash
# Makes the xls fixtures of tests/fixtures/xls: small xlsx workbooks are written with
# python3-xlsxwriter, then turned into real BIFF8 by gnumeric (ssconvert) and by LibreOffice
# headless, so that the tests read files written by two independent programs. The xls files are
# committed; run this again only to remake them (ssconvert, soffice, python3-xlsxwriter and
# python3-olefile needed).
#
#   cells      several sheets: numbers, percentages, dates, texts, booleans, blanks, and formulas of
#              every result kind (number, text, boolean, error, empty text); a chart sheet and a
#              hidden sheet whose name is written in UTF-16
#   dates1904  a workbook in the 1904 date system
#   sst        a shared string table long enough to need CONTINUE records, with long texts cut by
#              them (compressed and UTF-16) and rich text whose runs are cut by them too
#   biff5      the cells workbook as Excel 95 (BIFF5), which the reader refuses
#   rich       rich texts too long for one record: gnumeric writes each as an RSTRING record cut into
#              CONTINUE records without regard for characters (compressed, and UTF-16 cut inside a
#              character); gnumeric only
#   bare       the BIFF record streams of biff5-gnumeric.xls and cells-gnumeric.xls taken out of their
#              compound file (python3-olefile) and written as files of their own, as old exporters
#              write xls files: bare-biff5-gnumeric.xls, bare-biff8-gnumeric.xls
#
# Usage: make-xls-fixtures.sh [NAME...]   (the names above; all of them when none is given)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/tests/fixtures/xls
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
wanted=("$@")
# True when the fixture `$1` is to be made.
wanted() { [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $1 "* ]]; }

/usr/bin/python3 - "$work" <<'PYTHON'
import sys, datetime
import xlsxwriter

work = sys.argv[1]

def cells_workbook():
    wb = xlsxwriter.Workbook(f"{work}/cells.xlsx")
    pct = wb.add_format({"num_format": 9})            # 0%
    pct2 = wb.add_format({"num_format": 10})          # 0.00%
    pct_custom = wb.add_format({"num_format": "0.0%"})
    date = wb.add_format({"num_format": "dd/mm/yyyy"})
    date_time = wb.add_format({"num_format": "dd/mm/yyyy hh:mm"})
    builtin_date = wb.add_format({"num_format": 14})
    money = wb.add_format({"num_format": "#,##0.00 [$€-40C]"})
    bold = wb.add_format({"bold": True})

    ws = wb.add_worksheet("Relevé")
    ws.write_row(0, 0, ["Label", "Montant", "Taux", "Date", "Qté", "Actif"], bold)
    ws.write_string(1, 0, "Disques Azur")
    ws.write_number(1, 1, 1234.56, money)
    ws.write_number(1, 2, 0.15, pct)
    ws.write_datetime(1, 3, datetime.datetime(2015, 1, 31), date)
    ws.write_number(1, 4, 42)
    ws.write_boolean(1, 5, True)
    ws.write_string(2, 0, "Éditions Ökö")
    ws.write_number(2, 1, -2.7)
    ws.write_number(2, 2, 0.1234, pct2)
    ws.write_datetime(2, 3, datetime.datetime(2016, 2, 29, 13, 45), date_time)
    ws.write_number(2, 4, 123456789)
    ws.write_boolean(2, 5, False)
    ws.write_string(3, 0, "  espaces  ")
    ws.write_number(3, 1, 0.1)
    ws.write_number(3, 2, 0.075, pct_custom)
    ws.write_datetime(3, 3, datetime.datetime(1999, 12, 31), builtin_date)
    ws.write_number(3, 4, 1e20)
    ws.write_blank(3, 5, None, bold)
    ws.write_string(4, 0, "Ελληνικά 中文 😀")
    ws.write_number(4, 1, 12.5)
    ws.write_string(4, 2, "12,5")
    ws.write_number(4, 4, -1000000)
    ws.write_blank(4, 5, None, pct)
    ws.write_string(6, 2, "après une ligne vide")

    ws = wb.add_worksheet("Formules")
    ws.write_row(0, 0, ["Nombre", "Texte", "Booléen", "Erreur", "Vide", "Pourcentage", "N/A"])
    ws.write_formula(1, 0, "=1+1.5", None, 2.5)
    ws.write_formula(1, 1, '="abc"&"déf"', None, "abcdéf")
    ws.write_formula(1, 2, "=1>0", None, True)
    ws.write_formula(1, 3, "=1/0", None, "#DIV/0!")
    ws.write_formula(1, 4, '=""', None, "")
    ws.write_formula(1, 5, "=0.25", pct, 0.25)
    ws.write_formula(1, 6, "=NA()", None, "#N/A")
    ws.write_formula(2, 0, "=A2*2", None, 5)
    ws.write_formula(2, 1, '=REPT("x",300)&"€"', None, "x" * 300 + "€")
    ws.write_formula(2, 2, "=1<0", None, False)
    ws.write_formula(2, 3, '=VALUE("abc")', None, "#VALUE!")
    for r in range(3, 8):
        ws.write_formula(r, 0, f"=A{r}+1", None, r + 3)

    wb.add_worksheet("Vide")
    chart_sheet = wb.add_chartsheet("Graphique")
    chart = wb.add_chart({"type": "column"})
    chart.add_series({"values": "=Formules!$A$2:$A$8"})
    chart_sheet.set_chart(chart)
    hidden = wb.add_worksheet("Cachée €")  # a name outside Latin-1, on a hidden sheet
    hidden.write_string(0, 0, "caché")
    hidden.hide()
    wb.close()

def dates1904_workbook():
    wb = xlsxwriter.Workbook(f"{work}/dates1904.xlsx", {"date_1904": True})
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    ws = wb.add_worksheet("Dates")
    ws.write_string(0, 0, "Date")
    ws.write_datetime(1, 0, datetime.datetime(2015, 1, 31), date)
    ws.write_datetime(2, 0, datetime.datetime(1904, 1, 2), date)
    ws.write_number(3, 0, 100)
    wb.close()

def sst_workbook():
    wb = xlsxwriter.Workbook(f"{work}/sst.xlsx")
    red = wb.add_format({"color": "red"})
    bold = wb.add_format({"bold": True})
    ws = wb.add_worksheet("Textes")
    for r in range(300):
        ws.write_string(r, 0, f"Chaîne numéro {r:04d} - texte partagé")
    # Long texts cut by CONTINUE records: Latin-1 only (written compressed), then mixed with
    # characters outside Latin-1 (written in UTF-16).
    ws.write_string(0, 1, "é" * 9000 + "fin")
    ws.write_string(1, 1, "Ω" * 3000 + "a" * 3000)
    ws.write_string(2, 1, "".join(chr(0x41 + i % 26) if i % 7 else "ĳ" for i in range(6000)))
    ws.write_rich_string(3, 1, "normal ", red, "rouge ", bold, "gras", " fin")
    for r in range(300):
        ws.write_rich_string(r, 2, f"riche {r} ", bold, "gras €", " suite")
    wb.close()

def rich_workbook():
    wb = xlsxwriter.Workbook(f"{work}/rich.xlsx")
    bold = wb.add_format({"bold": True})
    ws = wb.add_worksheet("Riche")
    ws.write_string(0, 0, "avant")
    ws.write_rich_string(1, 0, "a" * 9000, bold, "b")
    ws.write_rich_string(2, 0, "Ω" * 5000, bold, "b")
    ws.write_string(3, 0, "après")
    ws.write_number(3, 1, 12.5)
    wb.close()

cells_workbook()
dates1904_workbook()
sst_workbook()
rich_workbook()
PYTHON

# LibreOffice writes its profile under $HOME; it is told to recalculate xlsx formulas on load, as it
# would otherwise keep only numeric cached results and write 0 for texts and booleans.
export HOME=$work
profile=$work/.config/libreoffice/4/user
mkdir -p "$profile"
cat > "$profile/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XCU
for name in cells dates1904 sst; do
  wanted "$name" || continue
  ssconvert -T Gnumeric_Excel:excel_biff8 "$work/$name.xlsx" "$out/$name-gnumeric.xls" 2>/dev/null
  soffice --headless --norestore --convert-to 'xls:MS Excel 97' --outdir "$work/lo" "$work/$name.xlsx" >/dev/null
  mv "$work/lo/$name.xls" "$out/$name-libreoffice.xls"
done
if wanted biff5; then
  ssconvert -T Gnumeric_Excel:excel_biff7 "$work/cells.xlsx" "$out/biff5-gnumeric.xls" 2>/dev/null
fi
if wanted rich; then
  ssconvert -T Gnumeric_Excel:excel_biff8 "$work/rich.xlsx" "$out/rich-gnumeric.xls" 2>/dev/null
fi
if wanted bare; then
  /usr/bin/python3 - "$out" <<'PYTHON'
import sys
import olefile

out = sys.argv[1]
for source, stream, target in (("biff5-gnumeric.xls", "Book", "bare-biff5-gnumeric.xls"),
                               ("cells-gnumeric.xls", "Workbook", "bare-biff8-gnumeric.xls")):
    with olefile.OleFileIO(f"{out}/{source}") as container, open(f"{out}/{target}", "wb") as bare:
        bare.write(container.openstream(stream).read())
PYTHON
fi
ls -l "$out"
