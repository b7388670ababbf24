#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDEREXTENSIONS_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDEREXTENSIONS_H

// Interfaces of the stand-in provider's own, beside _Connection and
// _Recordset, for tools that list what a database holds. Reached with
// QueryInterface on the objects CoCreateInstance makes.
#include "platform/jetprovider/AdoInterfaces.h"

// On a connection: the user tables of the open database, in catalog order.
// Both methods fail with adErrObjectClosed while the connection is closed.
struct IJetTableCatalog : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTableCount(LONG* count) = 0;
  // A new BSTR the caller frees; adErrItemNotFound for an index out of range.
  virtual HRESULT STDMETHODCALLTYPE GetTableName(LONG index, BSTR* name) = 0;
};

// On a recordset: the names of its columns, in position order. Both methods
// fail with adErrObjectClosed while the recordset is closed.
struct IJetRecordsetColumns : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetColumnCount(LONG* count) = 0;
  // A new BSTR the caller frees; adErrItemNotFound for a position out of range.
  virtual HRESULT STDMETHODCALLTYPE GetColumnName(LONG position, BSTR* name) = 0;
};

inline constexpr IID IID_IJetTableCatalog = {
    0x24381970, 0x9b3d, 0x48ba, {0xa4, 0x5a, 0x43, 0xae, 0x1b, 0xd7, 0xcc, 0xaf}};
inline constexpr IID IID_IJetRecordsetColumns = {
    0x31b3f0b9, 0xd54b, 0x499f, {0xa4, 0xdb, 0x90, 0xc4, 0x2b, 0xf7, 0xe2, 0xe7}};

template <>
struct ComInterfaceTraits<IJetTableCatalog> {
  static const IID& Iid() { return IID_IJetTableCatalog; }
};
template <>
struct ComInterfaceTraits<IJetRecordsetColumns> {
  static const IID& Iid() { return IID_IJetRecordsetColumns; }
};

typedef ComPtr<IJetTableCatalog> IJetTableCatalogPtr;
typedef ComPtr<IJetRecordsetColumns> IJetRecordsetColumnsPtr;

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDEREXTENSIONS_H
