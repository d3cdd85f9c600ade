// The sum per label of an xlsx statement with SheetJS (npm xlsx, dense sheets), as a JavaScript user
// would write it: labels in order of first appearance, the rows below the header row (row 4).
//   usage: node bench/sheetjs_sum.mjs FILE
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const XLSX = require("xlsx");

const book = XLSX.readFile(process.argv[2], { dense: true });
const sheet = book.Sheets[book.SheetNames[0]];
// Dense sheets are rows of cells: sheet["!data"] in later versions, the sheet itself in 0.18.
const rows = sheet["!data"] ?? sheet;
const sums = new Map();
for (let r = 4; r < rows.length; ++r) {
  const row = rows[r];
  if (!row || !row[0]) continue;
  const label = row[0].v;
  const amount = row[6] ? row[6].v : 0;
  sums.set(label, (sums.get(label) ?? 0) + amount);
}
const lines = [];
for (const [label, total] of sums) lines.push(`${label};${total.toFixed(2)}`);
process.stdout.write(lines.join("\n") + "\n");
