// node check_store.mjs STORE mdb-reader|mdbtools [--password P | --no-password]
//
// Compares a legacy store written by mkstore with STORE.expected.jsonl: every
// row of t_emails, column by column, the memos by length and digests. mdb-reader also checks the
// password (default: the legacy stores' password). mdbtools cannot tell an
// empty text from NULL, reads each surrogate as "?" and cuts text at its bind
// size and at U+0000: memos it cannot give in full are counted, not compared.
// Text columns are expected as exactly the UTF-16 the row holds (a lone
// surrogate included); a memo's digests are over the bytes of its stored
// forms (see tools/jetwriter/LegacyStore.h).
// Exits 0 when everything matches, 1 otherwise, 2 when it cannot run.
import crypto from "node:crypto";
import fs from "node:fs";
import readline from "node:readline";
import {
  MDBTOOLS_BIND_BYTES, asMdbToolsText, mdbToolsRows, mdbToolsTables, mdbToolsVersion, openWithMdbReader,
} from "./readers.mjs";

const args = process.argv.slice(2);
const [store, reader] = args;
let password = "qb_storevaults_k71mw";
if (args.includes("--no-password")) password = null;
if (args.includes("--password")) password = args[args.indexOf("--password") + 1];
if (!store || !["mdb-reader", "mdbtools"].includes(reader) || password === undefined) {
  console.error("usage: node check_store.mjs STORE mdb-reader|mdbtools [--password P | --no-password]");
  process.exit(2);
}

const MEMOS = new Set(["f_mimetext", "f_history"]);
// Fields of an expected line that are no column: "message" names the first row of the same message.
const columnsOf = (want) => Object.entries(want).filter(([name]) => name !== "message");
const CP1252_HIGH = [0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
  0x2039, 0x0152, 0, 0x017d, 0, 0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc,
  0x2122, 0x0161, 0x203a, 0x0153, 0, 0x017e, 0x0178];
const CP1252 = new Map(CP1252_HIGH.map((cp, n) => [cp, 0x80 + n]).filter(([cp]) => cp !== 0));

// The bytes a message source is stored as: its Windows-1252 bytes when every character has one
// there, otherwise its UTF-8 (Buffer.from gives a lone surrogate as U+FFFD, as a text column).
function toCp1252OrUtf8(text) {
  const bytes = [];
  for (const ch of text) {
    const cp = ch.codePointAt(0);
    const byte = cp < 0x80 || (cp >= 0xa0 && cp <= 0xff) ? cp : CP1252.get(cp);
    if (byte === undefined) return Buffer.from(text, "utf8");
    bytes.push(byte);
  }
  return Buffer.from(bytes);
}
const sha256 = (data) => crypto.createHash("sha256").update(data).digest("hex");

const problems = [];
let notComparable = 0;
const report = (where, got, want) => {
  const show = (v) => {
    const text = JSON.stringify(v) ?? String(v);
    return text.length > 160 ? `${text.slice(0, 160)}...` : text;
  };
  problems.push(`${where}: got ${show(got)}, want ${show(want)}`);
};

function compareWithMdbReader(row, want, where) {
  for (const [name, value] of columnsOf(want)) {
    const got = row[name];
    if (MEMOS.has(name) && value !== null) {
      if (typeof got !== "string") {
        report(`${where} ${name}`, got, value);
        continue;
      }
      const digest = {
        utf16_length: got.length, sha256_utf8: sha256(Buffer.from(got, "utf8")),
        sha256_cp1252_or_utf8: sha256(toCp1252OrUtf8(got)),
      };
      if (JSON.stringify(digest) !== JSON.stringify(value)) report(`${where} ${name}`, digest, value);
    } else if (got !== value) {
      report(`${where} ${name}`, got, value);
    }
  }
}

function compareWithMdbTools(row, want, where) {
  for (const [name, value] of columnsOf(want)) {
    const got = row[name];
    if (value === null || value === "") {
      if (got !== undefined) report(`${where} ${name}`, got, undefined);
    } else if (MEMOS.has(name)) {
      if (got === undefined && value.utf16_length === 0) continue;
      // A memo that starts with U+0000 reads as no value.
      const text = got ?? "";
      if (typeof text !== "string") {
        report(`${where} ${name}`, got, value);
      } else if (sha256(Buffer.from(text, "utf8")) !== value.sha256_utf8) {
        // A text cut at the bind size or at a U+0000, or with "??" for a character past the BMP.
        const partial = Buffer.byteLength(text) >= MDBTOOLS_BIND_BYTES - 4 || text.includes("??") ||
          text.length < value.utf16_length;
        if (partial) notComparable++;
        else report(`${where} ${name}`, "(digest differs)", value);
      }
    } else if (typeof value === "string") {
      if (got !== asMdbToolsText(value)) report(`${where} ${name}`, got, asMdbToolsText(value));
    } else if (got !== value) {
      report(`${where} ${name}`, got, value);
    }
  }
}

async function main() {
  const lines = readline.createInterface({ input: fs.createReadStream(`${store}.expected.jsonl`) });
  const expected = [];
  for await (const line of lines) if (line !== "") expected.push(JSON.parse(line));

  let rowsRead = 0;
  if (reader === "mdb-reader") {
    const db = await openWithMdbReader(store, password);
    if (db.getPassword() !== password) report("password", db.getPassword(), password);
    const tables = db.getTableNames();
    if (JSON.stringify(tables) !== '["t_emails"]') report("tables", tables, ["t_emails"]);
    const table = db.getTable("t_emails");
    if (table.rowCount !== expected.length) report("row count", table.rowCount, expected.length);
    const batch = 2000;
    for (let offset = 0; ; offset += batch) {
      const rows = table.getData({ rowOffset: offset, rowLimit: batch });
      rows.forEach((row, n) => {
        if (offset + n < expected.length) compareWithMdbReader(row, expected[offset + n], `row ${offset + n + 1}`);
      });
      rowsRead += rows.length;
      if (rows.length < batch) break;
    }
  } else {
    if (mdbToolsVersion(store) !== "JET4") report("version", mdbToolsVersion(store), "JET4");
    const tables = mdbToolsTables(store);
    if (JSON.stringify(tables) !== '["t_emails"]') report("tables", tables, ["t_emails"]);
    for await (const row of mdbToolsRows(store, "t_emails")) {
      if (rowsRead < expected.length) compareWithMdbTools(row, expected[rowsRead], `row ${rowsRead + 1}`);
      ++rowsRead;
    }
  }
  if (rowsRead !== expected.length) report("rows read", rowsRead, expected.length);
  console.log(`${reader}: ${rowsRead} rows read, ${problems.length} differences` +
    (notComparable ? `, ${notComparable} memos not comparable through mdbtools` : ""));
  for (const problem of problems.slice(0, 50)) console.log(problem);
  process.exit(problems.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`${reader} cannot read ${store}: ${error.message}`);
  process.exit(1);
});
