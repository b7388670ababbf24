#ifndef MAILMIGRATE_MIGRATION_STORESCHEMA_H
#define MAILMIGRATE_MIGRATION_STORESCHEMA_H

#include <string>

struct sqlite3;

// Why a new store's t_emails is not one the library may write into: each is
// a way its table could keep a message other than the record written, or
// drop or replace a row without the INSERT failing. A host's extra columns
// (nullable or with a default), its indexes, unique ones too, and its
// triggers are no problem.
enum class StoreSchemaProblem {
  kNone,
  kUnreadable,       // the database could not be opened or its schema read
  kNoMessageTable,   // no ordinary table t_emails
  kMissingColumn,    // f_id or a stored column is missing
  kColumnAffinity,   // a stored column's declared type has another affinity than the template's
  kIdNotRowid,       // f_id is not declared INTEGER PRIMARY KEY of a rowid table
  kConstraint,       // NOT NULL, UNIQUE, PRIMARY KEY, CHECK or REFERENCES the template lacks
  kConflictClause,   // an ON CONFLICT clause
  kCollation,        // a stored column collates other than BINARY
  kGeneratedColumn,  // f_id or a stored column is generated
  kRequiredColumn,   // an extra column that takes no NULL and has no default
};

// Compares t_emails of the main database of `db` with the template's (see
// mail_store_schema.sql): the columns f_id and kStoredColumnNames with their
// types' affinities, f_id the rowid, and no constraint, conflict clause or
// collation the template lacks. Names compare as SQLite's do, ASCII letters
// regardless of case. Reads only.
// When `where` is given it is set to what the problem concerns, as far as
// the check can tell: the column (as the table spells it) and the clause
// ("UNIQUE", "CHECK", "COLLATE NOCASE", ...), each empty when not known.
struct StoreSchemaWhere {
  std::string column;
  std::string clause;
};
StoreSchemaProblem CheckStoreSchema(sqlite3* db, StoreSchemaWhere* where = nullptr);

// A short English phrase for the problem and where it lies ("column f_cc:
// COLLATE NOCASE, where the template has BINARY").
std::string DescribeStoreSchemaProblem(StoreSchemaProblem problem, const StoreSchemaWhere& where);

#endif  // MAILMIGRATE_MIGRATION_STORESCHEMA_H
