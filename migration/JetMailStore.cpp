#include "migration/JetMailStore.h"

#include <cstdio>
#include <new>
#include <utility>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "db/DbConnection.h"
#include "db/ScopedVariant.h"
#include "platform/com.h"
#include "platform/kernel.h"
#include "support/TextEncoding.h"

const char* const CJetMailStore::kDefaultPassword = MAILMIGRATE_LEGACY_PASSWORD;

namespace {

// The integer a fetched value carries, for the integer types a Jet column
// arrives as; false for any other type.
bool IntegerOf(VARIANT* value, int32_t* out) {
  switch (V_VT(value)) {
    case VT_I4:
      *out = V_I4(value);
      return true;
    case VT_I2:
      *out = V_I2(value);
      return true;
    case VT_UI1:
      *out = V_UI1(value);
      return true;
    case VT_BOOL:
      *out = V_BOOL(value);
      return true;
    default:
      return false;
  }
}

// How one column of t_emails is read into the record.
enum class ColumnKind { kInteger, kUtf8Text, kAnsiBytes };

struct ColumnReader {
  const char* name;
  ColumnKind kind;
  int32_t MailRecord::*integer;
  std::string MailRecord::*text;
};

constexpr ColumnReader kColumns[] = {
    {"f_id", ColumnKind::kInteger, &MailRecord::f_id, nullptr},
    {"f_uidl", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_uidl},
    {"f_subject", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_subject},
    {"f_from", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_from},
    {"f_to", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_to},
    {"f_cc", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_cc},
    {"f_bcc", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_bcc},
    {"f_date", ColumnKind::kInteger, &MailRecord::f_date, nullptr},
    {"f_size", ColumnKind::kInteger, &MailRecord::f_size, nullptr},
    {"f_mimetext", ColumnKind::kAnsiBytes, nullptr, &MailRecord::f_mimetext},
    {"f_folderid", ColumnKind::kInteger, &MailRecord::f_folderid, nullptr},
    {"f_read", ColumnKind::kInteger, &MailRecord::f_read, nullptr},
    {"f_attachmentcount", ColumnKind::kInteger, &MailRecord::f_attachmentcount, nullptr},
    {"f_history", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_history},
    {"f_tag", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_tag},
    {"f_hasbody", ColumnKind::kInteger, &MailRecord::f_hasbody, nullptr},
    {"f_deleted", ColumnKind::kInteger, &MailRecord::f_deleted, nullptr},
};

// The text of a BSTR value up to its first NUL, in `codePage`. False when a
// non-empty text cannot be converted.
bool TextOf(VARIANT* value, UINT codePage, std::string* out) {
  const BSTR text = V_BSTR(value);
  std::string converted =
      WideToMultiByte(text, codePage, text == nullptr ? -1 : static_cast<int>(SysStringLen(text)));
  // An empty result from a text that has characters before its first NUL is
  // a failed conversion.
  if (converted.empty() && text != nullptr && text[0] != 0) return false;
  *out = std::move(converted);
  return true;
}

// Stores one fetched, non-NULL value into its record member. A value of a
// type the column is not read as leaves the member as it is. False when a
// non-empty text cannot be converted.
bool StoreValue(const ColumnReader& column, VARIANT* value, MailRecord& record) {
  if (column.kind == ColumnKind::kInteger) {
    int32_t number = 0;
    if (IntegerOf(value, &number)) record.*column.integer = number;
    return true;
  }
  if (V_VT(value) != VT_BSTR) return true;
  const UINT codePage = column.kind == ColumnKind::kUtf8Text ? CP_UTF8 : CP_ACP;
  return TextOf(value, codePage, &(record.*column.text));
}

}  // namespace

CJetMailStore::CJetMailStore() : CJetMailStore(new (std::nothrow) CAdoConnection) {}

CJetMailStore::CJetMailStore(CDbConnection* connection)
    : m_connection(connection), m_password(kDefaultPassword) {}

CJetMailStore::~CJetMailStore() {
  Close();
  delete m_connection;
}

bool CJetMailStore::Open(const char* path) {
  if (path == nullptr || m_connection == nullptr) return false;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  m_connection->Close();
  return m_connection->Open(path, m_password.c_str());
}

bool CJetMailStore::Close() {
  if (m_connection != nullptr) m_connection->Close();
  return true;
}

int32_t CJetMailStore::GetMailIds(std::vector<int32_t>& ids) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  if (m_connection == nullptr) return static_cast<int32_t>(ids.size());
  try {
    CAdoRecordset rows;
    const int32_t count = m_connection->Execute("SELECT f_id FROM t_emails", &rows);
    if (count < 1) {
      // The statement ran when a result was handed over; an empty table
      // then stands at its end.
      if (rows.Get() && rows.IsEOF()) m_lastOutcome = MailStoreOutcome::kDone;
      return static_cast<int32_t>(ids.size());
    }

    bool complete = rows.MoveFirst();
    if (complete) {
      ids.reserve(ids.size() + static_cast<size_t>(count));
      while (!rows.IsEOF()) {
        CScopedVariant value;
        int32_t id = 0;
        if (rows.GetFieldValue(value.Get(), 0) && IntegerOf(value.Get(), &id)) {
          ids.push_back(id);
        } else {
          complete = false;  // this row's message cannot be read
        }
        if (!rows.MoveNext()) {
          complete = false;
          break;
        }
      }
    }
    if (complete) m_lastOutcome = MailStoreOutcome::kDone;
  } catch (...) {
    m_lastOutcome = MailStoreOutcome::kFailed;
  }
  return static_cast<int32_t>(ids.size());
}

bool CJetMailStore::ReadMail(int32_t id, MailRecord& record) {
  if (m_connection == nullptr) return false;
  try {
    char statement[64];
    std::snprintf(statement, sizeof(statement), "SELECT * FROM t_emails WHERE f_id=%d",
                  static_cast<int>(id));
    CAdoRecordset row;
    if (m_connection->Execute(statement, &row) < 1) return false;
    if (!row.MoveFirst()) return false;
    // Filled apart and stored whole, so that a failed read leaves the record
    // as it was; a NULL column keeps the member's previous value.
    MailRecord filled = record;
    for (const ColumnReader& column : kColumns) {
      CScopedVariant value;
      if (!row.GetFieldValue(value.Get(), column.name)) return false;
      if (V_VT(value.Get()) == VT_NULL) continue;
      if (!StoreValue(column, value.Get(), filled)) return false;
    }
    record = std::move(filled);
    return true;
  } catch (...) {
    return false;
  }
}

bool CJetMailStore::GetMailUidls(std::vector<MailUidl>& uidls) {
  if (m_connection == nullptr) return false;
  try {
    CAdoRecordset rows;
    if (m_connection->Execute("SELECT f_id, f_uidl FROM t_emails", &rows) < 1) {
      return rows.Get() && rows.IsEOF();  // an empty table lists nothing
    }
    if (!rows.MoveFirst()) return false;
    while (!rows.IsEOF()) {
      // A row whose id or UIDL cannot be had is left out: its message is
      // read whole.
      CScopedVariant id;
      CScopedVariant uidl;
      MailUidl entry{0, std::string()};
      if (rows.GetFieldValue(id.Get(), 0) && IntegerOf(id.Get(), &entry.id) &&
          rows.GetFieldValue(uidl.Get(), 1) && V_VT(uidl.Get()) == VT_BSTR &&
          TextOf(uidl.Get(), CP_UTF8, &entry.uidl)) {
        uidls.push_back(std::move(entry));
      }
      if (!rows.MoveNext()) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool CJetMailStore::WriteMail(const MailRecord&) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  return false;
}

MailStoreOutcome CJetMailStore::LastOutcome() const { return m_lastOutcome; }
