#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERCONNECTION_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERCONNECTION_H

// The stand-in provider's connection object ("ADODB.Connection") over the
// Jet reader. It opens one database file read-only:
//
//   Open:    the connection string's Provider must be "Microsoft.Jet.OLEDB.4.0"
//            (any case; adErrProviderNotFound otherwise), "Data Source" names
//            the file, "Jet OLEDB:Database Password" gives the password
//            (absent: empty); "OLE DB Services" (an integer, -1 when absent)
//            turns session pooling off when its lowest bit
//            (DBPROPVAL_OS_RESOURCEPOOLING) is clear, as -2 does; other
//            properties, UserID, Password and Options are ignored. E_FAIL for a malformed string,
//            adErrObjectOpen when open already, and the reader's errors (Errors.h): the file
//            missing, not a Jet 3 or Jet 4 file, another password. Jet 3 text is read in the ANSI
//            code page.
//   Mode:    adModeUnknown for a new object; set while closed only
//            (adErrObjectOpen when open), to a ConnectModeEnum combination
//            (adErrInvalidArgument otherwise). Whatever access it asks for,
//            the database is read only (Execute refuses changes). Its sharing
//            value decides what Open locks (ShareLock.h): with
//            adModeShareDenyWrite it takes a read lock on the file, kept for
//            as long as the file stays open (see Close), so that no writer can
//            take the file meanwhile, and fails with kResultFileInUse
//            (Errors.h), at once, while a writer holds it.
//            adModeShareDenyRead and adModeShareExclusive make Open fail with
//            adErrFeatureNotAvailable; adModeShareDenyNone or no sharing value
//            lock nothing.
//   State:   adStateClosed or adStateOpen.
//   Close:   lets go of the database; adErrObjectClosed when closed. The
//            object may be opened again. The file stays open, cannot be
//            deleted (platform/posix/kernel/FileHold.h) and keeps its share
//            lock, while a recordset still reads it, and with pooling on for
//            kPoolSeconds more, as OLE DB session pooling keeps a closed
//            connection's data source.
//   CursorLocation: adUseServer (the default) or adUseClient.
//   Cancel:  nothing is ever pending; succeeds.
//   Execute: runs a SELECT (Statement.h) and hands back an open
//            recordset on its first row, read-only (adLockReadOnly), with a
//            forward-only cursor on the server or a static one with
//            adUseClient; RecordsAffected, when given, gets VT_I4 -1.
//            Anything else fails (Query.h); adErrObjectClosed when closed.
//   OpenSchema: adSchemaTables without restrictions only (any other schema,
//            or restrictions given, fail with adErrFeatureNotAvailable): an
//            open recordset with the columns of the OLE DB TABLES rowset
//            (TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE, TABLE_GUID,
//            DESCRIPTION, TABLE_PROPID, DATE_CREATED, DATE_MODIFIED), one row
//            of TABLE_TYPE "TABLE" per user table in catalog order, the
//            columns other than the name and type NULL; the cursor as for
//            Execute. adErrObjectClosed when closed.
//
// It also answers IJetTableCatalog (ProviderExtensions.h).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/jetprovider/ProviderExtensions.h"
#include "platform/jetprovider/Session.h"

namespace jetprovider {

// Asked of a connection by the provider's own recordsets: the object that
// answers it is an ProviderConnection, handed out as its _Connection.
inline constexpr IID IID_JetProviderConnection = {
    0xb7242a13, 0xe563, 0x44a5, {0x93, 0xca, 0x41, 0x96, 0x57, 0x82, 0x2d, 0x21}};

class ProviderConnection final : public _Connection, public IJetTableCatalog {
 public:
  // How long a closed connection's database stays in the pool.
  static constexpr int kPoolSeconds = 60;

  // A new, closed connection asked for `iid`: a new reference in *object.
  static HRESULT Create(REFIID iid, void** object);

  // The ProviderConnection behind `object` (a new reference), or null when
  // `object` is not one.
  static ProviderConnection* From(IUnknown* object);

  // The open database, or null while closed.
  std::shared_ptr<DatabaseSession> session() const { return m_session; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // _Connection
  HRESULT STDMETHODCALLTYPE get_State(LONG* plObjState) override;
  HRESULT STDMETHODCALLTYPE Cancel() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE Execute(BSTR CommandText, VARIANT* RecordsAffected, LONG Options,
                                    _Recordset** ppiRset) override;
  HRESULT STDMETHODCALLTYPE Open(BSTR ConnectionString, BSTR UserID, BSTR Password,
                                 LONG Options) override;
  HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum* plCursorLoc) override;
  HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum lCursorLoc) override;
  HRESULT STDMETHODCALLTYPE OpenSchema(SchemaEnum Schema, VARIANT Restrictions, VARIANT SchemaID,
                                       _Recordset** pprset) override;
  HRESULT STDMETHODCALLTYPE get_Mode(ConnectModeEnum* plMode) override;
  HRESULT STDMETHODCALLTYPE put_Mode(ConnectModeEnum lMode) override;

  // IJetTableCatalog
  HRESULT STDMETHODCALLTYPE GetTableCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE GetTableName(LONG index, BSTR* name) override;

 private:
  ProviderConnection() = default;
  ~ProviderConnection() = default;
  HRESULT OpenDatabase(BSTR connectionString);

  std::atomic<ULONG> m_references{1};
  std::shared_ptr<DatabaseSession> m_session;  // null while closed
  bool m_pooled = true;                        // as the connection string asked
  CursorLocationEnum m_location = adUseServer;
  ConnectModeEnum m_mode = adModeUnknown;
  std::vector<std::u16string> m_tableNames;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERCONNECTION_H
