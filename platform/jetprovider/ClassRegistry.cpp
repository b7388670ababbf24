#include "platform/jetprovider/ClassRegistry.h"

#include "platform/jetprovider/ProviderConnection.h"
#include "platform/jetprovider/ProviderRecordset.h"
#include "platform/posix/com/ClassRegistry.h"

namespace jetprovider {

HRESULT RegisterClasses() {
  // Both classes are in-process servers; the context asked for is checked by
  // CoCreateInstance.
  const HRESULT connection = com::RegisterComClass(
      u"ADODB.Connection", CLSID_CADOConnection,
      [](DWORD, REFIID iid, void** object) { return ProviderConnection::Create(iid, object); });
  if (FAILED(connection)) return connection;
  return com::RegisterComClass(
      u"ADODB.Recordset", CLSID_CADORecordset,
      [](DWORD, REFIID iid, void** object) { return ProviderRecordset::Create(iid, object); });
}

}  // namespace jetprovider
