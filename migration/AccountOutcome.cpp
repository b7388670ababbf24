#include "migration/AccountOutcome.h"

const char* OutcomeReasonCode(OutcomeReason reason) {
  switch (reason) {
    case OutcomeReason::kNone:
      return "none";
    case OutcomeReason::kLegacyNotJet:
      return "legacy-not-jet";
    case OutcomeReason::kLegacyTruncated:
      return "legacy-truncated";
    case OutcomeReason::kWrongPassword:
      return "wrong-password";
    case OutcomeReason::kLegacyDamaged:
      return "legacy-damaged";
    case OutcomeReason::kLegacyHeld:
      return "legacy-held";
    case OutcomeReason::kLegacyUnopenable:
      return "legacy-unopenable";
    case OutcomeReason::kNoMessageTable:
      return "legacy-no-table";
    case OutcomeReason::kRowCountDisagrees:
      return "row-count-disagrees";
    case OutcomeReason::kRowUnreadable:
      return "row-unreadable";
    case OutcomeReason::kTemplateMissing:
      return "template-missing";
    case OutcomeReason::kNewStoreLocked:
      return "new-store-locked";
    case OutcomeReason::kNewStoreReadOnly:
      return "new-store-read-only";
    case OutcomeReason::kNewStoreFull:
      return "new-store-full";
    case OutcomeReason::kNewStoreSchema:
      return "new-store-schema";
    case OutcomeReason::kNewStoreNotSqlite:
      return "new-store-not-sqlite";
    case OutcomeReason::kNewStoreIoError:
      return "new-store-io-error";
    case OutcomeReason::kOutOfMemory:
      return "out-of-memory";
    case OutcomeReason::kNotAllArrived:
      return "not-all-arrived";
    case OutcomeReason::kLegacyNotDeleted:
      return "legacy-not-deleted";
  }
  return "none";
}

// The fixed list of reasons a later call can get past by itself: another
// program's hold on mail.003 or lock on mail.004 ends, memory is freed, an
// I/O error of the new store passes, and messages that did not arrive are
// written again. Every other reason needs a person first: a damaged,
// truncated or foreign mail.003, a wrong password, rows that cannot be read,
// a missing template, a read-only, full, foreign or differently shaped
// mail.004, and a mail.003 that cannot be deleted (read-only, say) all stay
// as they are until someone acts.
bool OutcomeReasonRetryable(OutcomeReason reason) {
  switch (reason) {
    case OutcomeReason::kLegacyHeld:
    case OutcomeReason::kNewStoreLocked:
    case OutcomeReason::kOutOfMemory:
    case OutcomeReason::kNewStoreIoError:
    case OutcomeReason::kNotAllArrived:
      return true;
    default:
      return false;
  }
}
