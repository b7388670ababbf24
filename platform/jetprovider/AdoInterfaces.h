#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_ADOINTERFACES_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_ADOINTERFACES_H

// Stand-in declarations of the ADO interfaces the library calls, in their
// Windows signatures, with `long` parameters written as LONG (32 bits as on
// the Windows target). Objects implementing them are created by ProgID
// ("ADODB.Connection", "ADODB.Recordset") through CoCreateInstance, which
// the database provider stand-in defines.
//
// Every method reports through its HRESULT alone; out-parameters are written
// only on success. A VARIANT passed by value is borrowed: the callee neither
// clears it nor keeps it beyond the call without taking its own copy.
#include "platform/posix/com/ComPosix.h"

typedef LONG ADO_LONGPTR;

// ---------------------------------------------------------------------------
// Enumerations

enum ObjectStateEnum {
  adStateClosed = 0,
  adStateOpen = 1,
  adStateConnecting = 2,
  adStateExecuting = 4,
  adStateFetching = 8,
};

enum CommandTypeEnum {
  adCmdUnspecified = -1,
  adCmdUnknown = 8,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdFile = 256,
  adCmdTableDirect = 512,
};

enum ExecuteOptionEnum {
  adOptionUnspecified = -1,
  adAsyncExecute = 0x10,
  adAsyncFetch = 0x20,
  adAsyncFetchNonBlocking = 0x40,
  adExecuteNoRecords = 0x80,
};

enum ConnectOptionEnum {
  adConnectUnspecified = -1,
  adAsyncConnect = 0x10,
};

// The permissions of a connection (Connection.Mode): one access value
// (adModeUnknown, adModeRead, adModeWrite, adModeReadWrite) combined with one
// sharing value (none, adModeShareDenyRead, adModeShareDenyWrite,
// adModeShareExclusive, adModeShareDenyNone); adModeRecursive concerns
// Record objects only.
enum ConnectModeEnum {
  adModeUnknown = 0,
  adModeRead = 1,
  adModeWrite = 2,
  adModeReadWrite = 3,
  adModeShareDenyRead = 4,
  adModeShareDenyWrite = 8,
  adModeShareExclusive = 12,
  adModeShareDenyNone = 16,
  adModeRecursive = 0x400000,
};

enum CursorTypeEnum {
  adOpenUnspecified = -1,
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3,
};

// Where the cursor of a recordset runs: in the provider (server; for
// Connection.Execute a forward-only, read-only cursor) or in ADO's client
// cursor engine, which takes the whole result at once and gives a static
// cursor over it.
enum CursorLocationEnum {
  adUseNone = 1,
  adUseServer = 2,
  adUseClient = 3,
  adUseClientBatch = 3,
};

enum LockTypeEnum {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4,
};

// The types of a Field, as the Jet provider reports them (a subset of ADO's).
enum DataTypeEnum {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adUnsignedTinyInt = 17,
  adGUID = 72,
  adNumeric = 131,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

// The schema rowsets of Connection.OpenSchema (a subset of ADO's).
enum SchemaEnum {
  adSchemaColumns = 4,
  adSchemaIndexes = 12,
  adSchemaTables = 20,
  adSchemaProviderSpecific = -1,
};

// ADO's own error numbers; the HRESULT of each is
// MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number), see AdoErrorResult.
enum ErrorValueEnum {
  adErrProviderFailed = 3000,
  adErrInvalidArgument = 3001,
  adErrOpeningFile = 3002,
  adErrReadFile = 3003,
  adErrNoCurrentRecord = 3021,
  adErrIllegalOperation = 3219,
  adErrFeatureNotAvailable = 3251,
  adErrItemNotFound = 3265,
  adErrObjectNotSet = 3420,
  adErrDataConversion = 3421,
  adErrObjectClosed = 3704,
  adErrObjectOpen = 3705,
  adErrProviderNotFound = 3706,
  adErrBoundToCommand = 3707,
  adErrInvalidConnection = 3709,
  adErrNotReentrant = 3710,
  adErrStillExecuting = 3711,
  adErrOperationCancelled = 3712,
  adErrStillConnecting = 3713,
};

// The HRESULT with which ADO reports one of its own errors (for example
// 0x800A0BCD for adErrNoCurrentRecord). Not a Windows name.
constexpr HRESULT AdoErrorResult(ErrorValueEnum number) {
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number);
}

// OLE DB status codes that providers report through ADO.
#define DB_E_CANTCONVERTVALUE MM_HRESULT(0x80040E07u)
#define DB_E_NOCOMMAND MM_HRESULT(0x80040E0Cu)
#define DB_E_BADCOLUMNID MM_HRESULT(0x80040E11u)
#define DB_E_ERRORSINCOMMAND MM_HRESULT(0x80040E14u)
#define DB_E_NOTFOUND MM_HRESULT(0x80040E19u)
#define DB_E_ERRORSOCCURRED MM_HRESULT(0x80040E21u)
#define DB_E_NOTABLE MM_HRESULT(0x80040E37u)
#define DB_SEC_E_AUTH_FAILED MM_HRESULT(0x80040E4Du)
#define DB_E_CANCELED MM_HRESULT(0x80040E4Eu)
#define DB_E_NOTSUPPORTED MM_HRESULT(0x80040E53u)

// ---------------------------------------------------------------------------
// Interfaces

struct _Recordset;

// One column of a recordset, as its Fields collection hands it out. It stays
// bound to its recordset (holding a reference to it) and reads the current
// row each time.
struct Field : IDispatch {
  // The column's value in the current row, as a new VARIANT the caller owns
  // (*pvar is overwritten, not cleared); a NULL column is VT_NULL.
  virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvar) = 0;
  // The column's name, as a new BSTR the caller frees.
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstr) = 0;
  // The column's type.
  virtual HRESULT STDMETHODCALLTYPE get_Type(DataTypeEnum* pDataType) = 0;
};

// The columns of a recordset.
struct Fields : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* c) = 0;
  // Index: VT_BSTR column name or an integer position, 0 for the first
  // column. A new reference in *ppvObject; adErrItemNotFound for no such
  // column.
  virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, Field** ppvObject) = 0;
};

// An ADO connection: a new object is closed; Open may follow Close again.
struct _Connection : IDispatch {
  // A bit mask of ObjectStateEnum: 0 closed, adStateOpen, higher bits busy.
  virtual HRESULT STDMETHODCALLTYPE get_State(LONG* plObjState) = 0;
  // Ends pending asynchronous work.
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  // Closes the connection and releases the database file.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Runs CommandText; hands back a new reference to the result's recordset in
  // *ppiRset and the number of records affected in *RecordsAffected (VT_I4)
  // when that is not null.
  virtual HRESULT STDMETHODCALLTYPE Execute(BSTR CommandText, VARIANT* RecordsAffected,
                                            LONG Options, _Recordset** ppiRset) = 0;
  // Opens the data source the connection string names; returns when done.
  virtual HRESULT STDMETHODCALLTYPE Open(BSTR ConnectionString, BSTR UserID, BSTR Password,
                                         LONG Options) = 0;
  // Where the cursors of Execute's recordsets run; adUseServer for a new
  // object. Setting adUseNone fails with adErrInvalidArgument.
  virtual HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum* plCursorLoc) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum lCursorLoc) = 0;
  // A new reference in *pprset to an open recordset holding the schema rowset
  // Schema names. Restrictions: an array of VARIANTs (criteria per column),
  // or missing (VT_EMPTY, or VT_ERROR DISP_E_PARAMNOTFOUND); SchemaID names
  // a provider-specific rowset for adSchemaProviderSpecific.
  virtual HRESULT STDMETHODCALLTYPE OpenSchema(SchemaEnum Schema, VARIANT Restrictions,
                                               VARIANT SchemaID, _Recordset** pprset) = 0;
  // The permissions the next Open asks for; adModeUnknown for a new object.
  // Setting it on an open connection fails with adErrObjectOpen, a value
  // that is no ConnectModeEnum combination with adErrInvalidArgument.
  virtual HRESULT STDMETHODCALLTYPE get_Mode(ConnectModeEnum* plMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Mode(ConnectModeEnum lMode) = 0;
};

// An ADO recordset: rows with a cursor over them. A new object is closed.
struct _Recordset : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RecordCount(ADO_LONGPTR* pl) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext() = 0;
  virtual HRESULT STDMETHODCALLTYPE MovePrevious() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFirst() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveLast() = 0;
  // Source: VT_BSTR statement; ActiveConnection: VT_DISPATCH, a _Connection.
  virtual HRESULT STDMETHODCALLTYPE Open(VARIANT Source, VARIANT ActiveConnection,
                                         CursorTypeEnum CursorType, LockTypeEnum LockType,
                                         LONG Options) = 0;
  // 0 closed, 1 or more not closed.
  virtual HRESULT STDMETHODCALLTYPE get_State(LONG* plObjState) = 0;
  // The value of one column of the current row, as a new VARIANT the caller
  // owns (*pvar is overwritten, not cleared). Index: VT_BSTR column name or
  // an integer position, 0 for the first column. A NULL column is VT_NULL.
  virtual HRESULT STDMETHODCALLTYPE get_Collect(VARIANT Index, VARIANT* pvar) = 0;
  // The recordset's columns: a new reference in *ppvObject.
  virtual HRESULT STDMETHODCALLTYPE get_Fields(Fields** ppvObject) = 0;
  // The cursor type the recordset has (which may differ from the one asked
  // for); adOpenForwardOnly for a closed one.
  virtual HRESULT STDMETHODCALLTYPE get_CursorType(CursorTypeEnum* plCursorType) = 0;
  // The lock type the recordset has (which may differ from the one asked
  // for); adLockReadOnly for a closed one.
  virtual HRESULT STDMETHODCALLTYPE get_LockType(LockTypeEnum* plLockType) = 0;
  // Where the cursor of the next Open runs; adUseServer for a new object.
  // Setting it on an open recordset fails with adErrObjectOpen.
  virtual HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum* plCursorLoc) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum lCursorLoc) = 0;
};

inline constexpr IID IID__Connection = {
    0x00000550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr IID IID__Recordset = {
    0x00000556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr IID IID_Field = {
    0x00000569, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr IID IID_Fields = {
    0x00000564, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr CLSID CLSID_CADOConnection = {
    0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr CLSID CLSID_CADORecordset = {
    0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

template <>
struct ComInterfaceTraits<_Connection> {
  static const IID& Iid() { return IID__Connection; }
};
template <>
struct ComInterfaceTraits<_Recordset> {
  static const IID& Iid() { return IID__Recordset; }
};

typedef ComPtr<_Connection> _ConnectionPtr;
typedef ComPtr<_Recordset> _RecordsetPtr;

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_ADOINTERFACES_H
