#include "migration/JetMailStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "db/DbConnection.h"
#include "db/ExactValue.h"
#include "db/ScopedVariant.h"
#include "platform/com.h"
#include "platform/kernel.h"
#include "support/FileSystem.h"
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

// The names of kColumns, in its order: the columns a row statement binds.
struct ColumnNames {
  const char* names[kColumnCount];
};
constexpr ColumnNames MakeColumnNames() {
  ColumnNames made{};
  for (size_t i = 0; i < kColumnCount; ++i) made.names[i] = kColumns[i].name;
  return made;
}
constexpr ColumnNames kColumnNames = MakeColumnNames();

// Binds the columns of kColumns on a recordset of "SELECT * ...", so that each
// is looked up by name once for the statement, not at every row.
bool BindColumns(CAdoRecordset& rows) { return rows.BindFields(kColumnNames.names, kColumnCount); }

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

// The HRESULTs the store tells apart, by value: neither side's headers
// declare them all for the library.
constexpr uint32_t kAuthFailed = 0x80040E4Du;      // DB_SEC_E_AUTH_FAILED
constexpr uint32_t kNoTable = 0x80040E37u;         // DB_E_NOTABLE
constexpr uint32_t kFileNotFound = 0x80030002u;    // STG_E_FILENOTFOUND
constexpr uint32_t kReadFault = 0x8003001Eu;       // STG_E_READFAULT
constexpr uint32_t kShareViolation = 0x80030020u;  // STG_E_SHAREVIOLATION
constexpr uint32_t kInvalidHeader = 0x800300FBu;   // STG_E_INVALIDHEADER
constexpr uint32_t kDocfileCorrupt = 0x80030109u;  // STG_E_DOCFILECORRUPT

uint32_t CodeOf(HRESULT result) { return static_cast<uint32_t>(result); }

// "HRESULT 0x80004005".
std::string HresultText(HRESULT result) {
  char text[32];
  std::snprintf(text, sizeof(text), "HRESULT 0x%08X", static_cast<unsigned>(CodeOf(result)));
  return text;
}

OutcomeProblem MakeProblem(OutcomeReason reason, std::string detail,
                           std::string column = std::string()) {
  OutcomeProblem problem;
  problem.reason = reason;
  problem.detail = std::move(detail);
  problem.column = std::move(column);
  return problem;
}

// What a look at the file at `path` (its size and its first bytes) finds wrong: kLegacyNotJet for
// an empty file or one whose head is no Jet 4 header, kLegacyTruncated for a file that ends within
// its header, is no whole number of pages or has fewer than a database needs; kNone when it looks
// whole or cannot be looked at.
constexpr uint64_t kJetPageSize = 4096;
constexpr uint64_t kMinimumPages = 3;  // header, global allocation map, catalog definition
constexpr unsigned char kJetSignature[] = {0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'n', 'd', 'a',
                                           'r',  'd',  ' ',  'J',  'e', 't', ' ', 'D', 'B', 0x00};
constexpr size_t kVersionOffset = 0x14;
constexpr unsigned char kJet4Version = 1;

OutcomeProblem LookAtFile(const std::string& path) {
  CPathFile file;
  if (!file.OpenToRead(path)) return OutcomeProblem();
  unsigned char head[kVersionOffset + 1];
  size_t read = 0;
  for (size_t got = 1; read < sizeof(head) && got > 0;) {
    if (!file.Read(head + read, sizeof(head) - read, &got)) return OutcomeProblem();
    read += got;
  }
  int64_t end = -1;
  if (!file.Size(&end)) end = -1;
  file.Close();
  if (end < 0 || (read < sizeof(head) && static_cast<int64_t>(read) != end)) {
    return OutcomeProblem();  // not read as it is
  }
  const uint64_t size = static_cast<uint64_t>(end);
  if (size == 0) return MakeProblem(OutcomeReason::kLegacyNotJet, "the file is empty");
  if (std::memcmp(head, kJetSignature, std::min(read, sizeof(kJetSignature))) != 0) {
    return MakeProblem(OutcomeReason::kLegacyNotJet, "the file does not begin as a Jet database");
  }
  if (read <= kVersionOffset) {
    return MakeProblem(OutcomeReason::kLegacyTruncated,
                       std::to_string(size) + " bytes, the file ends within its header");
  }
  if (head[kVersionOffset] != kJet4Version) {
    return MakeProblem(OutcomeReason::kLegacyNotJet,
                       "a database of another format than Jet 4 (version byte " +
                           std::to_string(head[kVersionOffset]) + ")");
  }
  if (size % kJetPageSize != 0) {
    return MakeProblem(OutcomeReason::kLegacyTruncated,
                       std::to_string(size) + " bytes, not a whole number of 4096-byte pages");
  }
  if (size / kJetPageSize < kMinimumPages) {
    return MakeProblem(OutcomeReason::kLegacyTruncated,
                       std::to_string(size / kJetPageSize) + " pages, fewer than a database needs");
  }
  return OutcomeProblem();
}

// Why Open failed with `result` on the file at `path`.
OutcomeProblem OpenFailure(HRESULT result, const std::string& path) {
  const uint32_t code = CodeOf(result);
  if (code == kAuthFailed) {
    return MakeProblem(OutcomeReason::kWrongPassword,
                       "the password does not open the database (" + HresultText(result) + ")");
  }
  if (code == kShareViolation) {
    return MakeProblem(
        OutcomeReason::kLegacyHeld,
        "another program has the file open for writing (" + HresultText(result) + ")");
  }
  if (code == kFileNotFound) {
    return MakeProblem(OutcomeReason::kLegacyUnopenable, "missing (" + HresultText(result) + ")");
  }
  OutcomeProblem looked = LookAtFile(path);
  if (looked.reason != OutcomeReason::kNone) return looked;
  if (code == kInvalidHeader) {
    return MakeProblem(OutcomeReason::kLegacyNotJet,
                       "the provider finds no Jet database (" + HresultText(result) + ")");
  }
  if (code == kDocfileCorrupt) {
    return MakeProblem(OutcomeReason::kLegacyDamaged,
                       "the provider finds the file damaged (" + HresultText(result) + ")");
  }
  return MakeProblem(OutcomeReason::kLegacyUnopenable,
                     "the database did not open (" + HresultText(result) + ")");
}

// The name of a VARIANT type ("VT_R8", "VT_ARRAY|VT_UI1").
std::string TypeName(VARTYPE type) {
  static const struct {
    VARTYPE type;
    const char* name;
  } kNames[] = {
      {VT_EMPTY, "VT_EMPTY"},     {VT_NULL, "VT_NULL"},
      {VT_I2, "VT_I2"},           {VT_I4, "VT_I4"},
      {VT_R4, "VT_R4"},           {VT_R8, "VT_R8"},
      {VT_CY, "VT_CY"},           {VT_DATE, "VT_DATE"},
      {VT_BSTR, "VT_BSTR"},       {VT_DISPATCH, "VT_DISPATCH"},
      {VT_ERROR, "VT_ERROR"},     {VT_BOOL, "VT_BOOL"},
      {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"},
      {VT_DECIMAL, "VT_DECIMAL"}, {VT_I1, "VT_I1"},
      {VT_UI1, "VT_UI1"},         {VT_UI2, "VT_UI2"},
      {VT_UI4, "VT_UI4"},         {VT_I8, "VT_I8"},
      {VT_UI8, "VT_UI8"},         {VT_INT, "VT_INT"},
      {VT_UINT, "VT_UINT"},
  };
  const VARTYPE base = static_cast<VARTYPE>(type & VT_TYPEMASK);
  std::string name;
  for (const auto& known : kNames) {
    if (known.type == base) name = known.name;
  }
  if (name.empty()) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(base));
    name = text;
  }
  if ((type & VT_ARRAY) != 0) name = "VT_ARRAY|" + name;
  if ((type & VT_BYREF) != 0) name = "VT_BYREF|" + name;
  return name;
}

bool IsNumberType(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

// Why `column` cannot take the fetched, non-NULL `value` exactly.
std::string WhyRefused(const ColumnReader& column, const VARIANT* value) {
  const VARTYPE type = V_VT(value);
  switch (column.kind) {
    case ColumnKind::kInteger:
      if (IsNumberType(type)) return "not a whole number within 32 bits";
      return "a value of type " + TypeName(type) + " where a whole number is expected";
    case ColumnKind::kUtf8Text:
      return "a value of type " + TypeName(type) + " where text is expected";
    case ColumnKind::kMimeText:
      if (type == (VT_ARRAY | VT_UI1)) return "binary data that cannot be read byte for byte";
      return "a value of type " + TypeName(type) + " where text or binary data is expected";
  }
  return "a value that cannot be read exactly";
}

// Why the fetch of `column`'s value failed with `result`. A damaged file
// fails the row: the provider may read all of a row's values at its first,
// so the id's fetch names no column then.
OutcomeProblem FetchFailure(HRESULT result, size_t column) {
  const std::string name = column == 0 ? std::string() : std::string(kColumns[column].name);
  if (CodeOf(result) == kDocfileCorrupt) {
    return MakeProblem(
        OutcomeReason::kLegacyDamaged,
        (column == 0 ? "the row lies on a damaged page (" : "the value lies on a damaged page (") +
            HresultText(result) + ")",
        name);
  }
  if (column == 0) {
    return MakeProblem(OutcomeReason::kRowUnreadable,
                       "the id cannot be read (" + HresultText(result) + ")", "f_id");
  }
  return MakeProblem(OutcomeReason::kRowUnreadable,
                     "the value cannot be fetched (" + HresultText(result) + ")", name);
}

}  // namespace

// One row as ReadMail takes it, fetched but not converted: Finish converts
// its texts, on any thread, and stores the row into a record. The values are
// freed where the object is destroyed, which a caller can choose to be the
// fetching thread (see CHandOffThread); only a source past
// kReleasedOnFinishing bytes is freed by Finish, so that no two large sources
// are held at once.
class CJetFetchedMail final : public CFetchedMail {
 public:
  static constexpr size_t kReleasedOnFinishing = size_t{1} << 20;

  // Fetches f_id into `id`; false when it is not an exact integer.
  bool FetchId(CAdoRecordset& row, int32_t* id) {
    if (!FetchColumn(row, 0)) return false;
    *id = m_integers[0];
    return true;
  }

  // Fetches the columns after f_id. False when one cannot be fetched or
  // taken exactly.
  bool FetchRest(CAdoRecordset& row) {
    for (size_t column = 1; column < kColumnCount; ++column) {
      if (!FetchColumn(row, column)) return false;
    }
    return true;
  }

  bool Finish(MailRecord& record) override {
    for (size_t column = 0; column < kColumnCount; ++column) {
      if ((m_present & (1u << column)) == 0) continue;  // NULL
      const ColumnReader& reader = kColumns[column];
      if (reader.kind == ColumnKind::kInteger) {
        record.*reader.integer = m_integers[column];
        continue;
      }
      VARIANT* value = m_texts[column].Get();
      if (!StoreValue(reader, value, record)) {
        return Refuse(
            MakeProblem(OutcomeReason::kRowUnreadable, WhyRefused(reader, value), reader.name));
      }
      if (ValueBytes(value) >= kReleasedOnFinishing) m_texts[column].Clear();
    }
    return true;
  }

  size_t Bytes() const override { return m_bytes; }
  // Why the fetch or Finish failed.
  const OutcomeProblem& Problem() const { return m_problem; }
  OutcomeProblem FinishProblem() const override { return m_problem; }

 private:
  // Reads column `column` of kColumns from `row`, whose columns BindColumns
  // bound. An integer is taken at once; a text is kept as fetched, and only
  // its type checked (a message source's, by Finish).
  bool FetchColumn(CAdoRecordset& row, size_t column) {
    const ColumnReader& reader = kColumns[column];
    CScopedVariant value;
    if (!row.GetBoundFieldValue(value.Get(), column)) {
      return Refuse(FetchFailure(row.LastResult(), column));
    }
    if (V_VT(value.Get()) == VT_NULL) {
      if (column != 0) return true;
      // An id must be there.
      return Refuse(MakeProblem(OutcomeReason::kRowUnreadable, "the id is NULL", reader.name));
    }
    const bool taken = reader.kind == ColumnKind::kInteger
                           ? ExactInt32(value.Get(), &m_integers[column])
                           : reader.kind == ColumnKind::kMimeText || V_VT(value.Get()) == VT_BSTR;
    if (!taken) {
      return Refuse(
          MakeProblem(OutcomeReason::kRowUnreadable, WhyRefused(reader, value.Get()), reader.name));
    }
    if (reader.kind != ColumnKind::kInteger) {
      m_texts[column].Clear();
      *m_texts[column].Get() = value.Detach();
      m_bytes += ValueBytes(m_texts[column].Get());
    }
    m_present |= 1u << column;
    return true;
  }

  bool Refuse(OutcomeProblem problem) {
    m_problem = std::move(problem);
    return false;
  }

  static_assert(kColumnCount <= 32, "a bit for each column");
  int32_t m_integers[kColumnCount] = {};  // the integer columns' values, where present
  CScopedVariant m_texts[kColumnCount];   // the text columns' values as fetched
  uint32_t m_present = 0;                 // a bit for each column that is not NULL
  size_t m_bytes = 0;                     // the bytes of the texts fetched
  OutcomeProblem m_problem;               // why the fetch or Finish failed
};

CJetMailStore::CJetMailStore() : CJetMailStore(new (std::nothrow) CAdoConnection) {}

CJetMailStore::CJetMailStore(CDbConnection* connection)
    : m_connection(connection), m_password(kDefaultPassword) {}

CJetMailStore::~CJetMailStore() {
  Close();
  delete m_connection;
}

bool CJetMailStore::Open(const char* path) {
  m_firstProblem = OutcomeProblem();
  m_lastReadProblem = OutcomeProblem();
  try {
    if (path == nullptr || m_connection == nullptr) {
      NoteProblem(MakeProblem(OutcomeReason::kLegacyUnopenable,
                              path == nullptr ? "no path" : "no database connection"));
      return false;
    }
    // Only a regular file is a store: a folder or a device (a FIFO, a socket, a
    // character device) is refused before anything opens it, which might block
    // or read from something that is no database.
    const DWORD attributes = GetPathAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      NoteProblem(MakeProblem(OutcomeReason::kLegacyUnopenable, "missing"));
      return false;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      NoteProblem(
          MakeProblem(OutcomeReason::kLegacyUnopenable, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                                            ? "not a regular file: a folder"
                                                            : "not a regular file: a device"));
      return false;
    }
    ForgetListing();
    m_connection->Close();
    m_path = path;
    if (m_connection->Open(path, m_password.c_str())) return true;
    NoteProblem(OpenFailure(m_connection->LastResult(), m_path));
  } catch (const std::bad_alloc&) {
    NoteProblem(MakeProblem(OutcomeReason::kOutOfMemory, "opening the database"));
  }
  return false;
}

void CJetMailStore::NoteProblem(OutcomeProblem problem) {
  if (m_firstProblem.reason == OutcomeReason::kNone) m_firstProblem = std::move(problem);
}

void CJetMailStore::NoteTableFailure(HRESULT result, const char* what) {
  const uint32_t code = CodeOf(result);
  const std::string failed = std::string(what) + " failed (" + HresultText(result) + ")";
  if (code == kNoTable) {
    NoteProblem(MakeProblem(OutcomeReason::kNoMessageTable,
                            "the database has no table t_emails (" + HresultText(result) + ")"));
  } else if (code == kDocfileCorrupt || code == kReadFault) {
    // A page beyond the end of a truncated file reads as damaged.
    OutcomeProblem looked = LookAtFile(m_path);
    if (looked.reason == OutcomeReason::kLegacyTruncated) {
      NoteProblem(std::move(looked));
    } else if (code == kDocfileCorrupt) {
      NoteProblem(
          MakeProblem(OutcomeReason::kLegacyDamaged,
                      std::string(what) + " meets a damaged page (" + HresultText(result) + ")"));
    } else {
      NoteProblem(MakeProblem(OutcomeReason::kLegacyUnopenable, failed));
    }
  } else {
    NoteProblem(MakeProblem(OutcomeReason::kNoMessageTable, failed));
  }
}

std::nullptr_t CJetMailStore::ReadFailed(OutcomeProblem problem) {
  m_lastReadProblem = std::move(problem);
  return nullptr;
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
  m_listedUidls.Release();
  m_scan.reset();
  m_scanUsable = true;
  m_scanRow = 0;
  std::vector<ListedRow>().swap(m_listing);
  std::vector<uint32_t>().swap(m_positionsById);
  m_positionsIndexed = false;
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
      // A static copy, taken whole when it opens: the listing is the table as
      // it stood then, however long the walk takes.
      if (!m_connection->OpenReadOnlyRecordset(rows, kListStatement,
                                               CDbConnection::ReadCursor::kStatic)) {
        NoteTableFailure(m_connection->LastResult(), "the listing of t_emails");
        return static_cast<int32_t>(ids.size());
      }
      complete = true;
      // The copy's count, exact for a static cursor, sizes the lists only: the
      // listing is the rows walked.
      const int32_t count = rows.GetRecordCount();
      if (count > 0) {
        ids.reserve(ids.size() + static_cast<size_t>(count));
        m_listing.reserve(static_cast<size_t>(count));
      }
      std::string uidl;
      for (uint32_t row = 0; !rows.IsEOF(); ++row) {
        ++m_listedRowCount;
        CScopedVariant value;
        int32_t id = 0;
        const bool fetched = rows.GetFieldValue(value.Get(), 0);
        if (fetched && ExactInt32(value.Get(), &id)) {
          ids.push_back(id);
          m_listing.push_back(ListedRow{id, row});
          // A UIDL that cannot be read leaves the UIDL listing incomplete,
          // not the listing of ids.
          if (!ReadUidl(rows, 1, &uidl)) {
            everyUidlRead = false;
            uidl.clear();
          }
          m_listedUidls.Append(uidl);
        } else {
          complete = false;  // this row's message cannot be read
          NoteUnreadableListedId(row, fetched, rows.LastResult(), value.Get());
        }
        if (!rows.MoveNext()) {
          complete = false;
          NoteTableFailure(rows.LastResult(),
                           ("the listing of t_emails past row " + std::to_string(row + 1)).c_str());
          break;
        }
      }
    }
    // The table's own count, a second route to its number of rows: a listing
    // that walked fewer rows (or more) than it holds is no complete listing.
    std::string uncounted;
    m_countedRowCount = CountTableRows(&uncounted);
    if (m_countedRowCount != m_listedRowCount) {
      complete = false;
      NoteProblem(MakeProblem(OutcomeReason::kRowCountDisagrees,
                              m_countedRowCount == kRowsNotCounted
                                  ? uncounted
                                  : "listed " + std::to_string(m_listedRowCount) +
                                        " rows, the table counts " +
                                        std::to_string(m_countedRowCount)));
    }

    m_uidlsListed = true;
    m_uidlsComplete = complete && everyUidlRead;
    if (complete) m_lastOutcome = MailStoreOutcome::kDone;
  } catch (const std::bad_alloc&) {
    ForgetListing();
    m_lastOutcome = MailStoreOutcome::kFailed;
    NoteProblem(MakeProblem(OutcomeReason::kOutOfMemory, "listing t_emails"));
  } catch (...) {
    ForgetListing();
    m_lastOutcome = MailStoreOutcome::kFailed;
    NoteProblem(MakeProblem(OutcomeReason::kNoMessageTable, "the listing of t_emails failed"));
  }
  return static_cast<int32_t>(ids.size());
}

void CJetMailStore::NoteUnreadableListedId(size_t row, bool fetched, HRESULT result,
                                           const VARIANT* value) {
  if (m_firstProblem.reason != OutcomeReason::kNone) return;
  OutcomeProblem problem =
      fetched
          ? MakeProblem(OutcomeReason::kRowUnreadable,
                        V_VT(value) == VT_NULL ? "the id is NULL" : WhyRefused(kColumns[0], value),
                        kColumns[0].name)
          : FetchFailure(result, 0);
  problem.detail = "row " + std::to_string(row + 1) + " of the listing: " + problem.detail;
  NoteProblem(std::move(problem));
}

int64_t CJetMailStore::CountTableRows(std::string* why) {
  CAdoRecordset result;
  // One row of one value.
  if (!m_connection->OpenReadOnlyRecordset(result, kCountStatement,
                                           CDbConnection::ReadCursor::kStatic)) {
    *why = "the row count could not be run (" + HresultText(m_connection->LastResult()) + ")";
    return kRowsNotCounted;
  }
  *why = "the row count could not be read as a whole number";
  if (result.IsEOF()) return kRowsNotCounted;
  CScopedVariant value;
  int32_t counted = 0;
  if (!result.GetFieldValue(value.Get(), 0) || !ExactInt32(value.Get(), &counted) || counted < 0) {
    return kRowsNotCounted;
  }
  if (!result.MoveNext() || !result.IsEOF()) return kRowsNotCounted;  // not one row
  return counted;
}

void CJetMailStore::IndexPositions() {
  if (m_positionsIndexed) return;
  std::vector<uint32_t> positions;
  positions.reserve(m_listing.size());
  for (size_t position = 0; position < m_listing.size(); ++position) {
    positions.push_back(static_cast<uint32_t>(position));
  }
  std::sort(positions.begin(), positions.end(), [this](uint32_t a, uint32_t b) {
    return m_listing[a].id != m_listing[b].id ? m_listing[a].id < m_listing[b].id : a < b;
  });
  m_positionsById.swap(positions);
  m_positionsIndexed = true;
}

bool CJetMailStore::ClaimPosition(int32_t id, size_t* position) {
  // A caller that follows the listing finds its id at the next position, or
  // a few past it when it skipped some: for it no index is made.
  const size_t nearbyEnd = std::min(m_listing.size(), m_nextPosition + kNearbyPositions);
  for (size_t listed = m_nextPosition; listed < nearbyEnd; ++listed) {
    if (m_listing[listed].id == id) {
      *position = listed;
      return true;
    }
  }
  if (nearbyEnd == m_listing.size()) return false;
  IndexPositions();
  // The first listing position of `id` from m_nextPosition on.
  const auto next = std::lower_bound(
      m_positionsById.begin(), m_positionsById.end(), std::make_pair(id, m_nextPosition),
      [this](uint32_t listed, const std::pair<int32_t, size_t>& wanted) {
        const int32_t listedId = m_listing[listed].id;
        return listedId != wanted.first ? listedId < wanted.first : listed < wanted.second;
      });
  if (next == m_positionsById.end() || m_listing[*next].id != id) return false;
  *position = *next;
  return true;
}

bool CJetMailStore::ListedMoreThanOnce(int32_t id) {
  IndexPositions();
  const auto first = std::lower_bound(
      m_positionsById.begin(), m_positionsById.end(), id,
      [this](uint32_t listed, int32_t wanted) { return m_listing[listed].id < wanted; });
  return first != m_positionsById.end() && m_listing[*first].id == id &&
         first + 1 != m_positionsById.end() && m_listing[*(first + 1)].id == id;
}

CJetMailStore::ScanRead CJetMailStore::ReadFromScan(size_t position, int32_t id,
                                                    CJetFetchedMail& fetched) {
  const size_t row = m_listing[position].row;
  if (!m_scanUsable || row < m_scanRow) return ScanRead::kOutOfStep;
  if (!m_scan) {
    std::unique_ptr<CAdoRecordset> scan(new CAdoRecordset);
    // One pass in the listing's order: forward only, and read only.
    if (!m_connection->OpenReadOnlyRecordset(*scan, kScanStatement,
                                             CDbConnection::ReadCursor::kForwardOnly) ||
        !BindColumns(*scan)) {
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

bool CJetMailStore::ReadByQuery(int32_t id, CJetFetchedMail& fetched, OutcomeProblem* problem) {
  char statement[64];
  std::snprintf(statement, sizeof(statement), "SELECT * FROM t_emails WHERE f_id=%d",
                static_cast<int>(id));
  const auto failed = [problem](HRESULT result) {
    if (CodeOf(result) == kDocfileCorrupt) {
      *problem =
          MakeProblem(OutcomeReason::kLegacyDamaged,
                      "the query for the row meets a damaged page (" + HresultText(result) + ")");
    } else {
      *problem = MakeProblem(OutcomeReason::kRowUnreadable,
                             "the query for the row failed (" + HresultText(result) + ")");
    }
    return false;
  };
  // A static copy: the rows found are told apart, then read, without the
  // query running again.
  CAdoRecordset row;
  if (!m_connection->OpenReadOnlyRecordset(row, statement, CDbConnection::ReadCursor::kStatic)) {
    return failed(m_connection->LastResult());
  }
  if (row.IsEOF()) {
    *problem = MakeProblem(OutcomeReason::kRowUnreadable, "row not found");
    return false;
  }
  if (!row.MoveNext()) return failed(row.LastResult());
  if (!row.IsEOF()) {
    // More than one row: which one the call means cannot be told.
    *problem = MakeProblem(OutcomeReason::kRowUnreadable, "the id is in more than one row");
    return false;
  }
  if (!row.MoveFirst()) {
    *problem = MakeProblem(OutcomeReason::kRowUnreadable,
                           "the row cannot be reached (" + HresultText(row.LastResult()) + ")");
    return false;
  }
  if (!BindColumns(row)) {
    *problem = MakeProblem(OutcomeReason::kOutOfMemory, "reading a row");
    return false;
  }
  int32_t foundId = 0;
  if (fetched.FetchId(row, &foundId) && fetched.FetchRest(row)) return true;
  *problem = fetched.Problem();
  return false;
}

std::unique_ptr<CFetchedMail> CJetMailStore::FetchMail(int32_t id) {
  if (m_lastReadProblem.reason != OutcomeReason::kNone) m_lastReadProblem = OutcomeProblem();
  if (m_connection == nullptr) {
    return ReadFailed(MakeProblem(OutcomeReason::kLegacyUnopenable, "no database connection"));
  }
  try {
    std::unique_ptr<CJetFetchedMail> fetched(new CJetFetchedMail);
    size_t position = 0;
    if (ClaimPosition(id, &position)) {
      m_nextPosition = position + 1;
      switch (ReadFromScan(position, id, *fetched)) {
        case ScanRead::kRead:
          return fetched;
        case ScanRead::kFailed:
          return ReadFailed(fetched->Problem());
        case ScanRead::kOutOfStep:
          // Whatever the failed attempt fetched is dropped.
          fetched.reset(new CJetFetchedMail);
          break;
      }
    }
    // Only the scan tells the rows of one id apart.
    if (ListedMoreThanOnce(id)) {
      return ReadFailed(MakeProblem(OutcomeReason::kRowUnreadable,
                                    "id listed more than once, its row read already"));
    }
    OutcomeProblem problem;
    if (!ReadByQuery(id, *fetched, &problem)) return ReadFailed(std::move(problem));
    return fetched;
  } catch (const std::bad_alloc&) {
    return ReadFailed(MakeProblem(OutcomeReason::kOutOfMemory, "reading a row"));
  } catch (...) {
    return ReadFailed(MakeProblem(OutcomeReason::kRowUnreadable, "the read failed"));
  }
}

bool CJetMailStore::ReadMail(int32_t id, MailRecord& record) {
  try {
    const std::unique_ptr<CFetchedMail> fetched = FetchMail(id);
    if (!fetched) return false;
    // Filled apart and stored whole, so that a failed read leaves the record
    // as it was; a NULL column keeps the member's previous value.
    MailRecord filled = record;
    if (!fetched->Finish(filled)) {
      m_lastReadProblem = fetched->FinishProblem();
      return false;
    }
    record = std::move(filled);
    return true;
  } catch (const std::bad_alloc&) {
    m_lastReadProblem = MakeProblem(OutcomeReason::kOutOfMemory, "reading a row");
    return false;
  } catch (...) {
    m_lastReadProblem = MakeProblem(OutcomeReason::kRowUnreadable, "the read failed");
    return false;
  }
}

bool CJetMailStore::GetMailUidls(std::vector<MailUidl>& uidls) {
  if (m_connection == nullptr) return false;
  try {
    if (m_uidlsListed) {
      // Made by the last GetMailIds: handed over, once.
      m_uidlsListed = false;
      uidls.reserve(uidls.size() + m_listing.size());
      for (size_t position = 0; position < m_listing.size(); ++position) {
        uidls.push_back(MailUidl{m_listing[position].id, std::string(m_listedUidls.At(position))});
      }
      m_listedUidls.Release();
      return m_uidlsComplete;
    }
    CAdoRecordset rows;
    if (!m_connection->OpenReadOnlyRecordset(rows, kListStatement,
                                             CDbConnection::ReadCursor::kStatic)) {
      return false;
    }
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

bool CJetMailStore::ListUidlsInLine(const std::vector<int32_t>& ids, CUidlList& uidls) {
  if (m_connection == nullptr) return false;
  try {
    bool inLine = m_uidlsListed && ids.size() == m_listing.size();
    for (size_t position = 0; inLine && position < ids.size(); ++position) {
      inLine = ids[position] == m_listing[position].id;
    }
    if (!inLine) return CMailStore::ListUidlsInLine(ids, uidls);
    // Made by the last GetMailIds: handed over, once.
    m_uidlsListed = false;
    if (uidls.Size() == 0) {
      uidls = std::move(m_listedUidls);
    } else {
      for (size_t position = 0; position < m_listedUidls.Size(); ++position) {
        uidls.Append(m_listedUidls.At(position));
      }
      m_listedUidls.Release();
    }
    return m_uidlsComplete;
  } catch (...) {
    return false;
  }
}

bool CJetMailStore::WriteMail(const MailRecord&) {
  m_lastOutcome = MailStoreOutcome::kFailed;
  return false;
}

MailStoreOutcome CJetMailStore::LastOutcome() const { return m_lastOutcome; }
