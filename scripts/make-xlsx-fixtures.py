#!/usr/bin/python3
# Makes the xlsx fixtures of tests/fixtures/xlsx with python3-xlsxwriter (a real writer, not our own
# reader's idea of the format). The files are committed; run this again only to remake them, all of
# them or those named (cells, sheets, inline, dates1904, times1904, gnumeric, libreoffice):
#   /usr/bin/python3 scripts/make-xlsx-fixtures.py [NAME...]
#
#   cells.xlsx     sheet "Cellules": one case a row, its name in column A and its cell in column B
#                  (texts, numbers, percentages built-in and custom, dates and times, currencies, the
#                  integer format, booleans, formulas of every result kind, a formatted blank, a rich
#                  string, and a row whose column B has no cell); sheet "Lignes": a row declared
#                  (height) below the last cell
#   sheets.xlsx    three sheets in order, one empty, cells out of the first column
#   inline.xlsx    texts written as inline strings (the writer's constant-memory mode)
#   dates1904.xlsx a workbook in the 1904 date system
# with python3-openpyxl, which writes dates as ISO 8601 texts (cells of type "d") when asked to:
#   times1904.xlsx a workbook in the 1904 date system whose dates, date-times and times alone are
#                  such texts
# and with the two other writers of the machine, from the same or plain data:
#   gnumeric.xlsx  gnumeric's ssconvert from a CSV: plain error cells (which xlsxwriter cannot write),
#                  inline strings, a percentage, indented XML
#   libreoffice.xlsx cells.xlsx saved again by LibreOffice headless (shared strings and formulas of
#                  its own, its own style table)
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import xlsxwriter

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "xlsx")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def cells():
    wb = xlsxwriter.Workbook(path("cells.xlsx"))
    fmt = lambda properties: wb.add_format(properties)
    percent_code = fmt({"num_format": "0.0%"})
    percent_9 = fmt({"num_format": 9})
    percent_10 = fmt({"num_format": 10})
    date = fmt({"num_format": "dd/mm/yyyy"})
    time = fmt({"num_format": "hh:mm"})
    date_14 = fmt({"num_format": 14})
    euro = fmt({"num_format": '#,##0.00 "€"'})
    dollar_7 = fmt({"num_format": 7})
    integer = fmt({"num_format": 1})
    days = fmt({"num_format": '0 "days"'})
    bold = fmt({"bold": True})

    ws = wb.add_worksheet("Cellules")
    rows = []

    def case(name, write):
        row = len(rows)
        rows.append(name)
        ws.write_string(row, 0, name)
        write(row, 1)

    case("texte décimal", lambda r, c: ws.write_string(r, c, "12,5"))
    case("texte booléen", lambda r, c: ws.write_string(r, c, "Oui"))
    case("texte date", lambda r, c: ws.write_string(r, c, "31/01/2015"))
    case("texte riche", lambda r, c: ws.write_rich_string(r, c, "Roy", bold, "alties"))
    case("nombre", lambda r, c: ws.write_number(r, c, -2.7))
    case("pourcentage code", lambda r, c: ws.write_number(r, c, 0.15, percent_code))
    case("pourcentage 9", lambda r, c: ws.write_number(r, c, 0.5, percent_9))
    case("pourcentage 10", lambda r, c: ws.write_number(r, c, 0.25, percent_10))
    case("date", lambda r, c: ws.write_datetime(r, c, datetime.datetime(2015, 1, 31), date))
    case("heure", lambda r, c: ws.write_number(r, c, 0.75, time))
    case("date 14", lambda r, c: ws.write_datetime(r, c, datetime.datetime(2015, 1, 31, 12), date_14))
    case("monnaie", lambda r, c: ws.write_number(r, c, 12.5, euro))
    case("monnaie 7", lambda r, c: ws.write_number(r, c, 3.25, dollar_7))
    case("entier", lambda r, c: ws.write_number(r, c, 42, integer))
    case("entier fractionnaire", lambda r, c: ws.write_number(r, c, 42.5, integer))
    case("lettres entre guillemets", lambda r, c: ws.write_number(r, c, 3, days))
    case("booléen", lambda r, c: ws.write_boolean(r, c, True))
    case("formule nombre", lambda r, c: ws.write_formula(r, c, "=2.5*1", None, 2.5))
    case("formule pourcentage", lambda r, c: ws.write_formula(r, c, "=0.25*1", percent_code, 0.25))
    case("formule date", lambda r, c: ws.write_formula(r, c, "=DATE(2015,1,31)", date, 42035))
    case("formule texte", lambda r, c: ws.write_formula(r, c, '="a"&"b"', None, "ab"))
    case("formule texte nombre", lambda r, c: ws.write_formula(r, c, '="2,5"', None, "2,5"))
    case("formule booléen", lambda r, c: ws.write_formula(r, c, "=1=1", None, True))
    case("formule erreur", lambda r, c: ws.write_formula(r, c, "=1/0", None, "#DIV/0!"))
    case("vide", lambda r, c: ws.write_blank(r, c, None, bold))
    case("aucune", lambda r, c: None)
    case("grand nombre", lambda r, c: ws.write_number(r, c, -1.25e20))

    lines = wb.add_worksheet("Lignes")
    lines.write_string(0, 0, "a")
    lines.write_number(2, 3, 7)
    lines.set_row(9, 30)  # row 10 exists (its height) without a cell
    wb.close()


def sheets():
    wb = xlsxwriter.Workbook(path("sheets.xlsx"))
    first = wb.add_worksheet("Relevé 2015")
    first.write_string(0, 0, "a")
    first.write_number(4, 1, 1)
    first.write_number(2, 3, 1)  # column D, on a row above the last
    wb.add_worksheet("Vide")
    last = wb.add_worksheet("Dernier")
    last.write_string(0, 0, "z")
    wb.close()


def inline():
    wb = xlsxwriter.Workbook(path("inline.xlsx"), {"constant_memory": True})
    ws = wb.add_worksheet("Textes")
    ws.write_string(0, 0, "Période")
    ws.write_string(1, 2, "Artiste « X » & <Y>")
    ws.write_number(1, 3, 1.5)
    wb.close()


def dates1904():
    wb = xlsxwriter.Workbook(path("dates1904.xlsx"), {"date_1904": True})
    date = wb.add_format({"num_format": "dd/mm/yyyy"})
    ws = wb.add_worksheet("Dates")
    ws.write_datetime(0, 0, datetime.datetime(2015, 1, 31), date)
    ws.write_number(0, 1, 100)
    ws.write_formula(0, 2, "=A1+1", date, 40573)
    wb.close()


def times1904():
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904

    wb = openpyxl.Workbook(iso_dates=True)
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Heures"
    ws["A1"] = datetime.time(12, 30)
    ws["B1"] = 12.5
    ws["A2"] = datetime.datetime(2015, 1, 31, 12, 30)
    ws["A3"] = datetime.date(2015, 1, 31)
    ws["A4"] = datetime.time(0, 0, 1)
    wb.save(path("times1904.xlsx"))


def gnumeric():
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "erreurs.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("erreur,#DIV/0!,#N/A\n")
            f.write("texte,  Relevé  ,15%\n")
            f.write("nombre,1.5,-3\n")
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2", csv, path("gnumeric.xlsx")],
                       check=True, capture_output=True)


def libreoffice():
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", work, path("cells.xlsx")],
                       check=True, capture_output=True, timeout=300)
        shutil.copy(os.path.join(work, "cells.xlsx"), path("libreoffice.xlsx"))


makers = {"cells": cells, "sheets": sheets, "inline": inline, "dates1904": dates1904, "times1904": times1904,
          "gnumeric": gnumeric, "libreoffice": libreoffice}
for name in sys.argv[1:] or makers:
    makers[name]()
print("fixtures written to", os.path.normpath(out), file=sys.stderr)
