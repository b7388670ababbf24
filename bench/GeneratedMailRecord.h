#ifndef MAILMIGRATE_BENCH_GENERATEDMAILRECORD_H
#define MAILMIGRATE_BENCH_GENERATEDMAILRECORD_H

#include "migration/MailRecord.h"
#include "tools/jetwriter/MessageGenerator.h"

// The record the migration writes for a generated row after reading it back
// from its legacy store (for the first row of each message only: a row whose
// `message` is an earlier row's is the same message, written once): a NULL text is empty and a NULL
// integer 0 (the driver starts each message from a fresh record), texts stay UTF-8, and the source
// is in the ANSI code page, each character it cannot hold replaced by its default character. False
// when the source cannot be converted.
bool ToMailRecord(const jetwriter::GeneratedMessage& message, MailRecord& record);

#endif  // MAILMIGRATE_BENCH_GENERATEDMAILRECORD_H
