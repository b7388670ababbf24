#ifndef MAILMIGRATE_TOOLS_JETWRITER_CATALOG_H
#define MAILMIGRATE_TOOLS_JETWRITER_CATALOG_H

// The system catalog MSysObjects (definition on page 2): the containers, its
// own row and one row for the user table.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/jetwriter/JetWriter.h"

namespace jetwriter {

// Id, ParentId, Name, Type, DateCreate, DateUpdate, Flags, Database,
// Connect, ForeignName, LvProp.
TableSpec CatalogTableSpec();

// The catalog's rows, for a user table named `table_name` whose definition
// is on page `table_page`.
std::vector<std::vector<Value>> CatalogRows(const std::string& table_name, uint32_t table_page,
                                            double creation_date);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_CATALOG_H
