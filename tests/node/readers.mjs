// The two independent Jet readers the writer's files are checked with:
// the npm package mdb-reader, and the mdbtools command-line programs.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import readline from "node:readline";

// Opens a file with mdb-reader (loaded only when asked for, so that the
// mdbtools checks run without node_modules).
export async function openWithMdbReader(file, password) {
  const { default: MDBReader } = await import("mdb-reader");
  return new MDBReader(fs.readFileSync(file), password ? { password } : {});
}

function run(program, args) {
  const result = spawnSync(program, args, { encoding: "utf8", maxBuffer: 1 << 30 });
  if (result.error) throw new Error(`${program}: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`${program} ${args.join(" ")} failed: ${result.stderr}`);
  return result.stdout;
}

export function mdbToolsVersion(file) {
  return run("mdb-ver", [file]).trim();
}

export function mdbToolsTables(file) {
  return run("mdb-tables", ["-1", file]).split("\n").filter((name) => name !== "");
}

// The rows of a table as mdb-json gives them, one object per row as they
// come: NULL and empty values left out, dates as "YYYY-MM-DD HH:MM:SS",
// booleans as 1/0, binary as {"$binary": base64}.
export async function* mdbToolsRows(file, table) {
  const child = spawn("mdb-json", ["-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", file, table],
    { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("close", resolve);
  });
  for await (const line of readline.createInterface({ input: child.stdout, crlfDelay: Infinity })) {
    if (line !== "") yield JSON.parse(line);
  }
  const status = await exited;
  if (status !== 0) throw new Error(`mdb-json failed: ${stderr}`);
}

// mdbtools' text artefacts: it decodes text as UCS-2, so each unit of a
// surrogate pair reads as "?"; and it keeps at most BIND_BYTES - 1 bytes of
// UTF-8 of any text or memo.
export const MDBTOOLS_BIND_BYTES = 200000;
export function asMdbToolsText(text) {
  return text.replace(/[\uD800-\uDFFF]/g, "?");
}

// The date text mdbtools prints for a day number (no negative days).
export function asMdbToolsDate(days) {
  const day = Math.trunc(days);
  const time = Math.trunc((days - day) * 86400.0 + 0.5);
  const date = new Date(Date.UTC(1899, 11, 30) + day * 86400000);
  const pad = (n, w = 2) => String(n).padStart(w, "0");
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())} ` +
    `${pad(Math.trunc(time / 3600))}:${pad(Math.trunc(time / 60) % 60)}:${pad(time % 60)}`;
}
