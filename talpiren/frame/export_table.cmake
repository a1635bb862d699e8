# Writes talpiren.def, the Windows export table, from the function list:
#   cmake -DCOMPILER=... -DSOURCE=export_table.c -DINCLUDE=... -DOUTPUT=talpiren.def
#         -P export_table.cmake
# The C preprocessor expands the list (export_table.c); this script writes one line per
# export, in ordinal order, and refuses a list whose ordinals do not run 1, 2, 3, ...
# without a gap, or that names an export twice.
cmake_minimum_required(VERSION 3.25)
foreach(v COMPILER SOURCE INCLUDE OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "export_table: -D${v}=... is required")
  endif()
endforeach()

execute_process(COMMAND ${COMPILER} -E -P -x c -I${INCLUDE} ${SOURCE}
                OUTPUT_VARIABLE expanded ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${COMPILER} -E ${SOURCE} failed (${rc}):\n${errors}")
endif()

set(blank "[ \t\r\n]+")
set(row_pattern
    "talpiren_export${blank}([A-Za-z_0-9]+)${blank}([0-9]+)${blank}(talpiren_doubles${blank})?([0-9]+)${blank}talpiren_end")
string(REGEX MATCHALL "${row_pattern}" rows "${expanded}")
set(last 0)
set(names "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "${row_pattern}" _ "${row}")
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  set(bytes ${CMAKE_MATCH_4})
  if(CMAKE_MATCH_3)
    math(EXPR bytes "8 * ${bytes}")
  endif()
  if(DEFINED export_at_${ordinal})
    message(FATAL_ERROR "export_table: ordinal ${ordinal} is taken by both "
                        "${export_at_${ordinal}} and ${name}")
  endif()
  if(name IN_LIST names)
    message(FATAL_ERROR "export_table: ${name} is listed twice")
  endif()
  list(APPEND names ${name})
  set(export_at_${ordinal} ${name})
  set(bytes_at_${ordinal} ${bytes})
  if(ordinal GREATER last)
    set(last ${ordinal})
  endif()
endforeach()
if(last EQUAL 0)
  message(FATAL_ERROR "export_table: no export found in the expansion of ${SOURCE}")
endif()

set(text "; talpiren.def: the library's export table on Windows, written by the build from the
; function list (talpiren/frame/function_list.h); not to be edited. Every function is
; exported under its plain name and at its fixed ordinal, so that a host finds it either
; way. The @n after each name is the bytes of arguments its 32-bit __stdcall function
; takes. The DLL is linked with --kill-at, which exports the names without it on both
; widths, while the 32-bit import library keeps the decorated names that a compiler
; using talpiren.h refers to.
LIBRARY \"talpiren.dll\"
EXPORTS
")
foreach(ordinal RANGE 1 ${last})
  if(NOT DEFINED export_at_${ordinal})
    message(FATAL_ERROR "export_table: no export at ordinal ${ordinal}; the ordinals run "
                        "1, 2, 3, ... without a gap")
  endif()
  set(decorated "${export_at_${ordinal}}@${bytes_at_${ordinal}}")
  string(LENGTH "${decorated}" width)
  set(padding "")
  if(width LESS 24)
    math(EXPR pad "24 - ${width}")
    string(REPEAT " " ${pad} padding)
  endif()
  string(APPEND text "    ${decorated}${padding} @${ordinal}\n")
endforeach()

# Rewritten only when it changes, so that an unchanged list relinks nothing.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${text}" @ONLY)
