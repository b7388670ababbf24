// node check_table.mjs FILE EXPECTED.json mdb-reader|mdbtools
//
// Reads FILE with one reader and compares it with EXPECTED.json:
//   {"password": text|null, "tables": [names], "table": name,
//    "columns": [{"name", "type"}], "rows": [[value per column], ...]}
// types: boolean int16 int32 autonumber double datetime text memo ole;
// values: null, true/false, numbers (datetime: days since 1899-12-30),
// strings (ole: base64). Rows are in scan order. Prints every difference;
// exits 0 when there is none, 1 otherwise, 2 when it cannot run.
import fs from "node:fs";
import {
  MDBTOOLS_BIND_BYTES, asMdbToolsDate, asMdbToolsText, mdbToolsRows, mdbToolsTables,
  mdbToolsVersion, openWithMdbReader,
} from "./readers.mjs";

const [file, expectedFile, reader] = process.argv.slice(2);
if (!file || !expectedFile || !["mdb-reader", "mdbtools"].includes(reader)) {
  console.error("usage: node check_table.mjs FILE EXPECTED.json mdb-reader|mdbtools");
  process.exit(2);
}
const expected = JSON.parse(fs.readFileSync(expectedFile, "utf8"));
const problems = [];
const report = (where, got, want) => {
  const show = (v) => {
    const text = typeof v === "string" ? JSON.stringify(v) : JSON.stringify(v) ?? String(v);
    return text.length > 120 ? `${text.slice(0, 120)}... (${text.length} chars)` : text;
  };
  problems.push(`${where}: got ${show(got)}, want ${show(want)}`);
};
const sameList = (where, got, want) => {
  if (JSON.stringify(got) !== JSON.stringify(want)) report(where, got, want);
};

const MDB_READER_TYPES = {
  boolean: "boolean", int16: "integer", int32: "long", autonumber: "long", double: "double",
  datetime: "datetime", text: "text", memo: "memo", ole: "ole",
};

function checkWithMdbReader(db) {
  if (db.getPassword() !== expected.password) report("password", db.getPassword(), expected.password);
  sameList("tables", db.getTableNames(), expected.tables);
  const table = db.getTable(expected.table);
  sameList("columns", table.getColumns().map((c) => `${c.name}:${c.type}`),
    expected.columns.map((c) => `${c.name}:${MDB_READER_TYPES[c.type]}`));
  const rows = table.getData();
  if (table.rowCount !== expected.rows.length) report("row count", table.rowCount, expected.rows.length);
  if (rows.length !== expected.rows.length) report("rows read", rows.length, expected.rows.length);
  rows.slice(0, expected.rows.length).forEach((row, r) => {
    expected.columns.forEach((column, c) => {
      const want = expected.rows[r][c];
      let got = row[column.name];
      if (got instanceof Date) got = got.getTime();
      if (Buffer.isBuffer(got)) got = got.toString("base64");
      let wanted = want;
      if (column.type === "datetime" && want !== null) wanted = Math.round((want - 25569) * 86400000);
      if (got !== wanted) report(`row ${r + 1} ${column.name}`, got, wanted);
    });
  });
}

async function checkWithMdbTools() {
  const version = mdbToolsVersion(file);
  if (version !== "JET4") report("version", version, "JET4");
  sameList("tables", mdbToolsTables(file), expected.tables);
  const rows = [];
  for await (const row of mdbToolsRows(file, expected.table)) rows.push(row);
  if (rows.length !== expected.rows.length) report("rows read", rows.length, expected.rows.length);
  rows.slice(0, expected.rows.length).forEach((row, r) => {
    expected.columns.forEach((column, c) => {
      const want = expected.rows[r][c];
      const got = row[column.name];
      const where = `row ${r + 1} ${column.name}`;
      switch (column.type) {
        case "boolean":
          if (got !== (want ? 1 : 0)) report(where, got, want ? 1 : 0);
          return;
        case "text":
        case "memo": {
          // NULL and empty both read as absent; long text is cut at the bind size.
          if (want === null || want === "") {
            if (got !== undefined) report(where, got, undefined);
            return;
          }
          const text = asMdbToolsText(want);
          if (Buffer.byteLength(text) < MDBTOOLS_BIND_BYTES) {
            if (got !== text) report(where, got, text);
          } else if (typeof got !== "string" || !text.startsWith(got) ||
                     Buffer.byteLength(got) < MDBTOOLS_BIND_BYTES - 4) {
            report(`${where} (the first ${MDBTOOLS_BIND_BYTES - 1} bytes)`, got, text);
          }
          return;
        }
        case "ole": {
          const base64 = got === undefined ? null : got.$binary;
          if (base64 !== want) report(where, base64, want);
          return;
        }
        case "double": {
          // Printed with 16 significant digits.
          const wanted = want === null ? undefined : Number(want.toPrecision(16));
          if (got !== wanted) report(where, got, wanted);
          return;
        }
        case "datetime": {
          // mdbtools prints no date before 1899-12-30 or past day 1,000,000 (year 4637).
          if (want !== null && (want < 0 || want > 1e6)) return;
          const wanted = want === null ? undefined : asMdbToolsDate(want);
          if (got !== wanted) report(where, got, wanted);
          return;
        }
        default:
          if (got !== (want === null ? undefined : want)) report(where, got, want);
      }
    });
  });
}

try {
  if (reader === "mdb-reader") {
    checkWithMdbReader(await openWithMdbReader(file, expected.password));
  } else {
    await checkWithMdbTools();
  }
} catch (error) {
  console.error(`${reader} cannot read ${file}: ${error.message}`);
  process.exit(1);
}
for (const problem of problems.slice(0, 50)) console.log(problem);
if (problems.length > 50) console.log(`... and ${problems.length - 50} more`);
process.exit(problems.length === 0 ? 0 : 1);
