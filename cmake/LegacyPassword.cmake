# The database password compiled into the library: its default, and the check
# that refuses a value no Jet 4 database can have as its password.
#
#   include(cmake/LegacyPassword.cmake)
#       defines MM_LEGACY_PASSWORD_DEFAULT and mm_check_legacy_password()
#   cmake [-DMAILMIGRATE_LEGACY_PASSWORD=<value>] -P cmake/LegacyPassword.cmake
#       checks <value> (the default when it is not given); fails as a
#       configuration would
#
# A Jet 4 database keeps its password as at most 20 UTF-16 units: 20
# characters, where a character beyond U+FFFF counts as two. The value is
# taken as UTF-8, as CMake reads it.

set(MM_LEGACY_PASSWORD_DEFAULT "qb_storevaults_k71mw")
set(MM_LEGACY_PASSWORD_MAX_CHARACTERS 20)

# Sets `out` to the number of UTF-16 units the UTF-8 text `value` takes: one
# for each byte that starts a character, one more for each that starts a
# four-byte sequence (0xF0-0xF4).
function(mm_utf16_length value out)
  string(HEX "${value}" _hex)
  if(_hex STREQUAL "")
    set(${out} 0 PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "(..)" ";\\1" _bytes "${_hex}")
  string(SUBSTRING "${_bytes}" 1 -1 _bytes)
  list(LENGTH _bytes _total)
  set(_continuations ${_bytes})
  list(FILTER _continuations INCLUDE REGEX "^[89ab]")
  list(LENGTH _continuations _continuation_count)
  set(_four_byte_leads ${_bytes})
  list(FILTER _four_byte_leads INCLUDE REGEX "^f[0-4]")
  list(LENGTH _four_byte_leads _four_byte_count)
  math(EXPR _units "${_total} - ${_continuation_count} + ${_four_byte_count}")
  set(${out} ${_units} PARENT_SCOPE)
endfunction()

# Stops with an error when `value` is longer than a Jet 4 password can be.
function(mm_check_legacy_password value)
  mm_utf16_length("${value}" _characters)
  if(_characters GREATER MM_LEGACY_PASSWORD_MAX_CHARACTERS)
    message(FATAL_ERROR
      "MAILMIGRATE_LEGACY_PASSWORD is ${_characters} characters long, but a Jet 4 database "
      "password holds at most ${MM_LEGACY_PASSWORD_MAX_CHARACTERS} (a character beyond U+FFFF "
      "counts as two): a library built with it could never open a legacy store. Give the "
      "password the legacy stores were made with.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  get_filename_component(_mm_script "${CMAKE_SCRIPT_MODE_FILE}" REALPATH)
  get_filename_component(_mm_this "${CMAKE_CURRENT_LIST_FILE}" REALPATH)
  if(_mm_script STREQUAL _mm_this)
    if(NOT DEFINED MAILMIGRATE_LEGACY_PASSWORD)
      set(MAILMIGRATE_LEGACY_PASSWORD "${MM_LEGACY_PASSWORD_DEFAULT}")
    endif()
    mm_check_legacy_password("${MAILMIGRATE_LEGACY_PASSWORD}")
  endif()
endif()
