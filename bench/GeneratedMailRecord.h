#ifndef MAILMIGRATE_BENCH_GENERATEDMAILRECORD_H
#define MAILMIGRATE_BENCH_GENERATEDMAILRECORD_H

#include "migration/MailRecord.h"
#include "tools/jetwriter/MessageGenerator.h"

// The record the migration writes for a generated row after reading it back
// from its legacy store (for the first row of each message only: a row whose
// `message` is an earlier row's is the same message, written once): a NULL text is empty and a NULL
// integer 0 (the driver starts each message from a fresh record), and every character kept
// (tools/jetwriter/StoredForm.h): texts as their whole UTF-8, a lone surrogate as U+FFFD; the
// source as its Windows-1252 bytes when each of its characters has one, otherwise as its UTF-8;
// U+0000 as a 0 byte.
void ToMailRecord(const jetwriter::GeneratedMessage& message, MailRecord& record);

#endif  // MAILMIGRATE_BENCH_GENERATEDMAILRECORD_H
