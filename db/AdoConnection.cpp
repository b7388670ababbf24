#include "db/AdoConnection.h"

#include <cstdint>
#include <new>
#include <string>

#include "db/AdoRecordset.h"
#include "db/Bstr.h"
#include "db/ComResult.h"
#include "db/JetConnectionString.h"
#include "db/ScopedVariant.h"
#include "support/TextEncoding.h"

namespace {

// In-process server, in-process handler and local server.
constexpr DWORD kClassContext = 7;

// The permissions the connection opens the database with.
constexpr ConnectModeEnum kReadDenyingWriters =
    static_cast<ConnectModeEnum>(adModeRead | adModeShareDenyWrite);

// What ADO answers for an operation on a closed object (adErrObjectClosed).
const HRESULT kResultObjectClosed = static_cast<HRESULT>(0x800A0E78u);

// Holds a connection's lock for one scope, through its virtual Lock/Unlock.
class CConnectionLock {
 public:
  explicit CConnectionLock(CDbConnection& connection) : m_connection(connection) {
    m_connection.Lock();
  }
  ~CConnectionLock() { m_connection.Unlock(); }
  CConnectionLock(const CConnectionLock&) = delete;
  CConnectionLock& operator=(const CConnectionLock&) = delete;

 private:
  CDbConnection& m_connection;
};

// True when the statement's first six characters are "SELECT" in any case.
bool StartsWithSelect(const char* statement) {
  static const char kSelect[] = "SELECT";
  if (statement == nullptr) return false;
  for (int i = 0; i < 6; ++i) {
    char c = statement[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kSelect[i]) return false;  // also stops at the terminator
  }
  return true;
}

// The number ADO reported in RecordsAffected; 0 when it holds no integer.
int32_t RecordsAffectedOf(VARIANT* affected) {
  switch (V_VT(affected)) {
    case VT_I4:
      return V_I4(affected);
    case VT_I2:
      return V_I2(affected);
    default:
      return 0;
  }
}

// Counts the rows from the first to the end, leaving the cursor at the end.
// False when a step fails before the end is reached, with the step's HRESULT
// in *failure.
bool CountRows(CAdoRecordset& rows, int32_t* count, HRESULT* failure) {
  rows.MoveFirst();  // fails on an empty result, which the walk then ends at once
  int32_t counted = 0;
  while (!rows.IsEOF()) {
    if (counted == INT32_MAX) {
      *failure = E_FAIL;
      return false;
    }
    if (!rows.MoveNext()) {
      *failure = rows.LastResult();
      return false;
    }
    ++counted;
  }
  *count = counted;
  return true;
}

}  // namespace

CAdoConnection::CAdoConnection() { m_leaveApartment = SUCCEEDED(CoInitialize(nullptr)); }

CAdoConnection::~CAdoConnection() {
  if (m_connection) m_connection.Release();
  if (m_leaveApartment) CoUninitialize();
}

bool CAdoConnection::Open(const char* dataSource, const char* password) {
  m_lastResult = S_OK;
  try {
    if (IsOpen()) Close();

    HRESULT created = E_FAIL;
    {
      CConnectionLock lock(*this);
      created = m_connection.CreateInstance("ADODB.Connection", nullptr, kClassContext);
    }
    if (FAILED(created)) {
      m_lastResult = created;
      CConnectionLock lock(*this);
      if (m_connection) m_connection.Release();
      return false;
    }

    // The path goes to ADO in UTF-16 whatever the ANSI code page can spell.
    WideString source;
    WideString secret;
    WideString text;
    if (!Utf8ToWideExactly(dataSource != nullptr ? dataSource : "", &source) ||
        !AnsiToWide(password, &secret) || !BuildJetConnectionString(source, secret, &text)) {
      m_lastResult = E_INVALIDARG;
      return false;
    }

    CConnectionLock lock(*this);
    CBstr connectionString;
    CBstr userId;
    CBstr userPassword;
    CheckResult(connectionString.FromWide(text.data(), text.size()));
    CheckResult(userId.MakeEmpty());
    CheckResult(userPassword.MakeEmpty());
    // A client cursor takes each result whole, so Execute's row count and
    // the MoveFirst after it walk what is held instead of running the
    // statement again, as the provider's forward-only cursor would.
    CheckResult(m_connection->put_CursorLocation(adUseClient));
    // Read only, and no other program may write the file while it is open:
    // what is read stays what is migrated.
    CheckResult(m_connection->put_Mode(kReadDenyingWriters));
    CheckResult(m_connection->Open(connectionString.Get(), userId.Get(), userPassword.Get(), 0));
    return true;
  } catch (const _com_error& error) {
    m_lastResult = error.Error();
    return false;
  } catch (const std::bad_alloc&) {
    m_lastResult = E_OUTOFMEMORY;
    return false;
  } catch (...) {
    m_lastResult = E_FAIL;
    return false;
  }
}

void CAdoConnection::Close() {
  CConnectionLock lock(*this);
  try {
    if (IsOpen()) {
      LONG state = adStateClosed;
      CheckResult(m_connection->get_State(&state));
      if (state > adStateOpen) CheckResult(m_connection->Cancel());
      CheckResult(m_connection->Close());
    }
  } catch (...) {
    // The steps after the failing call are skipped.
  }
}

bool CAdoConnection::IsOpen() {
  CConnectionLock lock(*this);
  if (!m_connection) return false;
  LONG state = adStateClosed;
  if (FAILED(m_connection->get_State(&state))) return false;
  return state >= adStateOpen;
}

int32_t CAdoConnection::Execute(const char* statement, CAdoRecordset* recipient) {
  m_lastResult = S_OK;
  try {
    CAdoRecordset working;
    CScopedVariant affected;
    if (!IsOpen()) {
      m_lastResult = kResultObjectClosed;
      return 0;
    }
    {
      CConnectionLock lock(*this);
      CBstr text;
      CheckResult(text.FromAnsi(statement));
      _RecordsetPtr result;
      CheckResult(m_connection->Execute(text.Get(), affected.Get(), adCmdText, &result));
      working.Attach(result);
    }

    int32_t count = RecordsAffectedOf(affected.Get());
    HRESULT failure = S_OK;
    if (StartsWithSelect(statement) && !CountRows(working, &count, &failure)) {
      m_lastResult = failure;
      return 0;
    }

    if (recipient != nullptr) {
      recipient->Attach(working.Get());
      working.Detach();
    }
    return count;
  } catch (const _com_error& error) {
    m_lastResult = error.Error();
    return 0;
  } catch (const std::bad_alloc&) {
    m_lastResult = E_OUTOFMEMORY;
    return 0;
  } catch (...) {
    m_lastResult = E_FAIL;
    return 0;
  }
}

bool CAdoConnection::OpenRecordset(CAdoRecordset& recipient, const char* statement) {
  // On the server, whatever the connection's location: the rows are fetched
  // as they are visited, not all at once.
  return OpenWithCursor(recipient, statement, adUseServer, adOpenDynamic, adLockOptimistic);
}

bool CAdoConnection::OpenReadOnlyRecordset(CAdoRecordset& recipient, const char* statement,
                                           ReadCursor cursor) {
  // A client cursor supports only a static cursor; a forward-only one is the
  // provider's own, on the server.
  if (cursor == ReadCursor::kStatic) {
    return OpenWithCursor(recipient, statement, adUseClient, adOpenStatic, adLockReadOnly);
  }
  return OpenWithCursor(recipient, statement, adUseServer, adOpenForwardOnly, adLockReadOnly);
}

bool CAdoConnection::OpenWithCursor(CAdoRecordset& recipient, const char* statement,
                                    CursorLocationEnum location, CursorTypeEnum type,
                                    LockTypeEnum locking) {
  m_lastResult = S_OK;
  try {
    _RecordsetPtr recordset;
    const HRESULT created = recordset.CreateInstance("ADODB.Recordset", nullptr, kClassContext);
    if (FAILED(created)) {
      m_lastResult = created;
      return false;
    }

    bool opened = false;
    {
      CConnectionLock lock(*this);
      CScopedVariant source;
      CScopedVariant activeConnection;
      try {
        CBstr text;
        CheckResult(text.FromAnsi(statement));
        V_VT(source.Get()) = VT_BSTR;
        V_BSTR(source.Get()) = text.Detach();
        if (!m_connection) _com_issue_error(E_POINTER);
        V_VT(activeConnection.Get()) = VT_DISPATCH;
        V_DISPATCH(activeConnection.Get()) = m_connection.GetInterfacePtr();
        m_connection->AddRef();
        CheckResult(recordset->put_CursorLocation(location));
        CheckResult(
            recordset->Open(*source.Get(), *activeConnection.Get(), type, locking, adCmdText));
        opened = true;
      } catch (const _com_error& error) {
        m_lastResult = error.Error();  // and `opened` stays false
      }
      source.Clear();
      activeConnection.Clear();
    }
    if (!opened) return false;

    recipient.Attach(recordset);
    return true;
  } catch (const std::bad_alloc&) {
    m_lastResult = E_OUTOFMEMORY;
    return false;
  } catch (...) {
    m_lastResult = E_FAIL;
    return false;
  }
}

void CAdoConnection::Lock() { m_lock.Enter(); }

void CAdoConnection::Unlock() { m_lock.Leave(); }
