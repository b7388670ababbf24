#include "migration/JetMailStore.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "db/DbConnection.h"
#include "db/ExactValue.h"
#include "db/ScopedVariant.h"
#include "platform/com.h"
#include "platform/kernel.h"
#include "support/TextEncoding.h"

const char* const CJetMailStore::kDefaultPassword = MAILMIGRATE_LEGACY_PASSWORD;

namespace {

// The id listing lists the UIDLs too, so that one pass over the table
// serves GetMailIds and the GetMailUidls after it.
constexpr char kListStatement[] = "SELECT f_id, f_uidl FROM t_emails";
constexpr char kScanStatement[] = "SELECT * FROM t_emails";
constexpr char kCountStatement[] = "SELECT COUNT(*) FROM t_emails";

// How one column of t_emails is read into the record.
enum class ColumnKind {
  kInteger,   // an exact 32-bit integer
  kUtf8Text,  // text, kept whole as UTF-8
  kMimeText,  // text in the ANSI code page where exact, else UTF-8; or binary data byte for byte
};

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
    {"f_mimetext", ColumnKind::kMimeText, nullptr, &MailRecord::f_mimetext},
    {"f_folderid", ColumnKind::kInteger, &MailRecord::f_folderid, nullptr},
    {"f_read", ColumnKind::kInteger, &MailRecord::f_read, nullptr},
    {"f_attachmentcount", ColumnKind::kInteger, &MailRecord::f_attachmentcount, nullptr},
    {"f_history", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_history},
    {"f_tag", ColumnKind::kUtf8Text, nullptr, &MailRecord::f_tag},
    {"f_hasbody", ColumnKind::kInteger, &MailRecord::f_hasbody, nullptr},
    {"f_deleted", ColumnKind::kInteger, &MailRecord::f_deleted, nullptr},
};

// The whole text of a BSTR value, NULs included, as UTF-8 (an unpaired
// surrogate as U+FFFD). False for a value of another type.
bool Utf8TextOf(const VARIANT* value, std::string* out) {
  if (V_VT(value) != VT_BSTR) return false;
  const BSTR text = V_BSTR(value);
  *out = WholeUtf16ToUtf8(text, text == nullptr ? 0 : SysStringLen(text));
  return true;
}

// The whole message source of a BSTR value in the ANSI code page where every
// character has a byte form there, else as UTF-8. False for a value of
// another type.
bool SourceTextOf(const VARIANT* value, std::string* out) {
  if (V_VT(value) != VT_BSTR) return false;
  const BSTR text = V_BSTR(value);
  *out = ExactAnsiOrUtf8(text, text == nullptr ? 0 : SysStringLen(text));
  return true;
}

// Stores one fetched, non-NULL value into its record member, only as what it
// is (see CJetMailStore). False for a value the column cannot take exactly.
bool StoreValue(const ColumnReader& column, VARIANT* value, MailRecord& record) {
  switch (column.kind) {
    case ColumnKind::kInteger:
      return ExactInt32(value, &(record.*column.integer));
    case ColumnKind::kUtf8Text:
      return Utf8TextOf(value, &(record.*column.text));
    case ColumnKind::kMimeText:
      if (V_VT(value) == VT_BSTR) return SourceTextOf(value, &(record.*column.text));
      return ExactBytes(value, &(record.*column.text));
  }
  return false;
}

constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// The bytes a fetched value holds: its text or its array's data.
size_t ValueBytes(VARIANT* value) {
  if (V_VT(value) == VT_BSTR) return V_BSTR(value) == nullptr ? 0 : SysStringByteLen(V_BSTR(value));
  size_t length = 0;
  return ByteArrayLength(value, &length) ? length : 0;
}

// The UIDL in column `position` of the current row, as ReadMail converts
// f_uidl; a NULL UIDL is the empty one. False when it cannot be read.
bool ReadUidl(CAdoRecordset& row, int32_t position, std::string* uidl) {
  CScopedVariant value;
  if (!row.GetFieldValue(value.Get(), position)) return false;
  if (V_VT(value.Get()) == VT_NULL) {
    uidl->clear();
    return true;
  }
  return Utf8TextOf(value.Get(), uidl);
}

}  // namespace

// One row as ReadMail takes it, fetched but for the conversion of the
// message source, the one large value: Finish converts it, on any thread,
// and stores the row into a record. The other values are taken on fetching,
// so that only one text of theirs crosses to the converting thread.
class CJetFetchedMail final : public CFetchedMail {
 public:
  // Fetches f_id into `id`; false when it is not an exact integer.
  bool FetchId(CAdoRecordset& row, int32_t* id) {
    if (!FetchColumn(row, 0)) return false;
    *id = m_values.f_id;
    return true;
  }

  // Fetches the columns after f_id. False when one cannot be fetched or
  // taken exactly.
  bool FetchRest(CAdoRecordset& row) {
    for (size_t column = 1; column < kColumnCount; ++column) {
      if (!FetchColumn(row, column)) return false;
    }
    m_bytes = RecordTextBytes(m_values) + ValueBytes(m_source.Get());
    return true;
  }

  bool Finish(MailRecord& record) override {
    for (size_t column = 0; column < kColumnCount; ++column) {
      if ((m_present & (1u << column)) == 0) continue;  // NULL
      const ColumnReader& reader = kColumns[column];
      if (reader.kind == ColumnKind::kMimeText) {
        if (!StoreValue(reader, m_source.Get(), record)) return false;
        m_source.Clear();
      } else if (reader.kind == ColumnKind::kInteger) {
        record.*reader.integer = m_values.*reader.integer;
      } else {
        record.*reader.text = std::move(m_values.*reader.text);
      }
    }
    return true;
  }

  size_t Bytes() const override { return m_bytes; }

 private:
  bool FetchColumn(CAdoRecordset& row, size_t column) {
    const ColumnReader& reader = kColumns[column];
    CScopedVariant value;
    if (!row.GetFieldValue(value.Get(), reader.name)) return false;
    if (V_VT(value.Get()) == VT_NULL) return column != 0;  // an id must be there
    if (reader.kind == ColumnKind::kMimeText) {
      m_source.Clear();
      *m_source.Get() = value.Detach();
    } else if (!StoreValue(reader, value.Get(), m_values)) {
      return false;
    }
    m_present |= 1u << column;
    return true;
  }

  static_assert(kColumnCount <= 32, "a bit for each column");
  MailRecord m_values;      // the columns but f_mimetext, where present
  CScopedVariant m_source;  // f_mimetext as fetched
  uint32_t m_present = 0;   // a bit for each column that is not NULL
  size_t m_bytes = 0;
};

CJetMailStore::CJetMailStore() : CJetMailStore(new (std::nothrow) CAdoConnection) {}

CJetMailStore::CJetMailStore(CDbConnection* connection)
    : m_connection(connection), m_password(kDefaultPassword) {}

CJetMailStore::~CJetMailStore() {
  Close();
  delete m_connection;
}

bool CJetMailStore::Open(const char* path) {
  if (path == nullptr || m_connection == nullptr) return false;
  // Only a regular file is a store: a folder or a device (a FIFO, a socket, a
  // character device) is refused before anything opens it, which might block
  // or read from something that is no database.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  ForgetListing();
  m_connection->Close();
  return m_connection->Open(path, m_password.c_str());
}

bool CJetMailStore::Close() {
  // The scan first: no recordset may keep the file once the connection closed.
  ForgetListing();
  if (m_connection != nullptr) m_connection->Close();
  return true;
}

void CJetMailStore::ForgetListing() {
  m_uidlsListed = false;
  m_uidlsComplete = false;
  std::vector<MailUidl>().swap(m_listedUidls);
  m_scan.reset();
  m_scanUsable = true;
  m_scanRow = 0;
  m_listing.clear();
  m_positionsById.clear();
  m_nextPosition = 0;
}

int32_t CJetMailStore::GetMailIds(std::vector<int32_t>& ids) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  m_listedRowCount = 0;
  m_countedRowCount = kRowsNotCounted;
  if (m_connection == nullptr) return static_cast<int32_t>(ids.size());
  try {
    ForgetListing();
    bool complete = false;
    bool everyUidlRead = true;
    {
      CAdoRecordset rows;
      const int32_t count = m_connection->Execute(kListStatement, &rows);
      // The statement ran when a result was handed over.
      if (!rows.Get()) return static_cast<int32_t>(ids.size());
      if (count < 1) {
        complete = rows.IsEOF();  // an empty table stands at its end
      } else {
        complete = rows.MoveFirst();
        if (complete) {
          ids.reserve(ids.size() + static_cast<size_t>(count));
          m_listing.reserve(static_cast<size_t>(count));
          m_listedUidls.reserve(static_cast<size_t>(count));
          for (size_t row = 0; !rows.IsEOF(); ++row) {
            ++m_listedRowCount;
            CScopedVariant value;
            MailUidl entry{0, std::string()};
            if (rows.GetFieldValue(value.Get(), 0) && ExactInt32(value.Get(), &entry.id)) {
              ids.push_back(entry.id);
              m_listing.push_back(ListedRow{entry.id, row});
              // A UIDL that cannot be read leaves the UIDL listing incomplete,
              // not the listing of ids.
              if (ReadUidl(rows, 1, &entry.uidl)) {
                m_listedUidls.push_back(std::move(entry));
              } else {
                everyUidlRead = false;
              }
            } else {
              complete = false;  // this row's message cannot be read
            }
            if (!rows.MoveNext()) {
              complete = false;
              break;
            }
          }
        }
      }
    }
    // The table's own count, a second route to its number of rows: a listing
    // that walked fewer rows (or more) than it holds is no complete listing.
    m_countedRowCount = CountTableRows();
    if (m_countedRowCount != m_listedRowCount) complete = false;

    m_uidlsListed = true;
    m_uidlsComplete = complete && everyUidlRead;
    m_positionsById.reserve(m_listing.size());
    for (size_t position = 0; position < m_listing.size(); ++position) {
      m_positionsById.emplace_back(m_listing[position].id, position);
    }
    std::sort(m_positionsById.begin(), m_positionsById.end());
    if (complete) m_lastOutcome = MailStoreOutcome::kDone;
  } catch (...) {
    ForgetListing();
    m_lastOutcome = MailStoreOutcome::kFailed;
  }
  return static_cast<int32_t>(ids.size());
}

int64_t CJetMailStore::CountTableRows() {
  CAdoRecordset result;
  // One row of one value; the connection leaves a SELECT at its end.
  if (m_connection->Execute(kCountStatement, &result) != 1 || !result.MoveFirst()) {
    return kRowsNotCounted;
  }
  CScopedVariant value;
  int32_t counted = 0;
  if (!result.GetFieldValue(value.Get(), 0) || !ExactInt32(value.Get(), &counted) || counted < 0) {
    return kRowsNotCounted;
  }
  return counted;
}

bool CJetMailStore::ClaimPosition(int32_t id, size_t* position) {
  const auto next = std::lower_bound(m_positionsById.begin(), m_positionsById.end(),
                                     std::make_pair(id, m_nextPosition));
  if (next == m_positionsById.end() || next->first != id) return false;
  *position = next->second;
  return true;
}

bool CJetMailStore::ListedMoreThanOnce(int32_t id) const {
  const auto first = std::lower_bound(m_positionsById.begin(), m_positionsById.end(),
                                      std::make_pair(id, size_t{0}));
  return first != m_positionsById.end() && first->first == id &&
         first + 1 != m_positionsById.end() && (first + 1)->first == id;
}

CJetMailStore::ScanRead CJetMailStore::ReadFromScan(size_t position, int32_t id,
                                                    CJetFetchedMail& fetched) {
  const size_t row = m_listing[position].row;
  if (!m_scanUsable || row < m_scanRow) return ScanRead::kOutOfStep;
  if (!m_scan) {
    std::unique_ptr<CAdoRecordset> scan(new CAdoRecordset);
    if (!m_connection->OpenRecordset(*scan, kScanStatement)) {
      m_scanUsable = false;
      return ScanRead::kOutOfStep;
    }
    m_scan = std::move(scan);
    m_scanRow = 0;
  }
  // The table must still hold, at that row, the id listed there. A row whose
  // id cannot be read is that row unread, not a sign that the scan lost its
  // place: the scan goes on to the next row from there.
  bool inStep = true;
  while (inStep && m_scanRow < row) {
    inStep = m_scan->MoveNext();
    if (inStep) ++m_scanRow;
  }
  if (!inStep || m_scan->IsEOF()) return ScanLostItsPlace();
  int32_t foundId = 0;
  if (!fetched.FetchId(*m_scan, &foundId)) return ScanRead::kFailed;
  if (foundId != id) return ScanLostItsPlace();
  return fetched.FetchRest(*m_scan) ? ScanRead::kRead : ScanRead::kFailed;
}

CJetMailStore::ScanRead CJetMailStore::ScanLostItsPlace() {
  m_scan.reset();
  m_scanUsable = false;
  return ScanRead::kOutOfStep;
}

bool CJetMailStore::ReadByQuery(int32_t id, CJetFetchedMail& fetched) {
  char statement[64];
  std::snprintf(statement, sizeof(statement), "SELECT * FROM t_emails WHERE f_id=%d",
                static_cast<int>(id));
  CAdoRecordset row;
  // More than one row: which one the call means cannot be told.
  if (m_connection->Execute(statement, &row) != 1) return false;
  if (!row.MoveFirst()) return false;
  int32_t foundId = 0;
  return fetched.FetchId(row, &foundId) && fetched.FetchRest(row);
}

std::unique_ptr<CFetchedMail> CJetMailStore::FetchMail(int32_t id) {
  if (m_connection == nullptr) return nullptr;
  try {
    std::unique_ptr<CJetFetchedMail> fetched(new CJetFetchedMail);
    size_t position = 0;
    if (ClaimPosition(id, &position)) {
      m_nextPosition = position + 1;
      switch (ReadFromScan(position, id, *fetched)) {
        case ScanRead::kRead:
          return fetched;
        case ScanRead::kFailed:
          return nullptr;
        case ScanRead::kOutOfStep:
          // Whatever the failed attempt fetched is dropped.
          fetched.reset(new CJetFetchedMail);
          break;
      }
    }
    // Only the scan tells the rows of one id apart.
    if (ListedMoreThanOnce(id)) return nullptr;
    if (!ReadByQuery(id, *fetched)) return nullptr;
    return fetched;
  } catch (...) {
    return nullptr;
  }
}

bool CJetMailStore::ReadMail(int32_t id, MailRecord& record) {
  try {
    const std::unique_ptr<CFetchedMail> fetched = FetchMail(id);
    if (!fetched) return false;
    // Filled apart and stored whole, so that a failed read leaves the record
    // as it was; a NULL column keeps the member's previous value.
    MailRecord filled = record;
    if (!fetched->Finish(filled)) return false;
    record = std::move(filled);
    return true;
  } catch (...) {
    return false;
  }
}

bool CJetMailStore::GetMailUidls(std::vector<MailUidl>& uidls) {
  if (m_connection == nullptr) return false;
  try {
    if (m_uidlsListed) {
      // Made by the last GetMailIds: handed over, once.
      m_uidlsListed = false;
      uidls.insert(uidls.end(), std::make_move_iterator(m_listedUidls.begin()),
                   std::make_move_iterator(m_listedUidls.end()));
      std::vector<MailUidl>().swap(m_listedUidls);
      return m_uidlsComplete;
    }
    CAdoRecordset rows;
    if (m_connection->Execute(kListStatement, &rows) < 1) {
      return rows.Get() && rows.IsEOF();  // an empty table lists nothing
    }
    if (!rows.MoveFirst()) return false;
    bool complete = true;
    while (!rows.IsEOF()) {
      CScopedVariant id;
      MailUidl entry{0, std::string()};
      if (rows.GetFieldValue(id.Get(), 0) && ExactInt32(id.Get(), &entry.id) &&
          ReadUidl(rows, 1, &entry.uidl)) {
        uidls.push_back(std::move(entry));
      } else {
        complete = false;
      }
      if (!rows.MoveNext()) return false;
    }
    return complete;
  } catch (...) {
    return false;
  }
}

bool CJetMailStore::WriteMail(const MailRecord&) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  return false;
}

MailStoreOutcome CJetMailStore::LastOutcome() const { return m_lastOutcome; }
