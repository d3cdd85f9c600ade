#!/usr/bin/python3
# The xlsx oracle: every cell of every fixture, as workbook_dump prints what our reader sees, is
# compared with what python3-openpyxl reads (sheet names and order, date system, each cell's kind,
# value, formula flag, and whether its format shows a date or a percentage). Exits 1 on the first
# file with differences, listing them.
#   usage: xlsx_oracle.py WORKBOOK_DUMP FIXTURE_DIR
import datetime
import glob
import json
import os
import subprocess
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904, to_excel


def ours(dump, path):
    lines = subprocess.run([dump, path], check=True, capture_output=True, text=True).stdout.splitlines()
    head = json.loads(lines[0])
    cells = {}
    for line in lines[1:]:
        cell = json.loads(line)
        cells[(cell["s"], cell["r"], cell["c"])] = cell
    return head, cells


def compare(dump, path):
    problems = []
    head, cells = ours(dump, path)
    values = openpyxl.load_workbook(path, data_only=True)
    formulas = openpyxl.load_workbook(path)
    is1904 = values.epoch == CALENDAR_MAC_1904
    if head["sheets"] != values.sheetnames:
        problems.append(f"sheets {head['sheets']} != {values.sheetnames}")
    if head["date1904"] != is1904:
        problems.append(f"date1904 {head['date1904']} != {is1904}")
    seen = set()
    compared = 0
    for s, name in enumerate(values.sheetnames):
        for row in values[name].iter_rows():
            for cell in row:
                key = (s, cell.row - 1, cell.column - 1)
                mine = cells.get(key)
                where = f"{name}!{cell.coordinate}"
                expected = cell.value
                if expected is None:
                    if mine is not None and mine["kind"] not in ("blank", "empty"):
                        problems.append(f"{where}: openpyxl has no value, we have {mine}")
                    seen.add(key)
                    continue
                if mine is None:
                    problems.append(f"{where}: openpyxl has {expected!r}, we have no cell")
                    continue
                seen.add(key)
                compared += 1
                kind, value = mine["kind"], mine["value"]
                if isinstance(expected, bool):
                    ok = kind == "boolean" and value == expected
                elif isinstance(expected, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                    serial = to_excel(expected, values.epoch)
                    ok = kind == "number" and mine["date"] and abs(value - serial) < 1e-9
                elif isinstance(expected, (int, float)):
                    ok = kind == "number" and value == expected and not mine["date"]
                elif cell.data_type == "e":
                    ok = kind == "error" and value == expected
                else:
                    ok = kind == "text" and value == expected
                if not ok:
                    problems.append(f"{where}: openpyxl has {expected!r}, we have {kind} {value!r}")
                is_formula = formulas[name][cell.coordinate].data_type == "f"
                if mine["formula"] != is_formula:
                    problems.append(f"{where}: formula {mine['formula']} != {is_formula}")
                if kind == "number" and ("%" in mine["code"]) != ("%" in cell.number_format):
                    problems.append(f"{where}: format {mine['code']!r} != {cell.number_format!r}")
    for key, mine in cells.items():
        if key not in seen and mine["kind"] not in ("blank", "empty"):
            problems.append(f"sheet {key[0]} row {key[1] + 1} column {key[2] + 1}: we have {mine}, openpyxl nothing")
    return compared, problems


def main():
    dump, folder = sys.argv[1], sys.argv[2]
    paths = sorted(glob.glob(os.path.join(folder, "*.xlsx")))
    if not paths:
        print(f"no xlsx fixture in {folder}")
        return 1
    for path in paths:
        compared, problems = compare(dump, path)
        if problems:
            print(f"{os.path.basename(path)}: {len(problems)} differences")
            for problem in problems:
                print("  " + problem)
            return 1
        print(f"{os.path.basename(path)}: {compared} cells agree")
    return 0


sys.exit(main())
