# SPDX-License-Identifier: MIT
# The listening check of one shared tune: its table converted with --playable at the grid
# the program chooses, then rendered and compared with the table's register pitch by
# tovarel-listen, which fails below the floors.
#   -DCONVERT=tovarel-convert -DLISTEN=tovarel-listen -DTUNE=x.sid -DTABLE=x.a0.t60.txt
#   -DFLOORS=p1,p2,p3 -DDRUMS=p -DWORKDIR=folder
if(NOT EXISTS "${TUNE}" OR NOT EXISTS "${TABLE}")
  message("SKIP: shared tune or table not found (${TUNE})")
  return()
endif()
find_program(AUBIOPITCH aubiopitch)
if(NOT AUBIOPITCH)
  message("SKIP: aubiopitch is not installed (Debian: aubio-tools)")
  return()
endif()
file(MAKE_DIRECTORY "${WORKDIR}")
get_filename_component(name "${TUNE}" NAME_WE)
set(module "${WORKDIR}/${name}.a2t")
execute_process(COMMAND "${CONVERT}" --playable "${TABLE}" "${module}"
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tovarel-convert failed (${status}): ${error}")
endif()
# The line that names the chosen grid: "speed 8, skip 0: ...".
if(NOT error MATCHES "skip ([0-9]+)")
  message(FATAL_ERROR "tovarel-convert named no grid: ${error}")
endif()
set(skip ${CMAKE_MATCH_1})
execute_process(COMMAND "${LISTEN}" --seconds=30 --skip=${skip} --floor=${FLOORS}
                        --drum-floor=${DRUMS} "${TABLE}" "${module}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
message("${output}${error}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the module's pitch is below the floors ${FLOORS} (${status})")
endif()
