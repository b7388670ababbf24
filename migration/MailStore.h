#ifndef MAILMIGRATE_MIGRATION_MAILSTORE_H
#define MAILMIGRATE_MIGRATION_MAILSTORE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "migration/AccountOutcome.h"
#include "migration/FetchedMail.h"
#include "migration/MailRecord.h"
#include "migration/MessageDigest.h"
#include "migration/UidlList.h"

// What the last GetMailIds or WriteMail call of a store came to. The boolean
// and count results cannot tell these apart: a refused duplicate and a failed
// write both return false, an empty table and a failed listing both return 0.
enum class MailStoreOutcome {
  kDone,            // the call did its work (also: listed an empty table)
  kAlreadyPresent,  // WriteMail refused the record: the store holds its message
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
  // Paths are UTF-8 (support/FileSystem.h).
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

  // What a migration needs beyond the five operations: a read in two halves,
  // the UIDLs of the source's messages, the rule by which the target
  // recognises a message it holds, and the target's commits. The defaults
  // read through ReadMail, list nothing, hold nothing and commit nothing, as
  // a store with no part in them.

  // ReadMail in two halves: the message's values are taken from the store
  // now, on the caller's thread; CFetchedMail::Finish makes them into the
  // record, on any thread. Null where ReadMail would fail before that. The
  // default reads the whole message now.
  virtual std::unique_ptr<CFetchedMail> FetchMail(int32_t id) {
    MailRecord record;
    if (!ReadMail(id, record)) return nullptr;
    return std::unique_ptr<CFetchedMail>(new CReadRecord(std::move(record)));
  }

  // Appends the id and UIDL of every stored message, in row order, the same
  // rows as GetMailIds; a NULL UIDL is listed as an empty one. True when every
  // row was listed; false when not, and then what it appended tells nothing.
  virtual bool GetMailUidls(std::vector<MailUidl>& /*uidls*/) { return false; }

  // The UIDL of each of `ids`, the ids the last GetMailIds appended, in their
  // order (a NULL UIDL as an empty one), appended to `uidls`. True when every
  // row was listed and the rows are those of `ids`, one for one; false when
  // not, and then what it appended tells nothing. The default lists through
  // GetMailUidls; a store that can hand its UIDLs over compactly does so,
  // without the string of each.
  virtual bool ListUidlsInLine(const std::vector<int32_t>& ids, CUidlList& uidls) {
    std::vector<MailUidl> listed;
    if (!GetMailUidls(listed) || listed.size() != ids.size()) return false;
    for (size_t n = 0; n < listed.size(); ++n) {
      if (listed[n].id != ids[n]) return false;
      uidls.Append(listed[n].uidl);
    }
    return true;
  }

  // The rule by which WriteMail recognises a message the store holds already.
  // A record whose UIDL is empty, is among `sharedUidls` (UIDLs that several
  // messages of the source carry), or any record when `everyRecord`, is
  // identified by its content: it is held when a message equal in every
  // stored column is (see MessageDigest.h). Any other record is identified
  // by its UIDL: it is held when a message with that UIDL is. Until this is
  // called only empty UIDLs are identified by content. Kept across Close and
  // Open.
  virtual void IdentifyByContent(const std::unordered_set<std::string>& /*sharedUidls*/,
                                 bool /*everyRecord*/) {}
  // WriteMail of a record whose digest the caller took already: `digest`
  // must be DigestOfRecord(record). A store that identifies the record by its
  // content uses it instead of taking the digest again, a pass over every
  // byte of the message; any other store, and the default, ignore it and do
  // as WriteMail.
  virtual bool WriteMailWithDigest(const MailRecord& record, const MessageDigest& /*digest*/) {
    return WriteMail(record);
  }
  // True when the store holds a message with this UIDL.
  virtual bool HoldsUidl(std::string_view /*uidl*/) { return false; }
  // HoldsUidl of many UIDLs at once: for each n < uidls.Size() for which
  // ask[n] holds, sets held[n] to HoldsUidl(uidls.At(n)), leaving the other
  // entries as they are; `ask` and `held` have an entry for every UIDL. A
  // store may answer many faster than one by one.
  virtual void HoldsUidls(const CUidlList& uidls, const std::vector<bool>& ask,
                          std::vector<bool>& held) {
    for (size_t n = 0; n < uidls.Size(); ++n) {
      if (ask[n]) held[n] = HoldsUidl(uidls.At(n));
    }
  }
  // True when the store holds a message whose content has this digest, among
  // the messages that are identified by their content.
  virtual bool HoldsContent(const MessageDigest& /*digest*/) { return false; }

  // True when the store is open and what it knows of its file was all read
  // from it since it opened, and the file is still as read: the store changed
  // nothing in it, no one else changed it since, and its path still names it.
  // HoldsUidl and HoldsContent then answer as they would after a fresh Open.
  // The default, and any store that cannot tell: false.
  virtual bool HoldsWhatItRead() { return false; }

  // Commits every message written so far. True when they are all committed
  // (also when there was nothing to commit); false when the open ones were
  // rolled back instead.
  virtual bool Flush() { return true; }
  // How many messages WriteMail stored since the last Open whose commit
  // succeeded.
  virtual int32_t CommittedCount() const { return 0; }

  // Why things failed, for the outcome record. The defaults can tell nothing.

  // The first problem met since the last Open began (a failed Open's own
  // included): kept across Close, forgotten by the next Open. For the
  // listing: a damaged page, a count that disagrees; for a new store: a lock,
  // a full disk, a schema that differs. Not the failures of single rows.
  virtual OutcomeProblem FirstProblem() const { return OutcomeProblem(); }
  // Why the most recent FetchMail or ReadMail failed (kRowUnreadable with the
  // column, kLegacyDamaged with the page, ...); kNone when it did not fail or
  // the store cannot tell.
  virtual OutcomeProblem LastReadProblem() const { return OutcomeProblem(); }
  // The rows the last GetMailIds listing walked, and the table's row count by
  // a second route; -1 when not known.
  virtual int64_t ListedRowCount() const { return -1; }
  virtual int64_t CountedRowCount() const { return -1; }
  // Opens the store to read it only: nothing is written to its file, nor
  // made beside it. The default opens it as Open does.
  virtual bool OpenForReading(const char* path) { return Open(path); }

  virtual ~CMailStore() = default;
};

#endif  // MAILMIGRATE_MIGRATION_MAILSTORE_H
