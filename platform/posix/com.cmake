# mm_com: the COM and OLE Automation stand-ins (BSTR, VARIANT, SAFEARRAY of
# bytes, apartments, _com_error). Object creation (CLSIDFromProgID,
# CoCreateInstance) is defined by the database provider stand-in.
add_library(mm_com STATIC
  ${CMAKE_CURRENT_LIST_DIR}/com_apartment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_bstr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_safearray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_variant.cpp)
target_link_libraries(mm_com PUBLIC mm_headers)
mm_warnings(mm_com)
