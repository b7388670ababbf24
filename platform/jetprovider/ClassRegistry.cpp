// The stand-in's class registry: the two ADO classes the provider implements,
// found by ProgID (without regard to case, as the system registry compares
// keys) and created in-process. Nothing else is registered.
#include "platform/jetprovider/ProviderConnection.h"
#include "platform/jetprovider/ProviderRecordset.h"
#include "platform/jetprovider/Names.h"

namespace {

struct RegisteredClass {
  const char16_t* prog_id;
  const CLSID* clsid;
  HRESULT (*create)(REFIID iid, void** object);
};

const RegisteredClass kClasses[] = {
    {u"ADODB.Connection", &CLSID_CADOConnection, &jetprovider::ProviderConnection::Create},
    {u"ADODB.Recordset", &CLSID_CADORecordset, &jetprovider::ProviderRecordset::Create},
};

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::u16string_view name(progId);
  for (const RegisteredClass& entry : kClasses) {
    if (jetprovider::EqualNoCase(name, entry.prog_id)) {
      *clsid = *entry.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const RegisteredClass& entry : kClasses) {
    if (clsid != *entry.clsid) continue;
    // The classes are in-process servers only.
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return entry.create(iid, object);
  }
  return REGDB_E_CLASSNOTREG;
}
