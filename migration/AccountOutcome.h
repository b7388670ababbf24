#ifndef MAILMIGRATE_MIGRATION_ACCOUNTOUTCOME_H
#define MAILMIGRATE_MIGRATION_ACCOUNTOUTCOME_H

#include <cstdint>
#include <string>
#include <vector>

// Why a migration did not finish: one of a fixed list. The codes are part of
// the outcome record's format (mailmigrate.json, see OutcomeRecord.h): a code
// is never renamed or given another meaning; new ones may be added.
enum class OutcomeReason {
  kNone,               // "none": finished, or nothing went wrong
  kLegacyNotJet,       // "legacy-not-jet": mail.003 is no Jet database (empty, another file)
  kLegacyTruncated,    // "legacy-truncated": mail.003 is shorter than its pages say
  kWrongPassword,      // "wrong-password": mail.003 does not open with the password
  kLegacyDamaged,      // "legacy-damaged": a page of mail.003 is damaged (page when known)
  kLegacyHeld,         // "legacy-held": another program holds mail.003 open for writing
  kLegacyUnopenable,   // "legacy-unopenable": mail.003 cannot be opened, for another reason
  kNoMessageTable,     // "legacy-no-table": mail.003 has no readable t_emails
  kRowCountDisagrees,  // "row-count-disagrees": the listing and the row count differ
  kRowUnreadable,      // "row-unreadable": a row cannot be read exactly (id, column)
  kTemplateMissing,    // "template-missing": no mail/mail.004 to make the new store from
  kNewStoreLocked,     // "new-store-locked": another connection holds mail.004
  kNewStoreReadOnly,   // "new-store-read-only": mail.004 or its folder cannot be written
  kNewStoreFull,       // "new-store-full": the disk (or a quota) is full
  kNewStoreSchema,     // "new-store-schema": t_emails of mail.004 is not the template's
  kNewStoreNotSqlite,  // "new-store-not-sqlite": mail.004 is no SQLite database
  kNewStoreIoError,    // "new-store-io-error": reading or writing mail.004 failed
  kOutOfMemory,        // "out-of-memory"
  kNotAllArrived,      // "not-all-arrived": mail.004, read back, lacks a message
  kLegacyNotDeleted,   // "legacy-not-deleted": everything arrived, mail.003 could not go
};

// The code that names `reason` in the record ("none", "legacy-not-jet", ...).
const char* OutcomeReasonCode(OutcomeReason reason);

// True when a later call can succeed by itself (the cause passes: a lock, a
// writer, memory); false when a person must act first.
bool OutcomeReasonRetryable(OutcomeReason reason);

// One row of mail.003 that could not be read exactly.
struct UnreadableRow {
  int32_t id = 0;  // its f_id; 0 with idKnown false when not even that could be read
  bool idKnown = true;
  std::string column;  // the column that failed, empty when not known
  std::string why;     // a short English phrase ("not a whole number", "page 37 damaged")
};

// The first problem that stopped a migration, as the store that met it tells it.
struct OutcomeProblem {
  OutcomeReason reason = OutcomeReason::kNone;
  std::string detail;  // a short English phrase; may name an HRESULT or an SQLite code
  int64_t page = -1;   // the damaged page of mail.003, when known
  std::string column;  // for a row: the column that failed, when known
};

// What one migration of one account did (or, for a check, would do).
struct AccountOutcome {
  std::string account;
  std::string libraryVersion;
  int64_t startedUnixSeconds = 0;  // UTC
  double seconds = 0;

  // Finished: mail.003 is gone (deleted by this call, set aside, or absent
  // from the start). A finished account needs no further call.
  bool finished = false;
  enum class LegacyStore { kAbsent, kDeleted, kKept, kSetAside } legacyStore = LegacyStore::kKept;
  std::string setAsideAs;  // with kSetAside, or when one is found: the kept file's name

  int64_t listed = 0;      // rows the listing of mail.003 walked
  int64_t counted = -1;    // SELECT COUNT(*); -1 when it could not be run
  int64_t distinct = 0;    // distinct messages among the listed rows
  int64_t held = 0;        // of those, already in mail.004 before they were written
  int64_t written = 0;     // of those, written by this call (convert's result)
  int64_t unreadable = 0;  // rows that could not be read exactly

  OutcomeProblem problem;  // kNone when finished
  // The first kMaxListedRows unreadable rows, in listing order.
  static constexpr size_t kMaxListedRows = 100;
  std::vector<UnreadableRow> unreadableRows;
};

#endif  // MAILMIGRATE_MIGRATION_ACCOUNTOUTCOME_H
