#ifndef MAILMIGRATE_MIGRATION_MAILRECORD_H
#define MAILMIGRATE_MIGRATION_MAILRECORD_H

#include <cstddef>
#include <cstdint>
#include <string>

// One stored message on its way from the legacy store to the new store; one
// member per column of t_emails, in the order the stores read and write them.
//
// Text members hold UTF-8, except f_mimetext, which holds the message source
// as bytes in the ANSI code page (the new store keeps those bytes as a blob).
// No member holds an embedded NUL. A new record has every text empty and every
// integer 0.
struct MailRecord {
  int32_t f_id = 0;  // id in the legacy store; never written to the new one
  std::string f_uidl;
  std::string f_subject;
  std::string f_from;
  std::string f_to;
  std::string f_cc;
  std::string f_bcc;
  int32_t f_date = 0;
  int32_t f_size = 0;
  std::string f_mimetext;
  int32_t f_folderid = 0;
  int32_t f_read = 0;
  int32_t f_attachmentcount = 0;
  std::string f_history;
  std::string f_tag;
  int32_t f_hasbody = 0;
  int32_t f_deleted = 0;
};

// The bytes of text a record holds, the measure of a record's size.
inline size_t RecordTextBytes(const MailRecord& r) {
  return r.f_uidl.size() + r.f_subject.size() + r.f_from.size() + r.f_to.size() + r.f_cc.size() +
         r.f_bcc.size() + r.f_mimetext.size() + r.f_history.size() + r.f_tag.size();
}

#endif  // MAILMIGRATE_MIGRATION_MAILRECORD_H
