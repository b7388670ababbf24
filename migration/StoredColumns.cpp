#include "migration/StoredColumns.h"

const char* const kStoredColumnNames[kStoredColumnCount] = {"f_uidl",
                                                            "f_subject",
                                                            "f_from",
                                                            "f_to",
                                                            "f_cc",
                                                            "f_bcc",
                                                            "f_date",
                                                            "f_size",
                                                            "f_folderid",
                                                            "f_read",
                                                            "f_attachmentcount",
                                                            "f_history",
                                                            "f_tag",
                                                            "f_hasbody",
                                                            "f_deleted",
                                                            "f_mimetext"};

namespace {

// Notes the kind of each column it is shown.
class KindVisitor {
 public:
  explicit KindVisitor(std::array<StoredColumnKind, kStoredColumnCount>& kinds) : m_kinds(kinds) {}
  bool Text(const std::string& /*text*/) { return Note(StoredColumnKind::kText); }
  bool Integer(int32_t /*value*/) { return Note(StoredColumnKind::kInteger); }
  bool Blob(const std::string& /*bytes*/) { return Note(StoredColumnKind::kBlob); }

 private:
  bool Note(StoredColumnKind kind) {
    if (m_next >= m_kinds.size()) return false;
    m_kinds[m_next++] = kind;
    return true;
  }
  std::array<StoredColumnKind, kStoredColumnCount>& m_kinds;
  size_t m_next = 0;
};

}  // namespace

std::array<StoredColumnKind, kStoredColumnCount> StoredColumnKinds() {
  std::array<StoredColumnKind, kStoredColumnCount> kinds{};
  KindVisitor visitor(kinds);
  VisitStoredColumns(MailRecord(), visitor);
  return kinds;
}
