# SPDX-License-Identifier: MIT
# Writes NEWS.md as a Debian changelog, the form a native package's
# /usr/share/doc/<package>/changelog.gz must have:
#
#   cmake -DNEWS=NEWS.md -DOUTPUT=changelog -DPACKAGE=pbmtoyz -DVERSION=1.0.0
#         -DRELEASE_DATE=2026-12-18 "-DMAINTAINER=Name <address>" -P debian_changelog.cmake
#
# Each "## VERSION (YYYY-MM-DD)" heading starts an entry; each "- " item, and
# each paragraph outside one, becomes a "*" line. The newest entry must be
# VERSION of RELEASE_DATE, so that a release cannot leave NEWS.md behind.

foreach(variable NEWS OUTPUT PACKAGE VERSION RELEASE_DATE MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian_changelog.cmake needs -D${variable}=...")
  endif()
endforeach()

# RFC 5322 date of midnight UTC on DATE (YYYY-MM-DD), as a changelog's
# trailer line carries it. string(TIMESTAMP) formats only the present, so
# the weekday comes from Zeller's congruence.
function(rfc_5322_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${NEWS}: '${date}' is not a YYYY-MM-DD date")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(day_digits ${CMAKE_MATCH_3})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${day_digits} - 100")
  set(z_year ${year})
  set(z_month ${month})
  if(month LESS 3)
    math(EXPR z_month "${month} + 12")
    math(EXPR z_year "${year} - 1")
  endif()
  math(EXPR k "${z_year} % 100")
  math(EXPR j "${z_year} / 100")
  math(EXPR weekday "(${day} + (13 * (${z_month} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${out} "${weekday_name}, ${day_digits} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# One list element a line; semicolons, CMake's list separator, are set
# aside first and put back in the output.
file(READ ${NEWS} news)
string(REPLACE ";" "@semicolon@" news "${news}")
string(REPLACE "\n" ";" lines "${news}")
set(changelog "")
set(entry_date "")
set(first_heading "")
set(previous_blank TRUE)

macro(close_entry)
  if(NOT entry_date STREQUAL "")
    rfc_5322_date(${entry_date} trailer_date)
    string(APPEND changelog "\n -- ${MAINTAINER}  ${trailer_date}\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([^)]*)\\)$")
    close_entry()
    if(NOT changelog STREQUAL "")
      string(APPEND changelog "\n")
    endif()
    if(first_heading STREQUAL "")
      set(first_heading "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
    set(entry_date ${CMAKE_MATCH_2})
    string(APPEND changelog "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(previous_blank TRUE)
  elseif(entry_date STREQUAL "" OR line MATCHES "^#")
    # The title and the words before the first entry.
  elseif(line STREQUAL "")
    set(previous_blank TRUE)
  elseif(line MATCHES "^- (.*)$")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
    set(previous_blank FALSE)
  elseif(previous_blank)
    string(APPEND changelog "  * ${line}\n")
    set(previous_blank FALSE)
  else()
    string(STRIP "${line}" text)
    string(APPEND changelog "    ${text}\n")
  endif()
endforeach()
close_entry()

if(NOT first_heading STREQUAL "${VERSION} ${RELEASE_DATE}")
  message(FATAL_ERROR "${NEWS}: the newest entry is '${first_heading}', not '${VERSION} ${RELEASE_DATE}'")
endif()
string(REPLACE "@semicolon@" ";" changelog "${changelog}")
file(WRITE ${OUTPUT} "${changelog}")
