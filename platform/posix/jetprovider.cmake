# mm_jetprovider: the stand-in for ADO with the Jet OLE DB 4.0 provider. Its
# connection and recordset objects read database files through the Jet
# reader (mm_jet); it also defines the COM object creation of the stand-ins
# (CLSIDFromProgID, CoCreateInstance) for the classes it implements.
add_library(mm_jetprovider STATIC
  ${CMAKE_CURRENT_LIST_DIR}/adodb_class_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adodb_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adodb_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adodb_recordset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_ansi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_cached_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_connection_string.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_counters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_query.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jetprovider_variant.cpp)
target_link_libraries(mm_jetprovider PUBLIC mm_headers mm_com mm_jet mm_kernel)
mm_warnings(mm_jetprovider)
