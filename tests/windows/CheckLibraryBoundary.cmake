# cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -P CheckLibraryBoundary.cmake
# Fails unless the DLL exports exactly `convert` and imports only from the
# system DLLs a statically linked build may use.
set(_allowed_imports KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
  RESULT_VARIABLE _result OUTPUT_VARIABLE _listing ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed: ${_error}")
endif()

# Exports: the lines of the name table, "\t[   0] convert".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" _names "${_listing}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" _exports "${_names}")
list(TRANSFORM _exports REPLACE "^\\[ *[0-9]+\\] " "")
if(NOT _exports STREQUAL "convert")
  message(FATAL_ERROR "exports are [${_exports}], expected [convert]")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_listing}")
list(TRANSFORM _imports REPLACE "^DLL Name: " "")
foreach(_import IN LISTS _imports)
  list(FIND _allowed_imports "${_import}" _index)
  if(_index LESS 0)
    message(FATAL_ERROR "imports ${_import}; allowed: ${_allowed_imports}")
  endif()
endforeach()
message(STATUS "exports: ${_exports}; imports: ${_imports}")
