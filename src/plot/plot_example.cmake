# Runs an example deck in a folder of its own and plots the spectral data files it writes:
#   cmake -DKORVAB=<program> -DPLOT=<korvab-plot> -DEXAMPLE=<example folder> -DDECK=<deck name>
#         -DWORK=<folder for the run and the pictures> [-DPNG=ON] [-DCOMPARE=<folder>] -P plot_example.cmake
foreach(var KORVAB PLOT EXAMPLE DECK WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "plot_example.cmake needs -D${var}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
# Data files of an earlier run would be plotted as well.
file(GLOB stale ${WORK}/*.[0-9*][0-9*][0-9*])
if(stale)
  file(REMOVE ${stale})
endif()
file(GLOB inputs LIST_DIRECTORIES false ${EXAMPLE}/*)
list(FILTER inputs EXCLUDE REGEX "(\\.lst|\\.console|\\.[0-9*][0-9*][0-9*])$")
file(COPY ${inputs} DESTINATION ${WORK})

execute_process(COMMAND ${KORVAB} ${DECK}.inp ${DECK}.lst
  WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${KORVAB} ${DECK}.inp ended with status ${status}")
endif()
file(GLOB data RELATIVE ${WORK} ${WORK}/*.[0-9][0-9][0-9])
if(NOT data)
  message(FATAL_ERROR "${DECK}.inp wrote no spectral data file (option WRT \"W\")")
endif()
list(SORT data)
set(formats)
if(PNG)
  set(formats --png)
endif()
execute_process(COMMAND ${PLOT} ${formats} ${data} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "korvab-plot ended with status ${status}")
endif()

# With -DCOMPARE=<folder>: every SVG in that folder must be byte for byte the one just drawn.
if(DEFINED COMPARE)
  file(GLOB kept RELATIVE ${COMPARE} ${COMPARE}/*.svg)
  if(NOT kept)
    message(FATAL_ERROR "no pictures in ${COMPARE}")
  endif()
  foreach(picture IN LISTS kept)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMPARE}/${picture} ${WORK}/${picture}
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "${COMPARE}/${picture} is not what korvab-plot draws now (${WORK}/${picture}); "
                          "look at the new picture and copy it over if it is right")
    endif()
  endforeach()
endif()
