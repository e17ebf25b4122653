# SPDX-License-Identifier: MIT
# The listening check of one shared tune: its table converted with instruments and key-offs,
# then rendered and compared with the tune by tovarel-listen, which fails below the floors.
#   -DCONVERT=tovarel-convert -DLISTEN=tovarel-listen -DTUNE=x.sid -DTABLE=x.a0.t60.txt
#   -DSPEED=n -DSKIP=n -DFLOORS=p1,p2,p3 -DWORKDIR=folder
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
execute_process(COMMAND "${CONVERT}" --instruments --note-offs --speed ${SPEED} --skip ${SKIP}
                        "${TABLE}" "${module}"
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tovarel-convert failed (${status}): ${error}")
endif()
execute_process(COMMAND "${LISTEN}" --seconds=30 --skip=${SKIP} --floor=${FLOORS} "${TUNE}"
                        "${module}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
message("${output}${error}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the module's pitch is below the floors ${FLOORS} (${status})")
endif()
