#ifndef MAILMIGRATE_MIGRATION_STOREDCOLUMNS_H
#define MAILMIGRATE_MIGRATION_STOREDCOLUMNS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "migration/MailRecord.h"

// The sixteen columns the new store keeps of a message: every member of
// MailRecord but f_id (the new store numbers its rows itself), in the order
// of the new store's INSERT, f_mimetext last.
constexpr size_t kStoredColumnCount = 16;
extern const char* const kStoredColumnNames[kStoredColumnCount];

// Each column holds its member as the new store is given it: text as the
// UTF-8 the record holds, integers as integers, the message source as a blob
// of its bytes; never NULL (an empty member is an empty text or blob).
//
// Calls visitor.Text(text), visitor.Integer(value) or visitor.Blob(bytes)
// for each stored column of `r`, in the order of kStoredColumnNames; stops at
// the first call that returns false and returns false then.
template <typename Visitor>
bool VisitStoredColumns(const MailRecord& r, Visitor& v) {
  return v.Text(r.f_uidl) && v.Text(r.f_subject) && v.Text(r.f_from) && v.Text(r.f_to) &&
         v.Text(r.f_cc) && v.Text(r.f_bcc) && v.Integer(r.f_date) && v.Integer(r.f_size) &&
         v.Integer(r.f_folderid) && v.Integer(r.f_read) && v.Integer(r.f_attachmentcount) &&
         v.Text(r.f_history) && v.Text(r.f_tag) && v.Integer(r.f_hasbody) &&
         v.Integer(r.f_deleted) && v.Blob(r.f_mimetext);
}

// What a stored column holds: the kind of value VisitStoredColumns gives it.
enum class StoredColumnKind : uint8_t { kText, kInteger, kBlob };

// The kind of each stored column, in the order of kStoredColumnNames.
std::array<StoredColumnKind, kStoredColumnCount> StoredColumnKinds();

#endif  // MAILMIGRATE_MIGRATION_STOREDCOLUMNS_H
