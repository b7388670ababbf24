#ifndef MAILMIGRATE_MIGRATION_MAILSTORE_H
#define MAILMIGRATE_MIGRATION_MAILSTORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "migration/MailRecord.h"

// What the last GetMailIds or WriteMail call of a store came to. The boolean
// and count results cannot tell these apart: a refused duplicate and a failed
// write both return false, an empty table and a failed listing both return 0.
enum class MailStoreOutcome {
  kDone,            // the call did its work (also: listed an empty table)
  kAlreadyPresent,  // WriteMail refused the record: its UIDL is in the store
  kFailed,          // the call could not do its work
};

// One stored message's id with its UIDL, in the form ReadMail gives f_uidl.
struct MailUidl {
  int32_t id;
  std::string uidl;
};

// A message store: the legacy store implements the reading half, the SQLite
// store the writing half; each answers the other half with a fixed result that
// reports nothing done. Call Open before anything else; Close may be called any
// number of times, also on a store that never opened; the destructor closes.
class CMailStore {
 public:
  // True when the store file exists and the store is open and usable.
  virtual bool Open(const char* path) = 0;
  // Always true.
  virtual bool Close() = 0;
  // Appends the id of every stored message; returns how many ids `ids` then holds.
  virtual int32_t GetMailIds(std::vector<int32_t>& ids) = 0;
  // True when the message with that id was found and its columns read into `record`.
  virtual bool ReadMail(int32_t id, MailRecord& record) = 0;
  // True when the message was stored.
  virtual bool WriteMail(const MailRecord& record) = 0;
  // The outcome of the most recent GetMailIds or WriteMail call; kFailed
  // before either was made.
  virtual MailStoreOutcome LastOutcome() const = 0;

  // What lets a migration pass over messages the target holds already without
  // reading them whole. A source lists its messages' UIDLs; a target answers
  // whether it holds one. The defaults list none and hold none, so that every
  // message is read whole and offered to WriteMail.

  // Appends the id and UIDL of every stored message whose UIDL is not NULL,
  // in row order. True when the whole table was listed; false when the listing
  // failed, and then what it appended tells nothing. The default appends
  // nothing and returns true.
  virtual bool GetMailUidls(std::vector<MailUidl>& /*uidls*/) { return true; }
  // True when WriteMail would refuse a record with this UIDL because the
  // store holds it already. The default is false.
  virtual bool HoldsUidl(const std::string& /*uidl*/) const { return false; }
  // False when HoldsUidl is false for every UIDL. The default is false.
  virtual bool HoldsAnyUidl() const { return false; }

  virtual ~CMailStore() = default;
};

#endif  // MAILMIGRATE_MIGRATION_MAILSTORE_H
