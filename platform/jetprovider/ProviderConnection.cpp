/*
 * Implements the connection object around one shared DatabaseSession, whose presence in m_session
 * is what "open" means. Open parses the connection string, takes the share lock, opens the file
 * and only then fills the members; Execute and OpenSchema turn a QueryResult into an open
 * recordset. Close gives up the connection's reference and may pass it to a process-wide pool,
 * which delays the closing of the file. The pool is tended only when some connection opens or
 * closes, and Open builds a new session each time instead of taking one from it.
 */
#include "platform/jetprovider/ProviderConnection.h"

#include <chrono>
#include <climits>
#include <mutex>
#include <new>

#include "platform/jet/JetDatabase.h"
#include "platform/jetprovider/Ansi.h"
#include "platform/jetprovider/BstrText.h"
#include "platform/jetprovider/ConnectionString.h"
#include "platform/jetprovider/Errors.h"
#include "platform/jetprovider/Guarded.h"
#include "platform/jetprovider/Names.h"
#include "platform/jetprovider/ProviderRecordset.h"
#include "platform/jetprovider/Query.h"

namespace jetprovider {

namespace {

constexpr char16_t kProviderName[] = u"Microsoft.Jet.OLEDB.4.0";
constexpr char16_t kProviderKey[] = u"Provider";
constexpr char16_t kDataSourceKey[] = u"Data Source";
constexpr char16_t kPasswordKey[] = u"Jet OLEDB:Database Password";
constexpr char16_t kServicesKey[] = u"OLE DB Services";
constexpr long kResourcePooling = 1;  // DBPROPVAL_OS_RESOURCEPOOLING

// The parts of a ConnectModeEnum value.
constexpr long kModeAccessBits = adModeReadWrite;
constexpr long kModeSharingBits = adModeShareDenyRead | adModeShareDenyWrite | adModeShareDenyNone;

// Accepts any access bits, with or without adModeRecursive, but only one sharing choice. Deny-read
// and deny-write together are adModeShareExclusive and pass; adModeShareDenyNone joined with
// either of them matches no case and is refused.
bool IsConnectMode(long mode) {
  if ((mode & ~(kModeAccessBits | kModeSharingBits | adModeRecursive)) != 0) return false;
  const long sharing = mode & kModeSharingBits;
  return sharing == 0 || sharing == adModeShareDenyRead || sharing == adModeShareDenyWrite ||
         sharing == adModeShareExclusive || sharing == adModeShareDenyNone;
}

// The lock Open takes for `mode` on the file at `path`: none (S_OK, *lock
// null), a read lock for adModeShareDenyWrite, or the failure of Open.
HRESULT TakeShareLock(ConnectModeEnum mode, const std::string& path,
                      std::unique_ptr<ShareLock>* lock) {
  // Cleared first, so that the caller holds no lock after any outcome but kTaken.
  lock->reset();
  const long sharing = mode & kModeSharingBits;
  if (sharing == adModeShareDenyRead || sharing == adModeShareExclusive) {
    return AdoErrorResult(adErrFeatureNotAvailable);
  }
  if (sharing != adModeShareDenyWrite) return S_OK;
  switch (ShareLock::TakeForReading(path, lock)) {
    case ShareLock::Outcome::kTaken:
      return S_OK;
    case ShareLock::Outcome::kInUse:
      return kResultFileInUse;
    case ShareLock::Outcome::kNoFile:
      return kResultFileNotFound;
    case ShareLock::Outcome::kFailed:
      // Leaves the switch for the E_FAIL below, which also covers an outcome that is not listed.
      break;
  }
  return E_FAIL;
}

// The integer value of a property, in decimal with an optional sign; false
// for anything else.
bool ParseInteger(const std::u16string& text, long* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= text.size()) return false;
  long number = 0;
  for (; i < text.size() && text[i] != u' '; ++i) {
    // The bound is tested before the multiplication: the largest number let through is 100000000,
    // which with one more digit gives at most 1000000009 and still fits a 32-bit long.
    if (text[i] < u'0' || text[i] > u'9' || number > 100000000L) return false;
    number = number * 10 + (text[i] - u'0');
  }
  // After the digits only spaces may follow, so " -2 " gives -2 and "1 2" is refused.
  for (; i < text.size(); ++i) {
    if (text[i] != u' ') return false;
  }
  *value = negative ? -number : number;
  return true;
}

// The sessions of closed pooled connections, each until it expires.
struct PooledSession {
  std::shared_ptr<DatabaseSession> session;
  // On the steady clock, so that setting the system time neither shortens nor prolongs the stay.
  std::chrono::steady_clock::time_point expires;
};

// Never destroyed: a pooled database lives to the end of the process at
// most, and is not closed while the process exits.
std::mutex& PoolLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// To be used only while PoolLock() is held.
std::vector<PooledSession>& Pool() {
  static auto* pool = new std::vector<PooledSession>;
  return *pool;
}

// Lets go of the expired sessions of the pool, and keeps `session`, when
// given, for ProviderConnection::kPoolSeconds.
void TendPool(std::shared_ptr<DatabaseSession> session) {
  // No timer runs: an expired session stays in the pool until the next call, which may come long
  // after its time is up.
  const auto now = std::chrono::steady_clock::now();
  std::vector<PooledSession> expired;
  {
    std::lock_guard<std::mutex> lock(PoolLock());
    std::vector<PooledSession>& pool = Pool();
    for (size_t i = 0; i < pool.size();) {
      if (pool[i].expires <= now) {
        expired.push_back(std::move(pool[i]));
        // The erase moves the next entry to index i, so i advances only when an entry is kept.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (session != nullptr) {
      pool.push_back(
          {std::move(session), now + std::chrono::seconds(ProviderConnection::kPoolSeconds)});
    }
  }
  // `expired` closes its databases outside the lock.
}

// The TABLES schema rowset of `tables`: every user table as a row of type
// "TABLE", in catalog order; the columns other than name and type are NULL.
std::unique_ptr<QueryResult> TablesRowset(const std::vector<std::u16string>& tables) {
  using Type = jet::ColumnType;
  static const struct {
    const char16_t* name;
    Type type;
  } kColumns[] = {
      {u"TABLE_CATALOG", Type::kText},     {u"TABLE_SCHEMA", Type::kText},
      {u"TABLE_NAME", Type::kText},        {u"TABLE_TYPE", Type::kText},
      {u"TABLE_GUID", Type::kGuid},        {u"DESCRIPTION", Type::kMemo},
      {u"TABLE_PROPID", Type::kInt32},     {u"DATE_CREATED", Type::kDateTime},
      {u"DATE_MODIFIED", Type::kDateTime},
  };
  // Positions in kColumns, counted from 0; they must change along with its order.
  constexpr size_t kNameColumn = 2, kTypeColumn = 3;
  std::vector<jet::Column> columns;
  for (const auto& column : kColumns) {
    jet::Column added;
    added.name = column.name;
    added.type = static_cast<uint8_t>(column.type);
    columns.push_back(std::move(added));
  }
  std::vector<std::vector<jet::Value>> rows;
  for (const std::u16string& table : tables) {
    // One default Value for each column; only the name and the type are filled in below.
    std::vector<jet::Value> row(columns.size());
    row[kNameColumn].kind = jet::Value::Kind::kText;
    row[kNameColumn].text = table;
    row[kTypeColumn].kind = jet::Value::Kind::kText;
    row[kTypeColumn].text = u"TABLE";
    rows.push_back(std::move(row));
  }
  return QueryResult::Held(std::move(columns), std::move(rows));
}

// The cursor of a recordset the connection hands back: read-only,
// forward-only on the server (what a recordset opened with the defaults
// gets), static with adUseClient.
GivenCursor ExecuteCursor(CursorLocationEnum location) {
  return CursorGiven(location, adOpenForwardOnly, adLockReadOnly);
}

// COM passes an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND; an empty VARIANT
// is taken to mean the same.
bool IsMissing(const VARIANT& value) {
  return value.vt == VT_EMPTY || (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND);
}

}  // namespace

HRESULT ProviderConnection::Create(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ProviderConnection* connection = new (std::nothrow) ProviderConnection();
  if (connection == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = connection->QueryInterface(iid, object);
  // A new object starts with one reference and QueryInterface adds the caller's. This gives up the
  // first, which leaves the caller as sole owner, or deletes the object when `iid` is not
  // supported.
  connection->Release();
  return result;
}

ProviderConnection* ProviderConnection::From(IUnknown* object) {
  if (object == nullptr) return nullptr;
  void* found = nullptr;
  if (FAILED(object->QueryInterface(IID_JetProviderConnection, &found)) || found == nullptr) {
    return nullptr;
  }
  // QueryInterface stored a _Connection pointer in the void*, so the cast must go back through
  // that type; with two base classes a direct cast could give a wrong address.
  return static_cast<ProviderConnection*>(static_cast<_Connection*>(found));
}

HRESULT ProviderConnection::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown is answered with the same base pointer every time, as COM requires for comparing the
  // identity of objects.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__Connection ||
      iid == IID_JetProviderConnection) {
    *object = static_cast<_Connection*>(this);
  } else if (iid == IID_IJetTableCatalog) {
    *object = static_cast<IJetTableCatalog*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One count serves both interfaces, so either pointer may be released through its own Release.
  AddRef();
  return S_OK;
}

ULONG ProviderConnection::AddRef() { return ++m_references; }

ULONG ProviderConnection::Release() {
  // Kept in a local because m_references is gone once the object has deleted itself.
  const ULONG remaining = --m_references;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT ProviderConnection::get_State(LONG* plObjState) {
  if (plObjState == nullptr) return E_POINTER;
  *plObjState = m_session != nullptr ? adStateOpen : adStateClosed;
  return S_OK;
}

HRESULT ProviderConnection::Cancel() { return S_OK; }

HRESULT ProviderConnection::Close() {
  if (m_session == nullptr) return AdoErrorResult(adErrObjectClosed);
  // The members are emptied before the pool is touched, so the connection counts as closed even if
  // adding to the pool runs out of memory.
  std::shared_ptr<DatabaseSession> session = std::move(m_session);
  m_session.reset();
  m_tableNames.clear();
  return Guarded([&]() -> HRESULT {
    // Without pooling the local reference ends with this method, and the database closes then
    // unless a recordset shares it. The call is still made, to let go of expired sessions.
    TendPool(m_pooled ? std::move(session) : nullptr);
    return S_OK;
  });
}

HRESULT ProviderConnection::get_CursorLocation(CursorLocationEnum* plCursorLoc) {
  if (plCursorLoc == nullptr) return E_POINTER;
  *plCursorLoc = m_location;
  return S_OK;
}

HRESULT ProviderConnection::put_CursorLocation(CursorLocationEnum lCursorLoc) {
  // Affects recordsets made from now on, since Execute and OpenSchema read m_location when they
  // create one.
  if (lCursorLoc != adUseServer && lCursorLoc != adUseClient) {
    return AdoErrorResult(adErrInvalidArgument);
  }
  m_location = lCursorLoc;
  return S_OK;
}

HRESULT ProviderConnection::Execute(BSTR CommandText, VARIANT* RecordsAffected, LONG Options,
                                    _Recordset** ppiRset) {
  (void)Options;
  return Guarded([&]() -> HRESULT {
    if (ppiRset == nullptr) return E_POINTER;
    if (m_session == nullptr) return AdoErrorResult(adErrObjectClosed);
    std::unique_ptr<QueryResult> result;
    HRESULT status = QueryResult::Run(m_session, BstrView(CommandText), &result);
    if (FAILED(status)) return status;
    _Recordset* recordset = nullptr;
    const GivenCursor given = ExecuteCursor(m_location);
    status = ProviderRecordset::CreateOpen(std::move(result), given.type, given.lock, &recordset);
    if (FAILED(status)) return status;
    // Filled in only after the recordset exists, so a failed Execute leaves both output arguments
    // untouched.
    if (RecordsAffected != nullptr) {
      VariantInit(RecordsAffected);
      RecordsAffected->vt = VT_I4;
      RecordsAffected->lVal = -1;  // what ADO reports for a statement that returns rows
    }
    *ppiRset = recordset;
    return S_OK;
  });
}

HRESULT ProviderConnection::Open(BSTR ConnectionString, BSTR UserID, BSTR Password, LONG Options) {
  (void)UserID;
  (void)Password;
  (void)Options;
  // OpenDatabase returns failures as HRESULTs but may also throw, for example on a failed
  // allocation; Guarded turns that into a result as well.
  return Guarded([&]() { return OpenDatabase(ConnectionString); });
}

HRESULT ProviderConnection::OpenDatabase(BSTR connectionString) {
  if (m_session != nullptr) return AdoErrorResult(adErrObjectOpen);
  ConnectionProperties properties;
  if (!ConnectionProperties::Parse(BstrView(connectionString), &properties)) return E_FAIL;
  const std::u16string* provider = properties.Find(kProviderKey);
  if (provider == nullptr || !EqualNoCase(*provider, kProviderName)) {
    return AdoErrorResult(adErrProviderNotFound);
  }
  const std::u16string* source = properties.Find(kDataSourceKey);
  std::string path;
  if (source == nullptr || !EncodeFileSystemPath(*source, &path)) return kResultFileNotFound;

  jet::OpenOptions options;
  if (const std::u16string* password = properties.Find(kPasswordKey)) options.password = *password;
  // -1 has every bit set, so pooling is on when the property is absent. Of the given values, -2
  // and 0 clear the lowest bit and turn it off, while 1 turns it on.
  long services = -1;
  if (const std::u16string* text = properties.Find(kServicesKey)) {
    if (!ParseInteger(*text, &services)) return E_FAIL;
  }
  // Done before the new lock is taken, so that expired sessions no longer hold on to their files,
  // even if this Open fails later.
  TendPool(nullptr);
  options.decode_ansi = DecodeAnsi;

  // The lock comes first: nothing of the file is read while a writer holds it.
  std::unique_ptr<ShareLock> shareLock;
  const HRESULT locked = TakeShareLock(m_mode, path, &shareLock);
  if (FAILED(locked)) return locked;

  jet::Error error = jet::Error::kOk;
  std::unique_ptr<jet::PageSource> file = jet::OpenFileSource(path, &error);
  // A null file with kOk is reported as not found; passing kOk on would return S_OK with no
  // database open.
  if (file == nullptr) return ResultOf(error == jet::Error::kOk ? jet::Error::kNotFound : error);
  std::shared_ptr<DatabaseSession> session;
  error = DatabaseSession::Open(std::move(file), options, &session);
  if (error != jet::Error::kOk) return ResultOf(error);
  session->HoldFile(std::make_unique<CFileHold>(path));
  // The session now owns the lock, which lasts as long as the connection, the pool or a recordset
  // keeps the session. Until this point the local owns it, so every earlier failure releases it.
  session->KeepShareLock(std::move(shareLock));
  // The names are fetched before any member changes: if this throws, the connection is still
  // closed and can be opened again. They are a snapshot that OpenSchema and the table catalog use
  // until Close.
  std::vector<std::u16string> names = session->TableNames();
  m_tableNames.swap(names);
  m_session = std::move(session);
  m_pooled = (services & kResourcePooling) != 0;
  return S_OK;
}

HRESULT ProviderConnection::get_Mode(ConnectModeEnum* plMode) {
  if (plMode == nullptr) return E_POINTER;
  *plMode = m_mode;
  return S_OK;
}

HRESULT ProviderConnection::put_Mode(ConnectModeEnum lMode) {
  // Open reads the mode once, to choose the lock, so a change while open could have no effect.
  if (m_session != nullptr) return AdoErrorResult(adErrObjectOpen);
  if (!IsConnectMode(lMode)) return AdoErrorResult(adErrInvalidArgument);
  m_mode = lMode;
  return S_OK;
}

HRESULT ProviderConnection::OpenSchema(SchemaEnum Schema, VARIANT Restrictions, VARIANT SchemaID,
                                       _Recordset** pprset) {
  (void)SchemaID;
  return Guarded([&]() -> HRESULT {
    if (pprset == nullptr) return E_POINTER;
    if (m_session == nullptr) return AdoErrorResult(adErrObjectClosed);
    // Refused instead of ignored, since a caller that gave restrictions would otherwise take the
    // full list for a filtered one.
    if (Schema != adSchemaTables || !IsMissing(Restrictions)) {
      return AdoErrorResult(adErrFeatureNotAvailable);
    }
    std::unique_ptr<QueryResult> result = TablesRowset(m_tableNames);
    if (result == nullptr) return E_OUTOFMEMORY;
    const GivenCursor given = ExecuteCursor(m_location);
    return ProviderRecordset::CreateOpen(std::move(result), given.type, given.lock, pprset);
  });
}

HRESULT ProviderConnection::GetTableCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  if (m_session == nullptr) return AdoErrorResult(adErrObjectClosed);
  *count = m_tableNames.size() > static_cast<size_t>(INT32_MAX)
               ? INT32_MAX
               : static_cast<LONG>(m_tableNames.size());
  return S_OK;
}

HRESULT ProviderConnection::GetTableName(LONG index, BSTR* name) {
  if (name == nullptr) return E_POINTER;
  if (m_session == nullptr) return AdoErrorResult(adErrObjectClosed);
  // Valid indexes run from 0 to one less than the count: with three tables, 2 is the last and 3
  // fails. The sign is tested before the cast to the unsigned size_t.
  if (index < 0 || static_cast<size_t>(index) >= m_tableNames.size()) {
    return AdoErrorResult(adErrItemNotFound);
  }
  // Allocated before *name is written, so a failure leaves the caller's pointer as it was. On
  // success the caller owns the string and frees it with SysFreeString.
  BSTR copy = NewBstr(m_tableNames[static_cast<size_t>(index)]);
  if (copy == nullptr) return E_OUTOFMEMORY;
  *name = copy;
  return S_OK;
}

}  // namespace jetprovider
