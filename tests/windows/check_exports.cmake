# Reads the export table of a built talpiren.dll and checks it against export_table.txt:
#   cmake -DDLL=... -DTABLE=... -DOBJDUMP=... -DNM=... -DBITS=32|64 -P check_exports.cmake
#
# - every function of the table is exported under its plain name at its ordinal, and the
#   name and the ordinal lead to the same address;
# - no exported name carries a __stdcall decoration (@n), and nothing else is exported
#   but the reentrant C++ functions (namespace talpiren);
# - each export is the function the compiler built for that name: on 32-bit the
#   __stdcall symbol _NAME@n whose n is the table's argument bytes, on 64-bit NAME;
# - the DLL imports only the system's own DLLs (the compiler's runtime is linked in).
cmake_minimum_required(VERSION 3.25)
foreach(v DLL TABLE OBJDUMP NM BITS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_exports: -D${v}=... is required")
  endif()
endforeach()

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${rc}")
endif()
execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${DLL} failed: ${rc}")
endif()

string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
set(image_base "0x${CMAKE_MATCH_1}")

# The export address table: "[   0] +base[   1] 1570 Export RVA", index by ordinal.
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ Export RVA" address_rows "${headers}")
foreach(row IN LISTS address_rows)
  string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] ([0-9a-fA-F]+)" _ "${row}")
  set(rva_of_ordinal_${CMAKE_MATCH_1} "0x${CMAKE_MATCH_2}")
endforeach()

# The name table: "[   0] AIBD_RENDITE" with the index into the address table, so the
# name's ordinal is index + ordinal base (1).
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${headers}")
set(ordinal_base ${CMAKE_MATCH_1})
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" name_table_at)
if(name_table_at LESS 0)
  message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${headers}" ${name_table_at} -1 name_table)
string(REGEX REPLACE "\n[ \t]*\n.*" "" name_table "${name_table}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_rows "${name_table}")
set(exported_names "")
foreach(row IN LISTS name_rows)
  string(REGEX MATCH "\\[ *([0-9]+)\\] ([^ \n]+)" _ "${row}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${ordinal_base}")
  set(name ${CMAKE_MATCH_2})
  list(APPEND exported_names ${name})
  set(ordinal_of_${name} ${ordinal})
endforeach()

file(STRINGS ${TABLE} table_rows REGEX "^[0-9]+ ")
set(expected_names "")
foreach(row IN LISTS table_rows)
  string(REPLACE " " ";" fields "${row}")
  list(GET fields 0 ordinal)
  list(GET fields 1 name)
  list(GET fields 2 argument_bytes)
  list(APPEND expected_names ${name})
  if(NOT DEFINED ordinal_of_${name})
    fail("${name} is not exported by name")
    continue()
  endif()
  if(NOT ordinal_of_${name} EQUAL ordinal)
    fail("${name} has ordinal ${ordinal_of_${name}}, the table says ${ordinal}")
    continue()
  endif()
  if(NOT DEFINED rva_of_ordinal_${ordinal})
    fail("ordinal ${ordinal} (${name}) has no address")
    continue()
  endif()
  # The function the compiler built for this name.
  if(BITS EQUAL 32)
    set(symbol "_${name}@${argument_bytes}")
  else()
    set(symbol "${name}")
  endif()
  string(REGEX MATCH "([0-9a-fA-F]+) T ${symbol}\n" _ "${symbols}")
  if(NOT CMAKE_MATCH_1)
    fail("${name}: no function ${symbol} in the DLL (wrong calling convention or parameters?)")
    continue()
  endif()
  math(EXPR symbol_rva "0x${CMAKE_MATCH_1} - ${image_base}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR export_rva "${rva_of_ordinal_${ordinal}}" OUTPUT_FORMAT HEXADECIMAL)
  if(NOT symbol_rva STREQUAL export_rva)
    fail("${name} @${ordinal} leads to ${export_rva}, but ${symbol} is at ${symbol_rva}")
  endif()
  unset(CMAKE_MATCH_1)
endforeach()

foreach(name IN LISTS exported_names)
  if(name MATCHES "@")
    fail("decorated name exported: ${name}")
  elseif(NOT name IN_LIST expected_names AND NOT name MATCHES "^_ZN8talpiren")
    fail("unexpected export: ${name}")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_rows "${headers}")
set(imports "")
foreach(import IN LISTS import_rows)
  string(REPLACE "DLL Name: " "" dll "${import}")
  list(APPEND imports ${dll})
  string(TOUPPER "${dll}" dll_upper)
  if(NOT dll_upper MATCHES "^(KERNEL32|USER32|MSVCRT)\\.DLL$")
    fail("imports ${dll}, which is not a system DLL")
  endif()
endforeach()

list(LENGTH expected_names expected_count)
if(failures)
  message(FATAL_ERROR "export table of ${DLL}:\n${failures}")
endif()
message(STATUS "${DLL}: ${expected_count} exports at their ordinals, plain names, "
               "each the ${BITS}-bit function of that name; imports only ${imports}")
