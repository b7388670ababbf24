#ifndef MAILMIGRATE_DB_JETCONNECTIONSTRING_H
#define MAILMIGRATE_DB_JETCONNECTIONSTRING_H

#include <cstddef>

#include "support/TextEncoding.h"

// The longest connection string Open passes on, in UTF-16 units.
constexpr size_t kMaxConnectionStringLength = 1023;

// Writes a property value as the connection-string syntax reads it back
// unchanged: as it is when it holds no ';', '\'' or '"' and has no blank at
// either end; otherwise in double quotes with every '"' doubled, so that the
// value can never end early and add or change another property.
WideString QuoteConnectionStringValue(const WideString& value);

// The connection string for a password-protected Jet 4 database, built in
// UTF-16 so that a data source holds any character a path can:
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Jet OLEDB:Database
// Password=<password>;OLE DB Services=-2;" with both values written by
// QuoteConnectionStringValue. The last property turns OLE DB session pooling
// off, so that a closed connection lets go of the file. False, with *out
// empty, when the string would be longer than kMaxConnectionStringLength.
// May throw std::bad_alloc.
bool BuildJetConnectionString(const WideString& dataSource, const WideString& password,
                              WideString* out);

#endif  // MAILMIGRATE_DB_JETCONNECTIONSTRING_H
