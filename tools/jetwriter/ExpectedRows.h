#ifndef MAILMIGRATE_TOOLS_JETWRITER_EXPECTEDROWS_H
#define MAILMIGRATE_TOOLS_JETWRITER_EXPECTEDROWS_H

// What a new store must hold after migrating a legacy store, from the legacy rows: each
// distinct message exactly once, column by column. Legacy rows equal in every column the
// migration writes (all but f_id; NULL written as an empty text or 0) are one message; rows that
// share a UIDL but differ elsewhere are as many messages. Also the new store's rows as read
// back, to compare with them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/jetwriter/MessageGenerator.h"

// A legacy row as the new store must hold it: the sixteen columns after f_id, in the new store's
// order, as the bytes SQLite holds.
struct LegacyRow {
  int64_t legacyId = 0;  // the legacy f_id, to name the row
  std::vector<std::string> values;
};

// One row of the new store's t_emails, every column as the bytes SQLite holds and its storage
// class ("text", "integer", "blob", "null").
struct StoredRow {
  std::vector<std::string> values;
  std::vector<std::string> types;
};

// The columns of t_emails as the new store orders them (f_id first).
extern const std::vector<std::string> kNewStoreColumns;

// The storage classes of the sixteen columns after f_id.
extern const std::vector<std::string> kNewStoreTypes;

// The position of f_mimetext in LegacyRow::values.
constexpr size_t kExpectedSourceColumn = 15;

// The row the migration writes for `message` (tools/jetwriter/StoredForm.h): texts as the whole
// UTF-8 of the legacy text (a lone surrogate as U+FFFD), the source as its Windows-1252 bytes
// when each of its characters has one and otherwise as its UTF-8, and an empty text or 0 for
// NULL.
LegacyRow ExpectedRow(const jetwriter::GeneratedMessage& message);

// How many distinct messages `rows` hold.
size_t DistinctMessages(const std::vector<LegacyRow>& rows);

// What is wrong with `stored` against the legacy rows 0..count-1 that `row` gives: a stored row
// that is no legacy message (with the columns in which it differs from the nearest legacy row
// of its UIDL), a column of another storage class, a message stored twice and, when `complete`,
// a message missing. Empty when nothing is; else the first problems, one a line, and how many
// there are.
std::string CompareWithLegacyRows(const std::vector<StoredRow>& stored, size_t count,
                                  const std::function<LegacyRow(size_t)>& row, bool complete);

// The rows of t_emails in the new store at `path` (UTF-8) in id order (the order they were
// written), read without writing; empty when it cannot be read.
std::vector<StoredRow> ReadNewStore(const std::string& path);

#endif  // MAILMIGRATE_TOOLS_JETWRITER_EXPECTEDROWS_H
