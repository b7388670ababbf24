# cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DVERSION=<x.y.z> -P CheckVersionResource.cmake
# Fails unless the DLL's resource directory holds a version resource whose
# strings name the product, the file and the version.
execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
  RESULT_VARIABLE _result OUTPUT_VARIABLE _listing ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed: ${_error}")
endif()
# The type table's entry for RT_VERSION (16).
string(REGEX MATCH "Resource Directory section:\n[^\n]*Type Table[^\n]*\n[^\n]*Entry: ID: 0x0*10," _type
       "${_listing}")
if(_type STREQUAL "")
  message(FATAL_ERROR "${LIBRARY} has no version resource")
endif()

# VERSIONINFO strings are UTF-16LE: a key, its NUL, padding, the value.
function(utf16_hex text out)
  string(HEX "${text}" _hex)
  string(REGEX REPLACE "(..)" "\\100" _hex "${_hex}")
  set(${out} "${_hex}" PARENT_SCOPE)
endfunction()
file(READ "${LIBRARY}" _bytes HEX)
foreach(_pair "FileVersion=${VERSION}" "ProductVersion=${VERSION}" "ProductName=mailmigrate"
              "OriginalFilename=mailmigrate.dll" "FileDescription=Migrates")
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _key)
  list(GET _pair 1 _value)
  utf16_hex("${_key}" _key_hex)
  utf16_hex("${_value}" _value_hex)
  if(NOT _bytes MATCHES "${_key_hex}0000(0000)?${_value_hex}")
    message(FATAL_ERROR "${LIBRARY}: no ${_key} \"${_value}\" in its version resource")
  endif()
endforeach()
message(STATUS "${LIBRARY}: version resource of ${VERSION}")
