# talpiren_find_python(<variable> <modules> [NO_CACHE]): sets <variable> to the first
# python3 on the search path that imports every module in <modules> (a comma-separated
# list, as in an import statement). Debian installs numpy, pytest and the office's uno
# module for its own /usr/bin/python3 only, so the first python3 on the path is not
# always one that can run the tests.
function(_talpiren_python_imports result candidate)
  execute_process(COMMAND ${candidate} -c "import ${_talpiren_python_modules}"
    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_QUIET)
  if(NOT _status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

macro(talpiren_find_python variable modules)
  set(_talpiren_python_modules "${modules}")
  find_program(${variable} NAMES python3 NAMES_PER_DIR VALIDATOR _talpiren_python_imports
    ${ARGN})
endmacro()
