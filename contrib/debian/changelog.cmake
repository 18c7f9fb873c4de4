# Writes CHANGELOG.md as the changelog Debian reads from a native package:
#
#   cmake -DIN=CHANGELOG.md -DOUT=changelog -DPACKAGE=isoferry
#         -DMAINTAINER="Name <address>" -P changelog.cmake
#
# Each "## VERSION (YYYY-MM-DD)" heading opens an entry, each "- " line an
# item of it and each indented line continues the item; the lines before the
# first heading are the file's own introduction and stay out.

# "Mon, 04 Jan 2027": the weekday by Sakamoto's method, Sunday being 0.
function(debian_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso}")
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  list(GET months ${index} month_name)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekday_name)
  set(${out} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(READ "${IN}" text)
# A list element may not hold a ";" nor a bracket of a pair, which join
# elements: each travels as a control character no text has.
string(ASCII 1 semicolon)
string(ASCII 2 opening)
string(ASCII 3 closing)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${opening}" text "${text}")
string(REPLACE "]" "${closing}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(result "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    set(version "${CMAKE_MATCH_1}")
    debian_date("${CMAKE_MATCH_2}" date)
    string(APPEND result "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date} 00:00:00 +0000\n\n")
  elseif(trailer STREQUAL "")
    continue()
  elseif(line MATCHES "^- (.*)$")
    string(APPEND result "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND result "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${IN}: neither a version, an item nor its continuation: ${line}")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${IN}: no \"## VERSION (YYYY-MM-DD)\" entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
string(APPEND result "${trailer}")
string(REPLACE "${semicolon}" ";" result "${result}")
string(REPLACE "${opening}" "[" result "${result}")
string(REPLACE "${closing}" "]" result "${result}")
file(WRITE "${OUT}" "${result}")
