#include "bench/GeneratedMailRecord.h"

#include <optional>
#include <string>

#include "tools/jetwriter/StoredForm.h"

namespace {

std::string TextOf(const std::optional<std::string>& value) {
  return value ? jetwriter::StoredText(*value) : std::string();
}

int32_t IntegerOf(const std::optional<int32_t>& value) { return value ? *value : 0; }

}  // namespace

void ToMailRecord(const jetwriter::GeneratedMessage& message, MailRecord& record) {
  record = MailRecord();
  record.f_id = message.f_id;
  record.f_uidl = TextOf(message.f_uidl);
  record.f_subject = TextOf(message.f_subject);
  record.f_from = TextOf(message.f_from);
  record.f_to = TextOf(message.f_to);
  record.f_cc = TextOf(message.f_cc);
  record.f_bcc = TextOf(message.f_bcc);
  record.f_date = IntegerOf(message.f_date);
  record.f_size = IntegerOf(message.f_size);
  record.f_folderid = IntegerOf(message.f_folderid);
  record.f_read = IntegerOf(message.f_read);
  record.f_attachmentcount = IntegerOf(message.f_attachmentcount);
  record.f_history = TextOf(message.f_history);
  record.f_tag = TextOf(message.f_tag);
  record.f_hasbody = IntegerOf(message.f_hasbody);
  record.f_deleted = IntegerOf(message.f_deleted);
  record.f_mimetext = jetwriter::StoredSource(message.f_mimetext.value_or(""));
}
