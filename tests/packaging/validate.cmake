# SPDX-License-Identifier: MIT
# Runs one freedesktop.org or man-db checker on one file and fails on any complaint.
#   cmake -DCHECK=desktop|metainfo|man -DPROGRAM=/path/to/checker -DFILE=file -P validate.cmake
if(NOT EXISTS "${PROGRAM}")
  message("SKIP: no checker for ${CHECK} files is installed (scripts/deps.sh installs it)")
  return()
endif()

set(complaints "")
if(CHECK STREQUAL "desktop")
  # desktop-file-validate prints nothing for a valid entry, and hints and warnings with exit 0.
  execute_process(COMMAND ${PROGRAM} ${FILE}
    RESULT_VARIABLE status OUTPUT_VARIABLE complaints ERROR_VARIABLE complaints)
elseif(CHECK STREQUAL "metainfo")
  # Without the network the screenshot's address is checked for its form only.
  execute_process(COMMAND ${PROGRAM} validate --no-net ${FILE}
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT status EQUAL 0)
    set(complaints "${report}")
  endif()
elseif(CHECK STREQUAL "man")
  # The formatted page goes to standard output; groff's and man's warnings to standard error.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${PROGRAM} --warnings -l ${FILE}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE complaints)
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
  message(FATAL_ERROR "${FILE}: the ${CHECK} check failed (status ${status}):\n${complaints}")
endif()
message(STATUS "${FILE}: no complaints")
