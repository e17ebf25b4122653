# SPDX-License-Identifier: MIT
# A SID tune through tovarel-convert (which runs siddump) must give the same module as the
# reference table of the same tune, converted directly.
#   -DPROGRAM=tovarel-convert -DTUNE=x.sid -DTABLE=x.a0.t60.txt -DWORKDIR=folder
if(NOT EXISTS "${TUNE}" OR NOT EXISTS "${TABLE}")
  message("SKIP: shared tune or table not found (${TUNE})")
  return()
endif()
file(MAKE_DIRECTORY "${WORKDIR}")
foreach(format a2t sng)
  execute_process(COMMAND "${PROGRAM}" --format ${format} "${TUNE}" "${WORKDIR}/from_tune.out"
                  RESULT_VARIABLE tuneStatus ERROR_VARIABLE tuneError)
  if(NOT tuneStatus EQUAL 0)
    message(FATAL_ERROR "tovarel-convert on the tune failed (${tuneStatus}): ${tuneError}")
  endif()
  execute_process(COMMAND "${PROGRAM}" --format ${format} "${TABLE}" "${WORKDIR}/from_table.out"
                  RESULT_VARIABLE tableStatus ERROR_VARIABLE tableError)
  if(NOT tableStatus EQUAL 0)
    message(FATAL_ERROR "tovarel-convert on the table failed (${tableStatus}): ${tableError}")
  endif()
  file(SHA256 "${WORKDIR}/from_tune.out" fromTune)
  file(SHA256 "${WORKDIR}/from_table.out" fromTable)
  if(NOT fromTune STREQUAL fromTable)
    message(FATAL_ERROR "${format}: the module from the tune differs from the one from the table")
  endif()
endforeach()
