/* Writes the seed workbook of xlsx_reader_fuzz with libxlsxwriter: two sheets with texts, numbers,
 * a percentage, a date, a boolean, a formula with its result and a formatted blank cell.
 *   cc fuzz/seeds/make_xlsx_seed.c $(pkg-config --cflags --libs xlsxwriter) -o /tmp/make_xlsx_seed
 *   /tmp/make_xlsx_seed fuzz/seeds/xlsx_reader_fuzz/small.xlsx */
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  lxw_workbook* workbook = workbook_new(argv[1]);
  lxw_worksheet* sales = workbook_add_worksheet(workbook, "Ventes");
  lxw_worksheet* notes = workbook_add_worksheet(workbook, "Notes");
  lxw_format* percent = workbook_add_format(workbook);
  format_set_num_format(percent, "0.00%");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy");
  worksheet_write_string(sales, 0, 0, "Label", NULL);
  worksheet_write_string(sales, 0, 1, "Montant", NULL);
  worksheet_write_string(sales, 1, 0, "Éditions du Port", NULL);
  worksheet_write_number(sales, 1, 1, 12.5, NULL);
  worksheet_write_number(sales, 2, 1, 0.15, percent);
  worksheet_write_number(sales, 3, 1, 42035, date);
  worksheet_write_boolean(sales, 4, 0, 1, NULL);
  worksheet_write_formula_num(sales, 5, 1, "=B2*2", NULL, 25);
  worksheet_write_blank(sales, 6, 0, date);
  worksheet_write_string(notes, 0, 0, "note", NULL);
  return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
