#ifndef MAILMIGRATE_MIGRATION_OUTCOMERECORD_H
#define MAILMIGRATE_MIGRATION_OUTCOMERECORD_H

#include <string>

#include "migration/AccountOutcome.h"

// The outcome record: one small JSON file, mailmigrate.json, in the account
// folder beside mail.004, replaced at the end of every migration call that
// reached the folder. A host or an administrator reads it to tell a finished
// account from one that is not, and why. One object on one line, UTF-8
// (texts that are not, such as a folder name in the ANSI code page, are
// decoded from the ANSI code page first), members in this order:
//
//   {"format":1,
//    "library":"1.0.0",
//    "account":"alice",
//    "started":"2026-12-25T10:37:25Z",      UTC, whole seconds
//    "seconds":1.234,
//    "finished":true,                        mail.003 is gone: nothing left to do
//    "legacy_store":"deleted",               "deleted" | "absent" | "kept" | "set-aside"
//    "set_aside_as":"mail.003.set-aside",    only when a set-aside file is there
//    "listed":120, "counted":120, "distinct":118, "held":18, "written":100,
//    "unreadable":0,                         "counted" is -1 when the count failed
//    "reason":"none",                        a code of OutcomeReasonCode
//    "retryable":false,                      a later call can succeed by itself
//    "detail":"",                            a short English phrase, may be empty
//    "page":-1,                              the damaged page when known, else -1
//    "unreadable_rows":[{"id":7,"column":"f_date","why":"not a whole number"}],
//    "unreadable_rows_cut":false}            true when more rows failed than listed
//
// An "id" is null when a row's f_id itself could not be read. Readers must
// ignore members they do not know; "format" changes only when a member's
// meaning does.
inline constexpr const char kOutcomeRecordName[] = "mailmigrate.json";

// The record's "legacy_store" value for `store`.
const char* LegacyStoreName(AccountOutcome::LegacyStore store);

// `outcome` as the record's one line (no line end).
std::string FormatOutcomeRecord(const AccountOutcome& outcome);

// Replaces `folder`'s record (folder ends in the path separator) through a
// temporary file of this call's own in the same folder, flushed and then
// moved over the old record, so a reader sees the old record or the new one,
// never a part. False when it could not be written; nothing else changes.
bool WriteOutcomeRecord(const std::string& folder, const AccountOutcome& outcome);

// Reads a record written by FormatOutcomeRecord. False when the file is
// missing or is not such a record; members it lacks keep their defaults.
bool ReadOutcomeRecord(const std::string& path, AccountOutcome& outcome);

// As ReadOutcomeRecord, over the record's text as read from its file by the
// caller (who opens it as its platform's paths need).
bool ParseOutcomeRecord(const std::string& text, AccountOutcome& outcome);

#endif  // MAILMIGRATE_MIGRATION_OUTCOMERECORD_H
