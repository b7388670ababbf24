#ifndef MAILMIGRATE_MIGRATION_FETCHEDMAIL_H
#define MAILMIGRATE_MIGRATION_FETCHEDMAIL_H

#include <cstddef>
#include <utility>

#include "migration/AccountOutcome.h"
#include "migration/MailRecord.h"

// A message taken from a store with its values as the store gave them, not
// yet made into a record (see CMailStore::FetchMail). Finish needs no store:
// it may run on any thread, one at a time.
class CFetchedMail {
 public:
  virtual ~CFetchedMail() = default;
  // Fills `record` as the store's ReadMail would have; false where ReadMail
  // would have failed, and then `record` may be partly filled. Called once.
  virtual bool Finish(MailRecord& record) = 0;
  // The bytes the values hold, the measure of its size.
  virtual size_t Bytes() const = 0;
  // After Finish returned false: why (kRowUnreadable with the column, ...);
  // kNone when it cannot tell.
  virtual OutcomeProblem FinishProblem() const { return OutcomeProblem(); }
};

// A message read whole at once: Finish hands the record over.
class CReadRecord final : public CFetchedMail {
 public:
  explicit CReadRecord(MailRecord&& record) : m_record(std::move(record)) {}
  bool Finish(MailRecord& record) override {
    record = std::move(m_record);
    return true;
  }
  size_t Bytes() const override { return RecordTextBytes(m_record); }

 private:
  MailRecord m_record;
};

#endif  // MAILMIGRATE_MIGRATION_FETCHEDMAIL_H
