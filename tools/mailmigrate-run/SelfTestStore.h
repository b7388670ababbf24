#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTESTSTORE_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTESTSTORE_H

// The legacy store the self-test migrates: a few rows of each shape real
// stores hold, written with the project's Jet writer, and what the new store
// must hold for them on this machine.
#include <string>
#include <vector>

#include "tools/jetwriter/ExpectedRows.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace selftest {

// Rows of one shape. Rows of different shapes may hold the same message (an
// exact copy of a row of another shape); f_id is unique over all of them.
struct LegacyShape {
  std::string name;  // what the rows show, for the report ("exact copies")
  std::vector<jetwriter::GeneratedMessage> rows;
};

// The shapes: NULL and empty UIDLs, one UIDL carried by several messages,
// exact copies (every column the same but f_id, and NULL for an empty text),
// memos long enough to take chains of long-value pages, text outside the
// ANSI code page (Greek, CJK, emoji) in every text column, text in the ANSI
// code page of this machine (`ansiSample`: the characters of a fixed list
// that have a byte of their own there, empty when none has) and a source
// holding U+0000.
std::vector<LegacyShape> LegacyShapes(std::string* ansiSample);

// The row the new store must hold for `message` on this machine: as
// ExpectedRow (tools/jetwriter/ExpectedRows.h), with the source as its bytes
// in this machine's ANSI code page when each of its characters has one there,
// else as its UTF-8.
LegacyRow ExpectedOnThisMachine(const jetwriter::GeneratedMessage& message);

// The number of the ANSI code page the library converts message sources to.
unsigned AnsiCodePage();

// Writes the rows of `shapes` in order into a new Jet 4 file at `path`
// (UTF-8), protected with `password`. False, with `error` set, when it
// cannot be written.
bool WriteLegacyStore(const std::string& path, const std::vector<LegacyShape>& shapes,
                      const std::string& password, std::string& error);

}  // namespace selftest

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTESTSTORE_H
