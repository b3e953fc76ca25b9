# Runs the program on one deck folder and compares what it writes with the folder's expected/.
#   cmake -DPROGRAM=<korvab> -DCASE=<folder> -DWORK=<scratch folder> -P run_deck.cmake
# The folder holds the files placed in the working directory (deck, data files, FREQ.DAT), `args`
# (one argument per line), optionally `stdin`, and expected/: `status`, `stdout` and every file the
# run creates or changes. Standard error must be empty exactly when the status is 0, unless
# expected/stderr holds what the run writes there (the message of a run that ends with another status,
# the notes of one that ends normally): standard error is then those bytes, with the program's
# directory written as <program's directory> (the standard set that comes with the program is there).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB entries RELATIVE "${CASE}" "${CASE}/*")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(about|args|stdin|expected)$")
    file(COPY "${CASE}/${entry}" DESTINATION "${WORK}")
  endif()
endforeach()

set(arguments "")
if(EXISTS "${CASE}/args")
  file(READ "${CASE}/args" text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(NOT text STREQUAL "")
    string(REPLACE "\n" ";" arguments "${text}")
  endif()
endif()
set(input /dev/null)
if(EXISTS "${CASE}/stdin")
  set(input "${CASE}/stdin")
endif()

execute_process(COMMAND "${PROGRAM}" ${arguments}
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE "${input}"
  OUTPUT_FILE "${WORK}/.stdout"
  ERROR_FILE "${WORK}/.stderr"
  RESULT_VARIABLE status)

set(failures "")
file(READ "${CASE}/expected/status" expected_status)
string(STRIP "${expected_status}" expected_status)
if(NOT status STREQUAL expected_status)
  string(APPEND failures "exit status ${status}, expected ${expected_status}\n")
endif()
file(READ "${WORK}/.stderr" stderr)
if(EXISTS "${CASE}/expected/stderr")
  get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
  file(REAL_PATH "${program_dir}" program_dir)
  string(REPLACE "${program_dir}" "<program's directory>" notes "${stderr}")
  file(READ "${CASE}/expected/stderr" expected_notes)
  if(NOT notes STREQUAL expected_notes)
    string(APPEND failures "standard error differs from expected/stderr\n")
  endif()
elseif(status STREQUAL "0" AND NOT stderr STREQUAL "")
  string(APPEND failures "standard error not empty at status 0\n")
elseif(NOT status STREQUAL "0" AND stderr STREQUAL "")
  string(APPEND failures "standard error empty at status ${status}\n")
endif()

file(GLOB expected_files RELATIVE "${CASE}/expected" "${CASE}/expected/*")
foreach(name IN LISTS expected_files)
  if(name STREQUAL "status" OR name STREQUAL "stderr")
    continue()
  endif()
  set(actual "${WORK}/${name}")
  if(name STREQUAL "stdout")
    set(actual "${WORK}/.stdout")
  endif()
  if(NOT EXISTS "${actual}")
    string(APPEND failures "${name} was not written\n")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${actual}" "${CASE}/expected/${name}"
    RESULT_VARIABLE differs)
  if(differs)
    string(APPEND failures "${name} differs from expected/${name} (see ${actual})\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "deck ${CASE}:\n${failures}standard error:\n${stderr}")
endif()
