# Runs the generator and compares its output with the shipped FREQ.DAT byte for byte.
#   cmake -DGENERATOR=<korvab_make_freq> -DSHIPPED=<FREQ.DAT> -DOUTPUT=<scratch file> -P check_freq.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${GENERATOR}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${SHIPPED}" RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${SHIPPED} is not what the generator writes (see ${OUTPUT}); "
                      "write it again with ${GENERATOR} > ${SHIPPED}")
endif()
