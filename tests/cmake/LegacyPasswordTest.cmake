# cmake -DMODULE=<cmake/LegacyPassword.cmake> -P LegacyPasswordTest.cmake
# Runs the password check as a configuration would, over a table of values:
# at most 20 characters (UTF-16 units) are taken, whatever their bytes.
include("${MODULE}")

# Each case: accepted|refused, a label, the value (the default when "<default>").
set(_cases
  "accepted|twenty_ascii|abcdefghijklmnopqrst"
  "refused|twenty_one_ascii|abcdefghijklmnopqrstu"
  "accepted|default|<default>"
  "accepted|empty|"
  "accepted|twenty_two_byte|äöüßéèêàçñäöüßéèêàçñ"
  "refused|twenty_one_two_byte|äöüßéèêàçñäöüßéèêàçñx"
  "accepted|twenty_three_byte|日本語のパスワードは二十文字まで入ります"
  "accepted|ten_beyond_bmp|😀😀😀😀😀😀😀😀😀😀"
  "refused|ten_beyond_bmp_and_one|😀😀😀😀😀😀😀😀😀😀a")

set(_failures "")
foreach(_case IN LISTS _cases)
  string(REGEX MATCH "^([a-z]+)\\|([a-z_]+)\\|(.*)$" _ignored "${_case}")
  set(_expected "${CMAKE_MATCH_1}")
  set(_label "${CMAKE_MATCH_2}")
  set(_value "${CMAKE_MATCH_3}")
  if(_value STREQUAL "<default>")
    set(_value "${MM_LEGACY_PASSWORD_DEFAULT}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DMAILMIGRATE_LEGACY_PASSWORD=${_value}" -P "${MODULE}"
    RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _error)
  if(_expected STREQUAL "accepted" AND NOT _result EQUAL 0)
    list(APPEND _failures "${_label}: refused: ${_error}")
  elseif(_expected STREQUAL "refused")
    if(_result EQUAL 0)
      list(APPEND _failures "${_label}: accepted")
    elseif(NOT _error MATCHES "MAILMIGRATE_LEGACY_PASSWORD is [0-9]+ characters long.*at most 20")
      list(APPEND _failures "${_label}: refused without the message: ${_error}")
    endif()
  endif()
endforeach()

# Without a value the script checks the default.
execute_process(COMMAND "${CMAKE_COMMAND}" -P "${MODULE}" RESULT_VARIABLE _result
                ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  list(APPEND _failures "no value: refused: ${_error}")
endif()

if(_failures)
  list(JOIN _failures "\n" _report)
  message(FATAL_ERROR "${_report}")
endif()
