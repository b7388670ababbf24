#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_CELLVARIANT_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_CELLVARIANT_H

// Column values as ADO hands them out.
#include "platform/jet/JetDatabase.h"
#include "platform/jetprovider/AdoInterfaces.h"

namespace jetprovider {

// Stores `value`, read from `column`, into `out`, which is overwritten without
// being cleared; on failure `out` is VT_EMPTY. Types:
//   NULL VT_NULL; Boolean VT_BOOL; Byte VT_UI1; Integer VT_I2; Long VT_I4;
//   Currency VT_CY; Single VT_R4; Double VT_R8; Date/Time VT_DATE;
//   text and memo VT_BSTR (every unit, NULs included); binary, OLE and
//   unknown types VT_ARRAY|VT_UI1; GUID VT_BSTR "{XXXXXXXX-XXXX-XXXX-XXXX-
//   XXXXXXXXXXXX}"; numeric VT_DECIMAL with the column's scale.
// E_OUTOFMEMORY; DISP_E_OVERFLOW for a numeric value or scale no DECIMAL
// holds; DISP_E_BADVARTYPE for a GUID or numeric value of the wrong size.
HRESULT ValueToVariant(const jet::Value& value, const jet::Column& column, VARIANT* out);

// The ADO type of `column`, matching the VARIANT types above: Boolean
// adBoolean; Byte adUnsignedTinyInt; Integer adSmallInt; Long adInteger;
// Currency adCurrency; Single adSingle; Double adDouble; Date/Time adDate;
// text adVarWChar; memo adLongVarWChar; binary adVarBinary; OLE and unknown
// types adLongVarBinary; GUID adGUID; numeric adNumeric.
DataTypeEnum FieldTypeOf(const jet::Column& column);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_CELLVARIANT_H
