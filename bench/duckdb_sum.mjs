// Sums the amount of every sale per label of a statement made by `compare.sh import`, with DuckDB
// on 2 threads, and prints "label;sum" lines (2 decimals, labels in no particular order). The peer
// of import_sum_driver: the statement has three title lines above its header and a decimal comma.
//
//   node bench/duckdb_sum.mjs STATEMENT
import { DuckDBInstance } from '@duckdb/node-api';

const file = process.argv[2];
if (process.argv.length !== 3) {
  process.stderr.write('usage: node bench/duckdb_sum.mjs STATEMENT\n');
  process.exit(2);
}

const sqlText = (text) => `'${text.replaceAll("'", "''")}'`;
const instance = await DuckDBInstance.create(':memory:', { threads: '2' });
const connection = await instance.connect();
const reader = await connection.runAndReadAll(`
  SELECT label, sum(amount)
  FROM read_csv(${sqlText(file)}, auto_detect = false, skip = 3, header = true, delim = ';',
                quote = '', escape = '', decimal_separator = ',',
                columns = {'label': 'VARCHAR', 'artist': 'VARCHAR', 'album': 'VARCHAR',
                           'track': 'VARCHAR', 'isrc': 'VARCHAR', 'qty': 'INTEGER',
                           'amount': 'DOUBLE'})
  GROUP BY label`);
const out = reader.getRows().map(([label, sum]) => `${label};${sum.toFixed(2)}\n`).join('');
connection.closeSync();
process.stdout.write(out);
